/*
 * Pairs the application processes of two capture analyses by their position in each summary. For
 * every figure it works out the BASE and NEW values, their difference and the percent change. When
 * a regression limit is given, it also marks the gated figures that grew past that limit. Compare
 * builds the Comparison once, holding pointers into both analyses' process lists, so the analyses
 * must outlive it. ComparisonText and ComparisonJson only read that Comparison, together with the
 * same two analyses and their paths. A process found in only one capture counts as one failed gate
 * check, not one per figure, and the gate is missed as soon as any check regressed.
 */
#include "capture-report/capture_comparison.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "capture-report/command_line.h"
#include "capture-report/text_append.h"

namespace CaptureReport {

namespace {

// Whether `now` grew from `base` by more than `percent`, in the figure's whole units (microseconds,
// frames) as the summary measures them, so that a change of exactly the limit is within it
// whatever the binary fractions of milliseconds make of it.
bool GrewByMore(const ProcessFigure& figure, double base, double now, double percent) {
  // Milliseconds become whole microseconds (times 1000), while counts keep their scale, and both
  // sides are then rounded. For example, 11.985 ms and 14.002 ms compare as 11985 and 14002.
  const double scale = figure.IsCount() ? 1.0 : 1000.0;
  const double from = std::round(base * scale);
  const double to = std::round(now * scale);
  // A drop, or no change at all, never counts as a regression, whatever the limit.
  if (to <= from) {
    return false;
  }
  // Cross-multiplying avoids a division. With a 10 % limit, 11985 -> 14002 grows by 2017, and
  // 201700 > 119850, so it regressed. At exactly the limit, 10000 -> 11000 with 10 % gives 100000
  // > 100000, which is false, so it is within.
  return from == 0 || (to - from) * 100.0 > percent * from;  // growth from nothing exceeds any
}

// Builds one figure's row. Either process pointer may be null, which leaves that side empty.
// figure.Value may also yield no value. The change and percent are only filled when both sides
// have a value.
FigureChange Change(const ProcessFigure& figure, const CaptureAnalysis& base, const ProcessFrames* baseProcess,
                    const CaptureAnalysis& now, const ProcessFrames* newProcess, std::optional<double> gate) {
  FigureChange change;
  change.figure = &figure;
  if (baseProcess != nullptr) change.base = figure.Value(base, *baseProcess);
  if (newProcess != nullptr) change.now = figure.Value(now, *newProcess);
  if (change.base && change.now) {
    change.change = *change.now - *change.base;
    // The percent is relative to BASE. From 0 to 0 it is 0. From 0 to anything else it stays
    // empty, which GateLine shows as "(from 0)" and the JSON as null.
    if (*change.base != 0) {
      change.percent = *change.change / *change.base * 100.0;
    } else if (*change.now == 0) {
      change.percent = 0.0;
    }
  }
  // Only gated figures with a BASE value are judged, so a process missing from BASE never sets
  // regressed here. Compare counts that case separately instead.
  if (gate && figure.Gated() && change.base) {
    // A figure NEW no longer measures (no frame interval left) regressed.
    change.regressed = !change.now || GrewByMore(figure, *change.base, *change.now, *gate);
  }
  return change;
}

// The process's id in one capture, for the heading: "process 4242", "no focus event".
std::string Identity(const ProcessFrames& process) {
  return process.known ? "process " + std::to_string(process.processId) : "no focus event";
}

// Numbers applications from 1 for display. Compare only creates rows where at least one of the two
// pointers is set, so one side is always there to describe.
std::string Heading(const ProcessChange& process) {
  const std::string name = "application " + std::to_string(process.index + 1);
  if (process.base == nullptr) {
    return name + ": only in NEW (" + Identity(*process.now) + ")";
  }
  if (process.now == nullptr) {
    return name + ": only in BASE (" + Identity(*process.base) + ")";
  }
  return name + ": " + Identity(*process.base) + " in BASE, " + Identity(*process.now) + " in NEW";
}

// Counts print without decimals, other figures with three, and an absent value prints as a dash.
std::string Value(const ProcessFigure& figure, std::optional<double> value) {
  char text[32];
  if (!value) return "-";
  std::snprintf(text, sizeof text, figure.IsCount() ? "%.0f" : "%.3f", *value);
  return text;
}

std::string Difference(const ProcessFigure& figure, std::optional<double> change) {
  if (!change) return "-";
  char text[32];
  // A zero change prints without a sign, so a negative zero does not read as "-0.000".
  if (*change == 0) {
    std::snprintf(text, sizeof text, figure.IsCount() ? "0" : "0.000");
  } else {
    std::snprintf(text, sizeof text, figure.IsCount() ? "%+.0f" : "%+.3f", *change);
  }
  return text;
}

std::string Percent(std::optional<double> percent) {
  if (!percent) return "-";
  char text[32];
  // Nonzero percentages carry an explicit sign, e.g. "+16.8 %", and "%%" prints a single percent
  // sign.
  std::snprintf(text, sizeof text, *percent == 0 ? "%.1f %%" : "%+.1f %%", *percent);
  return text;
}

// Turns the frame budget in seconds into a refresh rate: 0.0111 s gives "display 90.09 Hz". A
// budget of 0 or less prints as unknown.
std::string Display(const CaptureAnalysis& analysis) {
  const double budget = analysis.BudgetSeconds();
  char text[64];
  if (budget > 0) {
    std::snprintf(text, sizeof text, "display %.2f Hz", 1.0 / budget);
  } else {
    std::snprintf(text, sizeof text, "display unknown");
  }
  return text;
}

// The role is padded to four columns so the BASE and NEW lines align. A second, indented line
// appears only when the analysis left out processes beyond kMaxApplicationProcesses, giving their
// frame and lost-frame counts.
void CaptureLine(std::string& text, const char* role, const std::string& path, const CaptureAnalysis& analysis) {
  AppendFormatted(text, "%-4s %s: %.3f s, %llu events, %s\n", role, path.c_str(), analysis.DurationSeconds(),
         static_cast<unsigned long long>(analysis.Events()), Display(analysis).c_str());
  const LeftOut& leftOut = analysis.LeftOutEvents();
  if (leftOut.Any()) {
    AppendFormatted(text, "%-4s application processes after the first %zu: left out (%llu frames, %llu lost)\n", "",
           kMaxApplicationProcesses, static_cast<unsigned long long>(leftOut.frames),
           static_cast<unsigned long long>(leftOut.lostFrames));
  }
}

// The gate's line for one figure: "application 1 frameIntervalMs.p99: 11.985 -> 14.002 ms (+16.8 %): REGRESSED".
std::string GateLine(const ProcessChange& process, const FigureChange& change) {
  const ProcessFigure& figure = *change.figure;
  std::string line = "application " + std::to_string(process.index + 1) + " " + figure.Path() + ": " +
                     Value(figure, change.base) + " -> " +
                     (change.now ? Value(figure, change.now) + figure.UnitSuffix() : "not measured");
  // The parenthesis appears only when both sides were measured. A BASE of 0 with a nonzero NEW has
  // no percent, so it reads "(from 0)".
  if (change.change) {
    line += change.percent ? " (" + Percent(change.percent) + ")" : " (from 0)";
  }
  return line + (change.regressed ? ": REGRESSED" : ": within");
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Writes `key` with null for an absent value. Counts go out as integers, truncated toward zero by
// the cast; everything else goes out as a double.
void Optional(JsonWriter& json, const char* key, std::optional<double> value, bool count) {
  json.Key(key);
  if (!value) {
    json.Null();
  } else if (count) {
    json.Int64(static_cast<int64_t>(*value));
  } else {
    json.Double(*value);
  }
}

// Passes the length explicitly, so rapidjson writes exactly text.size() characters.
void JsonString(JsonWriter& json, const std::string& text) {
  json.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// budgetMs is the budget converted to milliseconds, or null when it is not positive. The leftOut
// object is written only when some processes' events were left out.
void JsonCapture(JsonWriter& json, const char* key, const std::string& path, const CaptureAnalysis& analysis) {
  json.Key(key);
  json.StartObject();
  json.Key("file");
  JsonString(json, path);
  json.Key("durationSeconds");
  json.Double(analysis.DurationSeconds());
  json.Key("events");
  json.Uint64(analysis.Events());
  const double budget = analysis.BudgetSeconds();
  json.Key("budgetMs");
  budget > 0 ? json.Double(budget * 1000.0) : json.Null();
  const LeftOut& leftOut = analysis.LeftOutEvents();
  if (leftOut.Any()) {
    json.Key("leftOut");
    json.StartObject();
    json.Key("afterProcesses");
    json.Uint64(kMaxApplicationProcesses);
    json.Key("frames");
    json.Uint64(leftOut.frames);
    json.Key("lost");
    json.Uint64(leftOut.lostFrames);
    json.EndObject();
  }
  json.EndObject();
}

// A process absent from that capture is written as null. One without a focus event is written as
// an object whose processId is null.
void JsonProcess(JsonWriter& json, const char* key, const ProcessFrames* process) {
  json.Key(key);
  if (process == nullptr) {
    json.Null();
    return;
  }
  json.StartObject();
  json.Key("processId");
  process->known ? json.Uint64(process->processId) : json.Null();
  json.EndObject();
}

}  // namespace

// When ParseDecimal refuses the text, `problem` gets a message naming the flag and echoing the
// text.
bool ParseMaxRegression(const std::string& text, double& percent, std::string& problem) {
  if (!ParseDecimal(text, percent)) {
    problem = "--max-regression " + text + ": not a percentage of at least 0";
    return false;
  }
  return true;
}

// Walks index positions up to the longer process list, so application i of BASE is paired with
// application i of NEW whatever their process ids. Every row gets every figure, gate or not. With
// a gate, a process in only one capture adds one check and one regression, and any other process
// adds one check per gated figure. Example: BASE with 2 processes, NEW with 3, and 4 gated figures
// gives 2*4 + 1 = 9 checks, at least 1 of them regressed.
Comparison Compare(const CaptureAnalysis& base, const CaptureAnalysis& now,
                   std::optional<double> maxRegressionPercent) {
  Comparison comparison;
  comparison.maxRegressionPercent = maxRegressionPercent;
  const size_t count = std::max(base.Processes().size(), now.Processes().size());
  for (size_t i = 0; i < count; ++i) {
    ProcessChange& process = comparison.processes.emplace_back();
    process.index = i;
    process.base = i < base.Processes().size() ? &base.Processes()[i] : nullptr;
    process.now = i < now.Processes().size() ? &now.Processes()[i] : nullptr;
    for (const ProcessFigure& figure : ProcessFigure::All()) {
      process.figures.push_back(Change(figure, base, process.base, now, process.now, maxRegressionPercent));
    }
    if (!maxRegressionPercent) {
      continue;
    }
    if (process.base == nullptr || process.now == nullptr) {
      ++comparison.gated;
      ++comparison.regressed;
      continue;
    }
    for (const FigureChange& change : process.figures) {
      comparison.gated += change.figure->Gated() ? 1 : 0;
      comparison.regressed += change.regressed ? 1 : 0;
    }
  }
  return comparison;
}

// Builds one fixed-width table per application. Only when a gate is set does it add the gate's
// part: a single MISSED line for a process in one capture, a GateLine for each gated figure
// otherwise, and a closing verdict built from Compare's counts.
std::string ComparisonText(const std::string& basePath, const CaptureAnalysis& base, const std::string& newPath,
                           const CaptureAnalysis& now, const Comparison& comparison) {
  std::string text;
  CaptureLine(text, "BASE", basePath, base);
  CaptureLine(text, "NEW", newPath, now);
  if (comparison.processes.empty()) {
    text += "\nno application frames in either capture\n";
  }
  for (const ProcessChange& process : comparison.processes) {
    AppendFormatted(text, "\n%s\n", Heading(process).c_str());
    AppendFormatted(text, "  %-22s %11s %11s %11s\n", "figure", "BASE", "NEW", "change");
    for (const FigureChange& change : process.figures) {
      const ProcessFigure& figure = *change.figure;
      AppendFormatted(text, "  %-22s %11s %11s %11s %9s\n", figure.Path().c_str(), Value(figure, change.base).c_str(),
             Value(figure, change.now).c_str(), Difference(figure, change.change).c_str(),
             Percent(change.percent).c_str());
    }
  }
  if (!comparison.maxRegressionPercent) {
    return text;
  }
  // %g prints the limit without trailing zeros, e.g. "10" rather than "10.000000".
  AppendFormatted(text, "\ngate: the percentiles of the frame interval and the lost frames at most %g %% above BASE\n",
         *comparison.maxRegressionPercent);
  for (const ProcessChange& process : comparison.processes) {
    if (process.base == nullptr || process.now == nullptr) {
      AppendFormatted(text, "%s, not compared: MISSED\n", Heading(process).c_str());
      continue;
    }
    for (const FigureChange& change : process.figures) {
      if (change.figure->Gated()) {
        text += GateLine(process, change) + "\n";
      }
    }
  }
  if (comparison.GateMissed()) {
    AppendFormatted(text, "gate MISSED: %zu of %zu checks failed\n", comparison.regressed, comparison.gated);
  } else {
    AppendFormatted(text, "gate met: all %zu checks within %g %%\n", comparison.gated, *comparison.maxRegressionPercent);
  }
  return text;
}

// Mirrors the text report as one object: the two capture summaries, a processes array whose
// figures are keyed by their path, and a gate object only when a limit was set.
std::string ComparisonJson(const std::string& basePath, const CaptureAnalysis& base, const std::string& newPath,
                           const CaptureAnalysis& now, const Comparison& comparison) {
  rapidjson::StringBuffer buffer;
  JsonWriter json(buffer);
  json.SetIndent(' ', 2);
  json.StartObject();
  JsonCapture(json, "base", basePath, base);
  JsonCapture(json, "new", newPath, now);
  json.Key("processes");
  json.StartArray();
  for (const ProcessChange& process : comparison.processes) {
    json.StartObject();
    json.Key("name");
    JsonString(json, "application " + std::to_string(process.index + 1));
    JsonProcess(json, "base", process.base);
    JsonProcess(json, "new", process.now);
    json.Key("figures");
    json.StartObject();
    for (const FigureChange& change : process.figures) {
      const bool count = change.figure->IsCount();
      json.Key(change.figure->Path().c_str(), static_cast<rapidjson::SizeType>(change.figure->Path().size()));
      json.StartObject();
      Optional(json, "base", change.base, count);
      Optional(json, "new", change.now, count);
      Optional(json, "change", change.change, count);
      Optional(json, "changePercent", change.percent, false);
      // For a process in only one capture, each gated figure reports regressed as true here.
      // Compare counted such a process as a single check, so these per-figure flags do not sum to
      // the gate's counts.
      if (comparison.maxRegressionPercent && change.figure->Gated()) {
        json.Key("regressed");
        json.Bool(change.regressed || process.base == nullptr || process.now == nullptr);
      }
      json.EndObject();
    }
    json.EndObject();
    json.EndObject();
  }
  json.EndArray();
  if (comparison.maxRegressionPercent) {
    json.Key("gate");
    json.StartObject();
    json.Key("maxRegressionPercent");
    json.Double(*comparison.maxRegressionPercent);
    json.Key("gated");
    json.Uint64(comparison.gated);
    json.Key("regressed");
    json.Uint64(comparison.regressed);
    json.Key("met");
    json.Bool(!comparison.GateMissed());
    json.EndObject();
  }
  json.EndObject();
  // Copies exactly the bytes written, by pointer and size, and ends the output with a newline.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace CaptureReport
