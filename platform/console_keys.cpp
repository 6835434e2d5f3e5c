#include "platform/console_keys.h"

// What the keys mean, the same on every system: the pending presses and the bytes of an input that
// is a pipe or a file (a terminal's too on Linux). Reading the input is the system's part.

namespace Platform {
namespace {

constexpr unsigned char kEscape = 0x1b;

}  // namespace

bool ConsoleKeys::EnterPressed() {
  ReadPending();
  const bool pressed = enterPending_;
  enterPending_ = false;
  return pressed;
}

bool ConsoleKeys::EscapePressed() {
  ReadPending();
  const bool pressed = escapePending_;
  escapePending_ = false;
  return pressed;
}

bool ConsoleKeys::InputEnded() {
  ReadPending();
  return ended_;
}

void ConsoleKeys::Scan(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = bytes[i];
    if (byte == '\r' || byte == '\n') {
      enterPending_ = true;
      continue;
    }
    if (byte != kEscape) continue;
    if (i + 1 == count) {
      escapePending_ = true;  // a lone ESC: the Escape key
      continue;
    }
    const unsigned char next = bytes[i + 1];
    if (next == '[') {
      // CSI: parameters and intermediates (0x20-0x3f) up to a final byte (0x40-0x7e). Any other
      // byte cuts the sequence short and counts on its own.
      std::size_t j = i + 2;
      while (j < count && bytes[j] >= 0x20 && bytes[j] <= 0x3f) ++j;
      if (j < count && bytes[j] >= 0x40 && bytes[j] <= 0x7e) {
        i = j;
      } else {
        i = j - 1;
      }
    } else if (next == 'O') {
      // SS3 (F1-F4, keypad keys): one final byte.
      i += (i + 2 < count && bytes[i + 2] >= 0x40 && bytes[i + 2] <= 0x7e) ? 2 : 1;
    }
    // Otherwise ESC prefixes the next key (Alt+key), which counts as itself: Alt+Enter is Enter.
  }
}

}  // namespace Platform
