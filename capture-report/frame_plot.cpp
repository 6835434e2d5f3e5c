/*
 * Builds a frame-interval chart as SVG from a finished CaptureAnalysis plus a second pass over the
 * events. FramePlot receives each event through OnEvent. A FocusTracker assigns each application
 * frame to a process, and a series per process keeps, for every pixel column, the shortest and
 * longest interval, the longest interval over the limit and whether a lost frame fell there. The
 * analysis supplies the budget, the time span and the per-process percentiles. Svg then draws the
 * axes, the series, the lines and marks, and the legend. It pairs series and processes by their
 * index.
 */
#include "capture-report/frame_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "capture-report/summary_report.h"
#include "capture-report/text_append.h"
#include "platform/safe_text.h"

namespace CaptureReport {

namespace {

// Margins around the plot area in pixels; the plot area is what remains of kWidth × kHeight.
constexpr int kLeft = 70;
constexpr int kRight = 20;
constexpr int kTop = 50;
constexpr int kBottom = 60;
constexpr int kPlotWidth = FramePlot::kWidth - kLeft - kRight;
constexpr int kPlotHeight = FramePlot::kHeight - kTop - kBottom;

const char* const kColours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#17becf", "#8c564b", "#e377c2", "#7f7f7f"};

// Colours repeat after eight processes.
const char* Colour(size_t index) { return kColours[index % (sizeof kColours / sizeof *kColours)]; }

// Text as XML 1.0 holds it: markup characters as entities; bytes that are not UTF-8 become U+FFFD,
// as a decoder reads them; characters XML cannot hold (control characters, U+FFFE, U+FFFF) '?'.
std::string Escaped(const std::string& text) {
  std::string escaped;
  // ASCII bytes are handled one at a time; other bytes are decoded as a whole UTF-8 sequence.
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        // Every control byte below 0x20, tab and newline included, becomes '?'.
        default: escaped += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
      }
      ++i;
      continue;
    }
    uint32_t character = 0;
    const size_t length = Platform::DecodeUtf8(text, i, character);
    // A length of 0 means no valid sequence starts here, so only that one byte is replaced.
    if (length == 0) {
      escaped += "\xEF\xBF\xBD";  // U+FFFD for the one byte; decoding goes on after it
      ++i;
    } else if (character == 0xFFFE || character == 0xFFFF) {
      escaped += '?';
      i += length;
    } else {
      escaped.append(text, i, length);
      i += length;
    }
  }
  return escaped;
}

// 1, 2 or 5 times a power of ten, so that about six steps span `range`.
double NiceStep(double range) {
  // For 40 ms, rough is 6.67 and power 1; 1, 2 and 5 are all below 6.67, so the step is 10.
  const double rough = range / 6.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

}  // namespace

// The y axis spans the larger of 2.5 budgets and 1.5 times any process's p99; with a 16.68 ms
// budget that is 41.7 ms, a step of 10 and a top of 50 ms.
FramePlot::FramePlot(const CaptureAnalysis& analysis, std::string title)
    : analysis_(analysis), title_(std::move(title)) {
  // Room for the budget line and the percentiles; longer intervals are drawn at the top edge.
  double top = 2.5 * analysis.BudgetSeconds() * 1000.0;
  for (const ProcessFrames& process : analysis.Processes()) {
    top = std::max(top, 1.5 * process.interval.PercentileMs(0.99));
  }
  // Covers no budget and no intervals, and NaN, which fails the comparison.
  if (!(top > 0.001)) {
    top = 20.0;
  }
  yStepMs_ = NiceStep(top);
  // Rounded up to a whole step so the top grid line is the axis top.
  yMaxMs_ = std::ceil(top / yStepMs_) * yStepMs_;
}

int FramePlot::ColumnOf(double time) const {
  const double duration = analysis_.DurationSeconds();
  // A capture of zero duration puts every event in column 0 instead of dividing by zero.
  if (!(duration > 0)) {
    return 0;
  }
  const double position = (time - analysis_.FirstTime()) / duration * (kPlotWidth - 1);
  // Times before the first event or after the last land in the edge columns.
  return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(kPlotWidth - 1)));
}

double FramePlot::X(int column) const { return kLeft + column + 0.5; }

double FramePlot::Y(double ms) const {
  const double clamped = std::clamp(ms, 0.0, yMaxMs_);
  // SVG's y grows downward, so 0 ms is the plot bottom; values above yMaxMs_ are drawn at the top
  // edge.
  return kTop + kPlotHeight - clamped / yMaxMs_ * kPlotHeight;
}

