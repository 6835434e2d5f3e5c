/*
 * Renders one CaptureAnalysis in two forms: an aligned plain-text table and a pretty-printed JSON
 * object. Both read the same analysis accessors. Per-process rows and members come from the
 * ProcessQuantities list, and the JSON also reads ProcessCounts. Both outputs take their columns
 * from the Statistics list, so the text columns and the JSON members follow the order those lists
 * give. The text is built by appending to one std::string through AppendFormatted, while the JSON
 * goes through a rapidjson PrettyWriter into a StringBuffer. The anonymous-namespace helpers each
 * write one row, header, gap phrase or JSON member.
 */
#include "capture-report/summary_report.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>

#include "capture-report/process_figures.h"
#include "capture-report/text_append.h"

namespace CaptureReport {

namespace {

// Only a count of exactly 1 takes the singular, so zero reads "0 gaps" and "0 frames".
const char* Plural(uint64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// Writes the name left-aligned in 16 columns, then one 9-wide cell per statistic in Statistics()
// order, so the cells sit under the names Header printed. An empty histogram shows "-" in every
// cell and drops the unit, which keeps the row aligned without showing meaningless numbers.
void QuantityRow(std::string& text, const char* name, const DurationHistogram& histogram) {
  AppendFormatted(text, "  %-16s", name);
  for (const Statistic& statistic : Statistics()) {
    if (histogram.Count() == 0) {
      AppendFormatted(text, " %9s", "-");
    } else {
      AppendFormatted(text, " %9.3f", StatisticMs(histogram, statistic));
    }
  }
  // The "ms" unit follows only a row that has numbers.
  text += histogram.Count() == 0 ? "\n" : "  ms\n";
}

// A blank 16-column label cell is written first, matching the name cell of QuantityRow, so each
// statistic name stands over its column.
void Header(std::string& text) {
  AppendFormatted(text, "  %-16s", "");
  for (const Statistic& statistic : Statistics()) {
    AppendFormatted(text, " %9s", statistic.name);
  }
  text += "\n";
}

// Writes, for example, "1 gap in the frame index (3 frames missing)". With zero gaps the missing
// count is left out: "0 gaps in the frame index". The caller ends the line.
void Gaps(std::string& text, uint64_t gaps, uint64_t missing) {
  // uint64_t is cast to unsigned long long so that %llu matches on every platform.
  AppendFormatted(text, "%llu %s in the frame index", static_cast<unsigned long long>(gaps),
         Plural(gaps, "gap", "gaps"));
  if (gaps > 0) {
    AppendFormatted(text, " (%llu %s missing)", static_cast<unsigned long long>(missing),
           Plural(missing, "frame", "frames"));
  }
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Writes a member such as "cpuMs": {"count": n, "p50": ...} with one member per statistic. Unlike
// the text row, an empty histogram is not special-cased: count is 0 and each statistic still gets
// whatever StatisticMs returns.
void Quantity(JsonWriter& json, const char* name, const DurationHistogram& histogram) {
  json.Key(name);
  json.StartObject();
  json.Key("count");
  json.Uint64(histogram.Count());
  for (const Statistic& statistic : Statistics()) {
    json.Key(statistic.name);
    json.Double(StatisticMs(histogram, statistic));
  }
  json.EndObject();
}

void Count(JsonWriter& json, const char* name, uint64_t value) {
  json.Key(name);
  json.Uint64(value);
}

}  // namespace

// A process not known from a focus event is labelled without its processId.
std::string ProcessLabel(const ProcessFrames& process) {
  if (!process.known) {
    return "application (no focus event in the capture)";
  }
  return "application process " + std::to_string(process.processId);
}

std::string SummaryText(const std::string& path, const CaptureAnalysis& analysis) {
  std::string text = path;
  AppendFormatted(text, ": %.3f s, %llu events\n", analysis.DurationSeconds(),
         static_cast<unsigned long long>(analysis.Events()));
  // A positive budget is the display's frame period in seconds. For example, 0.011111 s prints as
  // 90.00 Hz and 11.111 ms.
  const double budget = analysis.BudgetSeconds();
  if (budget > 0) {
    AppendFormatted(text, "display: %.2f Hz, frame budget %.3f ms (from %llu VSync events)\n", 1.0 / budget,
           budget * 1000.0, static_cast<unsigned long long>(analysis.VSyncs()));
  } else if (analysis.VSyncs() < 2) {
    AppendFormatted(text, "display: unknown (fewer than two VSync events), frames over budget not counted\n");
  } else {
    // Every step from one VSync to the next failed: either the time or the index did not advance.
    AppendFormatted(text,
           "display: unknown (the %s of the %llu VSync events goes backwards or stands still from "
           "one to the next), frames over budget not counted\n",
           analysis.VSyncTimeStalls() > 0 ? "VSyncTime" : "FrameIndex",
           static_cast<unsigned long long>(analysis.VSyncs()));
  }
  // Each kept process gets its own block: a summary line with the gap phrase, then the column
  // header, then one row per ProcessQuantities entry.
  for (const ProcessFrames& process : analysis.Processes()) {
    AppendFormatted(text, "\n%s: %llu %s, %llu over budget, %llu lost, ", ProcessLabel(process).c_str(),
           static_cast<unsigned long long>(process.frames), Plural(process.frames, "frame", "frames"),
           static_cast<unsigned long long>(analysis.OverBudget(process)),
           static_cast<unsigned long long>(process.lost));
    Gaps(text, process.gaps, process.missingFrames);
    text += "\n";
    Header(text);
    for (const ProcessQuantity& quantity : ProcessQuantities()) {
      // quantity.histogram is a pointer to a DurationHistogram member of ProcessFrames, applied to
      // this process with .*.
      QuantityRow(text, quantity.label, process.*(quantity.histogram));
    }
  }
  const LeftOut& leftOut = analysis.LeftOutEvents();
  // This line appears only when processes beyond kMaxApplicationProcesses were dropped. The
  // figures are those of the dropped processes together.
  if (leftOut.Any()) {
    AppendFormatted(text, "\napplication processes after the first %zu: left out (%llu %s, %llu lost)\n",
           kMaxApplicationProcesses, static_cast<unsigned long long>(leftOut.frames),
           Plural(leftOut.frames, "frame", "frames"), static_cast<unsigned long long>(leftOut.lostFrames));
  }
  // The compositor block is always written, even with zero frames, and always has exactly two
  // rows.
  const CompositorFrames& compositor = analysis.Compositor();
  AppendFormatted(text, "\ncompositor: %llu %s, %llu lost, ", static_cast<unsigned long long>(compositor.frames),
         Plural(compositor.frames, "frame", "frames"), static_cast<unsigned long long>(compositor.lost));
  Gaps(text, compositor.gaps, compositor.missingFrames);
  text += "\n";
  Header(text);
  QuantityRow(text, "CPU time", compositor.cpu);
  QuantityRow(text, "distortion GPU", compositor.distortionGpu);
  return text;
}

std::string SummaryJson(const std::string& path, const CaptureAnalysis& analysis) {
  rapidjson::StringBuffer buffer;
  JsonWriter json(buffer);
  json.SetIndent(' ', 2);
  json.StartObject();
  json.Key("file");
  // The explicit length makes rapidjson write the whole std::string rather than stopping at an
  // embedded NUL.
  json.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  json.Key("durationSeconds");
  json.Double(analysis.DurationSeconds());
  Count(json, "events", analysis.Events());
  json.Key("display");
  json.StartObject();
  Count(json, "vsyncs", analysis.VSyncs());
  const double budget = analysis.BudgetSeconds();
  json.Key("refreshHz");
  // An unknown budget becomes null, not 0 or infinity, so a reader can tell "unknown" from a rate.
  budget > 0 ? json.Double(1.0 / budget) : json.Null();
  json.Key("budgetMs");
  budget > 0 ? json.Double(budget * 1000.0) : json.Null();
  json.EndObject();
  json.Key("processes");
  json.StartArray();
  for (const ProcessFrames& process : analysis.Processes()) {
    json.StartObject();
    json.Key("processId");
    // A process without a focus event gets a null processId, the JSON form of ProcessLabel's
    // fallback.
    process.known ? json.Uint64(process.processId) : json.Null();
    for (const ProcessCount& count : ProcessCounts()) {
      // Each count computes its value from both the analysis and the process, since some counts,
      // such as frames over budget, need the analysis-wide budget.
      Count(json, count.name, count.value(analysis, process));
    }
    for (const ProcessQuantity& quantity : ProcessQuantities()) {
      Quantity(json, quantity.name, process.*(quantity.histogram));
    }
    json.EndObject();
  }
  json.EndArray();
  const LeftOut& leftOut = analysis.LeftOutEvents();
  if (leftOut.Any()) {
    // Only then, so the summary of a capture the report keeps whole is as it always was.
    json.Key("leftOut");
    json.StartObject();
    // This is the cap on kept processes, not the number of processes dropped.
    Count(json, "afterProcesses", kMaxApplicationProcesses);
    Count(json, "frames", leftOut.frames);
    Count(json, "lost", leftOut.lostFrames);
    json.EndObject();
  }
  const CompositorFrames& compositor = analysis.Compositor();
  json.Key("compositor");
  json.StartObject();
  Count(json, "frames", compositor.frames);
  Count(json, "lost", compositor.lost);
  Count(json, "gaps", compositor.gaps);
  Count(json, "missingFrames", compositor.missingFrames);
  Quantity(json, "cpuMs", compositor.cpu);
  Quantity(json, "distortionGpuMs", compositor.distortionGpu);
  json.EndObject();
  json.EndObject();
  // Copies exactly GetSize bytes and ends the output with a newline.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace CaptureReport
