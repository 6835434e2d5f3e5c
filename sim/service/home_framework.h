#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Sim {

// The home-application framework's state: which location is in front, which application it shows,
// the prompts it waits for and whether the headset is worn.
//
// Locations: "HSW" (the health-and-safety screen, over a newly started application), "APP" (the
// application in front), "APP_CLOSE" (the close prompt over it); every other name ("UM", ...) is
// one of the framework's own, which takes the focus from the application. With no application the
// framework shows "UM".
//
// Not thread-safe: the runtime model guards it.
class HomeFramework {
 public:
  static constexpr std::string_view kHome = "UM";
  static constexpr std::string_view kApp = "APP";
  static constexpr std::string_view kHealthAndSafety = "HSW";
  static constexpr std::string_view kAppClose = "APP_CLOSE";

  struct Outcome {
    bool ok = true;
    std::string error;       // why a request was refused
    uint64_t quitPid = 0;    // a confirmed close: this application should quit
  };

  explicit HomeFramework(bool skipHealthAndSafety) : skipHealthAndSafety_(skipHealthAndSafety) {}

  const std::string& Location() const { return location_; }
  // The application the framework has in front (also behind its HSW and close prompts); 0: none.
  uint64_t FrontPid() const { return frontPid_; }
  // The process that renders on top: the front application unless a location of the framework's
  // own has the focus.
  uint64_t TopRenderPid() const;
  // The application with the compositor's focus: the front one while "APP" is shown; else 0.
  uint64_t FocusPid() const;
  bool HmdMounted() const { return hmdMounted_; }

  // An application created a session; `firstOfProcess` shows the health-and-safety screen first.
  void ApplicationStarted(uint64_t pid, bool firstOfProcess);
  // An application's session ended; when it was the front one, the framework goes home.
  void ApplicationEnded(uint64_t pid);

  Outcome RequestLocation(std::string_view location);
  Outcome PromptResponse(int64_t response);
  void SetProximity(bool wearing) { hmdMounted_ = wearing; }

 private:
  bool skipHealthAndSafety_;
  std::string location_{kHome};
  uint64_t frontPid_ = 0;
  bool hmdMounted_ = false;
};

}  // namespace Sim