FramePlot::Series* FramePlot::SeriesOf(bool known, uint64_t processId, ProcessEvent event) {
  bool added = false;
  Series* series = series_.Of(known, processId, event, added);
  if (added) {
    // A new series gets one Column per pixel column, which ColumnOf's range always indexes.
    series->columns.resize(kPlotWidth);
  }
  return series;
}

bool FramePlot::OnEvent(const CaptureEvent& event, const char*&) {
  // Adoption comes before the switch, so a lost frame that first names the process relabels the
  // frames gathered so far before it is recorded itself.
  if (focus_.Take(event)) {
    series_.Adopt(focus_.ProcessId());
  }
  switch (event.kind) {
    case EventKind::EndFrameAppTiming: {
      Series* series = SeriesOf(focus_.Known(), focus_.ProcessId(), ProcessEvent::Frame);
      // When series_ gives no series, the frame is not drawn and its end is not kept.
      if (series == nullptr) {
        break;
      }
      // An interval needs a frame index higher than the previous one; otherwise only the previous
      // frame is replaced.
      if (series->hasPrevious && event.appFrameIndex > series->previousIndex) {
        const double interval = event.appEndRenderingTime - series->previousEnd;
        // Clamped so a negative or huge interval still fits a float in milliseconds.
        const float ms = static_cast<float>(std::clamp(interval * 1000.0, 0.0, 1e9));
        Column& column = series->columns[static_cast<size_t>(ColumnOf(event.appEndRenderingTime))];
        column.low = column.any ? std::min(column.low, ms) : ms;
        column.high = column.any ? std::max(column.high, ms) : ms;
        column.any = true;
        const double limit = analysis_.OverBudgetLimitSeconds();
        // A limit of 0 draws no missed-vsync marks.
        if (limit > 0 && interval > limit) {
          column.missed = true;
          // Each column remembers the longest over-limit frame, for the circle's tooltip.
          if (column.missedFrames == 0 || ms > column.missedMs) {
            column.missedMs = ms;
            column.missedIndex = event.appFrameIndex;
          }
          // Saturates instead of wrapping.
          column.missedFrames += column.missedFrames < UINT32_MAX ? 1 : 0;
        }
      }
      series->hasPrevious = true;
      series->previousIndex = event.appFrameIndex;
      series->previousEnd = event.appEndRenderingTime;
      break;
    }
    case EventKind::LostFrame:
      if (!event.compositor) {
        // Lost frames carry their own process id, so they always go to that process's series.
        if (Series* series = SeriesOf(true, event.processId, ProcessEvent::LostFrame)) {
          series->columns[static_cast<size_t>(ColumnOf(event.time))].lost = true;
        }
      }
      break;
    default:
      break;
  }
  // The plot never refuses an event, so reading only stops on errors in the capture itself.
  return true;
}

