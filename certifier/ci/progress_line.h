#pragma once

// The status line a run keeps on a terminal: which test runs and what it waits for, with the time
// spent and the limit ("[3/12] TestLaunchIntoVR · waiting for the first frame · 4 s / 30 s").
//
// It exists only while standard error is a terminal. It is redrawn by a thread of its own, at most
// four times a second, during every wait whose limit is a second or more (or that has none), and
// cleared before any other line is written (its listener on the console output), so the printed lines are
// exactly those of a run without it. When standard error is not a terminal, nothing here prints.

#include <string>

#include "certifier/console/output.h"

namespace TrcValidator {

// Starts the redrawing thread when standard error is a terminal; true when it did.
bool StartProgressLine();
// Clears the line and ends the thread (at the end of a run, and before an early end).
void StopProgressLine();
bool ProgressLineShown();

// The test that runs now: the `ordinal`-th (from 1) of `count` selected tests; an empty name
// between tests.
void SetProgressTest(int ordinal, int count, const std::string& name);

// One wait: from construction to destruction the line describes it. `limitMs` < 0 means no limit
// (an operator's prompt); a limit below a second shows nothing. Waits nest: the inner one is shown
// while it lasts. Only the waits of the thread that started the line are shown.
class ProgressWait {
 public:
  ProgressWait(const char* what, long long limitMs);
  ~ProgressWait();
  ProgressWait(const ProgressWait&) = delete;
  ProgressWait& operator=(const ProgressWait&) = delete;

 private:
  const ProgressWait* previous_;
  bool registered_ = false;  // shown: the line is in use and this is its owner's thread
  const char* what_;
  long long limitMs_;
  long long startMs_;
  friend struct ProgressState;
};

// The listener CiRun adds to the console output: while a line is written the status line is off
// the screen and stays off until the line is out. Takes no lock when the status line is not in use.
LineListener& ProgressLineListener();

// "12 passed, 0 failed in 2 min 55 s": the closing count, printed to the terminal only (not to
// the log), after the summary.
std::string PassedFailedLine(int passed, int failed, long long elapsedMs);
void PrintClosingCount(int passed, int failed, long long elapsedMs);

}  // namespace TrcValidator
