#pragma once

// Every time limit and poll interval of a Certifier run, in one record. The defaults are the run's
// own values; the record is injected into the Validator, which hands the home-framework link and
// the breaker box their limits from it, so a test can shorten what it needs to. The texts that name a limit ("within 30 seconds") are the run's own
// and do not follow the record.

#include <chrono>

namespace TrcValidator {

struct CertifierTiming {
  using Ms = std::chrono::milliseconds;

  // Starting and ending the application.
  Ms streamStartLimit{2000};  // the event stream's first bytes, before any application starts
  Ms appReadyLimit{30000};   // session accepted and the application in front
  Ms sessionConfirm{1000};   // an accepted session must still be there this much later
  Ms locationPoll{1000};     // the home framework's location is asked this often
  Ms gracefulQuit{30000};    // a close request, then the same again after the forced end
  Ms sessionEndLimit{30000};  // quit request to vlm_Destroy

  // What tests wait for from the application and the framework.
  Ms outcomeLimit{30000};  // the first frame, the home application taking the focus
  Ms recenterLimit{1000};
  Ms sdkVersionLimit{5000};  // the wait ends once more than 4999 whole milliseconds have passed
  Ms iadResponseLimit{1000};
  Ms firstLayersGrace{500};  // the first frame's layers record, after the frame itself
  Ms cableLimit{30000};  // the display reporting a cable the breaker box switched

  // How long tests watch the application.
  Ms window{10000};  // the frame, commit, render-description and display-lost windows
  Ms adapterRun{3000};
  Ms propertyWatch{30000};
  Ms errorCapture{30000};

  // How often something outside the event stream is looked at again: the operator's keys and the
  // end of standard input. Everything the event thread records wakes a wait at once.
  Ms operatorPoll{50};

  // The first frame after vlm_Create, unless --max_time_to_frame says otherwise (its default).
  Ms maxTimeToFrame{4000};

  // The home-framework link: how long a request waits for the framework's response, and the pause
  // before a request reconnects a link that is down.
  Ms hubResponseLimit{30000};
  Ms hubReconnectDelay{5000};

  // One command to the breaker box and its reply, so a port with some other device on it cannot
  // hang the run.
  Ms breakerExchangeLimit{3000};

  // The record with the limits that run out only when something is wrong (quit request, first
  // frame, cable) and the watch windows multiplied by `factor`; the start-up limit (a well-behaved
  // start takes 2 to 5 s of it), the graceful quit (every test of every run ends with one, and a
  // loaded machine once stretched a well-behaved application's past 3 s), the response limits
  // (recenter, IAD, SDK version) and the polls keep their values, so a well-behaved application
  // still passes; so do the first-frame default, the home-framework link's and the breaker box's
  // limits, which a well-behaved application, framework or box meets at their real values. For a test build of Certifier only: fault cases then end in a fraction of the time.
  CertifierTiming ScaledBy(double factor) const {
    const auto scale = [factor](Ms value) { return Ms(static_cast<Ms::rep>(static_cast<double>(value.count()) * factor)); };
    CertifierTiming scaled = *this;
    for (Ms* limit : {&scaled.sessionEndLimit, &scaled.outcomeLimit,
                      &scaled.cableLimit, &scaled.window, &scaled.adapterRun, &scaled.propertyWatch,
                      &scaled.errorCapture}) {
      *limit = scale(*limit);
    }
    return scaled;
  }
};

}  // namespace TrcValidator