std::string FramePlot::Svg() const {
  std::string svg;
  AppendFormatted(svg,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
         "font-family=\"sans-serif\" font-size=\"12\">\n",
         kWidth, kHeight, kWidth, kHeight);
  AppendFormatted(svg, "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"white\"/>\n", kWidth, kHeight);
  AppendFormatted(svg, "<text x=\"%d\" y=\"22\" font-size=\"15\">Frame interval: ", kLeft);
  svg += Escaped(title_) + "</text>\n";

  // Grid and axes.
  for (double ms = 0; yStepMs_ > 0 && ms <= yMaxMs_ + yStepMs_ / 2; ms += yStepMs_) {
    // The half-step tolerance keeps float accumulation from dropping the top grid line.
    AppendFormatted(svg,
           "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>"
           "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
           kLeft, Y(ms), kLeft + kPlotWidth, Y(ms), kLeft - 6, Y(ms) + 4, ms);
  }
  const double duration = analysis_.DurationSeconds();
  const double step = duration > 0 ? NiceStep(duration) : 0.0;
  // NiceStep keeps this near six ticks; the bound limits the loop in any case.
  if (step > 0 && duration / step < 100) {
    // The tolerance lets the last tick land on the end of the capture despite rounding.
    for (double s = 0; s <= duration + step / 1000; s += step) {
      const double x = kLeft + s / duration * (kPlotWidth - 1);
      AppendFormatted(svg,
             "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#999\"/>"
             "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%g</text>\n",
             x, kTop + kPlotHeight, x, kTop + kPlotHeight + 5, x, kTop + kPlotHeight + 18, s);
    }
  }
  AppendFormatted(svg,
         "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#999\"/>\n"
         "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">time since the first event (s)</text>\n"
         "<text x=\"16\" y=\"%d\" transform=\"rotate(-90 16 %d)\" text-anchor=\"middle\">frame "
         "interval (ms)</text>\n",
         kLeft, kTop, kPlotWidth, kPlotHeight, kLeft + kPlotWidth / 2, kHeight - 22,
         kTop + kPlotHeight / 2, kTop + kPlotHeight / 2);

  const double budgetMs = analysis_.BudgetSeconds() * 1000.0;
  if (budgetMs > 0) {
    AppendFormatted(svg,
           "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#d62728\" "
           "stroke-width=\"1.5\"/><text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" "
           "fill=\"#d62728\">budget %.2f ms</text>\n",
           kLeft, Y(budgetMs), kLeft + kPlotWidth, Y(budgetMs), kLeft + kPlotWidth - 4,
           Y(budgetMs) - 4, budgetMs);
  }

  const std::vector<ProcessFrames>& processes = analysis_.Processes();
  const std::vector<Series>& series = series_.Entries();
  // Series i is drawn with process i's percentiles and label, only for indices both lists have.
  for (size_t i = 0; i < series.size() && i < processes.size(); ++i) {
    const char* colour = Colour(i);
    const ProcessFrames& process = processes[i];
    AppendFormatted(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" points=\"", colour);
    for (size_t c = 0; c < series[i].columns.size(); ++c) {
      const Column& column = series[i].columns[c];
      if (!column.any) {
        continue;
      }
      // A second point at the same x draws the column's low–high spread as a vertical stroke.
      AppendFormatted(svg, "%.1f,%.1f ", X(static_cast<int>(c)), Y(column.low));
      if (column.high != column.low) {
        AppendFormatted(svg, "%.1f,%.1f ", X(static_cast<int>(c)), Y(column.high));
      }
    }
    svg += "\"/>\n";
    const struct {
      const char* name;
      double ms;
      const char* dashes;
    } lines[] = {{"p50", process.interval.PercentileMs(0.50), "6 3"},
                 {"p99", process.interval.PercentileMs(0.99), "2 3"}};
    for (const auto& line : lines) {
      // Percentile lines are skipped for a process with no intervals, whose percentiles would be
      // 0.
      if (process.interval.Count() == 0) {
        break;
      }
      AppendFormatted(svg,
             "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\" "
             "stroke-dasharray=\"%s\"/><text x=\"%d\" y=\"%.1f\" fill=\"%s\">%s %.2f ms</text>\n",
             kLeft, Y(line.ms), kLeft + kPlotWidth, Y(line.ms), colour, line.dashes, kLeft + 4,
             Y(line.ms) - 3, colour, line.name, line.ms);
    }
    for (size_t c = 0; c < series[i].columns.size(); ++c) {
      const Column& column = series[i].columns[c];
      // The circle sits at the column's longest interval.
      if (column.missed) {
        AppendFormatted(svg,
               "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#d62728\"><title>frame %llu: "
               "interval %.3f ms",
               X(static_cast<int>(c)), Y(column.high),
               static_cast<unsigned long long>(column.missedIndex), column.missedMs);
        if (column.missedFrames > 1) {
          AppendFormatted(svg, " (the longest of %u frames that missed a vsync here)", column.missedFrames);
        }
        svg += "</title></circle>\n";
      }
      // A short red tick at the plot bottom.
      if (column.lost) {
        AppendFormatted(svg,
               "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#d62728\" "
               "stroke-width=\"2\"/>\n",
               X(static_cast<int>(c)), kTop + kPlotHeight - 10, X(static_cast<int>(c)),
               kTop + kPlotHeight);
      }
    }
    // Legend entry.
    const int legendX = kLeft + 420 + static_cast<int>(i % 3) * 240;
    // Three legend entries per row, 240 px apart, with rows 14 px apart.
    const int legendY = 22 + static_cast<int>(i / 3) * 14;
    AppendFormatted(svg,
           "<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"%s\"/>"
           "<text x=\"%d\" y=\"%d\">%s</text>\n",
           legendX, legendY - 9, colour, legendX + 14, legendY, Escaped(ProcessLabel(process)).c_str());
  }
  AppendFormatted(svg,
         "<text x=\"%d\" y=\"%d\" fill=\"#d62728\">&#9679; missed a vsync   | lost frame",
         kLeft, kHeight - 6);
  // Notes in the key line that processes past the limit are not drawn.
  if (analysis_.LeftOutEvents().Any()) {
    AppendFormatted(svg, "   (application processes after the first %zu are left out)", kMaxApplicationProcesses);
  }
  svg += "</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace CaptureReport
