/*
 * Finds display adapters by listing the card entries of the DRM class folder in sysfs, whose root
 * an environment variable can move. The card numbers are sorted, and the index picks one of them.
 * That card's device uevent is read, and its PCI slot name becomes a domain and a packed bus,
 * device and function. Errors are carried in the DisplayAdapter, and ResultCode turns them into a
 * result code.
 */
#include "platform/display_adapters.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {
namespace {

// The uevent line that carries the device's PCI address.
constexpr std::string_view kSlotKey = "PCI_SLOT_NAME=";
// A device's uevent is a few hundred bytes; more than this is not a uevent file.
constexpr std::size_t kMaxUeventBytes = 64 * 1024;

// Closes the directory when DirPtr leaves scope, so every early return in EnumDisplayAdapter
// releases it.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The one place where a system error becomes an adapter error.
DisplayAdapter FromErrno(int error) {
  DisplayAdapter result;
  result.error = AdapterError::Unreadable;
  // A zero errno becomes EIO, so an Unreadable result always carries a nonzero system error.
  result.systemError = error == 0 ? EIO : error;
  return result;
}

std::string SysfsRoot() {
  const char* root = std::getenv("VLM_SYSFS_ROOT");
  // An unset or empty variable falls back to "/sys". The slash added after it lets callers append
  // "class/drm" directly: "/tmp/fake" becomes "/tmp/fake/".
  std::string path = (root != nullptr && *root != '\0') ? root : "/sys";
  if (path.back() != '/') path += '/';
  return path;
}

// "card12" -> 12; connectors ("card0-HDMI-A-1"), render nodes and anything else -> false.
bool CardNumberOf(std::string_view name, unsigned& number) {
  if (!name.starts_with("card")) return false;
  name.remove_prefix(4);
  // Nine digits at most keep value below 10^9, within a 32-bit unsigned.
  if (name.empty() || name.size() > 9) return false;
  unsigned value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  number = value;
  return true;
}

// Hex digits in either case, between minDigits and maxDigits of them, with no prefix. Eight digits
// at most fill a uint32_t exactly.
bool ParseHex(std::string_view text, std::size_t minDigits, std::size_t maxDigits, uint32_t& value) {
  if (text.size() < minDigits || text.size() > maxDigits) return false;
  uint32_t result = 0;
  for (const char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    result = result << 4 | digit;
  }
  value = result;
  return true;
}

bool ReadSmallFile(const std::string& path, std::string& text, int& error) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    error = errno;
    return false;
  }
  // Reads until end of file or until kMaxUeventBytes are filled; anything past that limit is left
  // unread.
  text.assign(kMaxUeventBytes, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + filled, text.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  text.resize(filled);
  return true;
}

}  // namespace

int32_t DisplayAdapter::ResultCode() const {
  switch (error) {
    case AdapterError::None:
      return 0;
    case AdapterError::NotFound:
      return kAdapterNotFound;
    case AdapterError::Unreadable:
      // The system's convention for wrapping a system error code in a result.
      return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(systemError) & 0xFFFFu));
    // Both reach kAdapterFailure below, as does any value outside the listed cases.
    case AdapterError::NotPci:
    case AdapterError::Malformed:
      break;
  }
  return kAdapterFailure;
}

// The first PCI_SLOT_NAME line decides the result. Without one the device is NotPci, and luid is
// written only on success.
AdapterError LuidFromUevent(std::string_view text, AdapterLuid& luid) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with(kSlotKey)) continue;
    line.remove_prefix(kSlotKey.size());
    // domain:bus:device.function, e.g. "0000:0b:00.0"; the domain may be wider than four digits.
    const std::size_t busColon = line.find(':');
    // Each search runs only if the one before it succeeded, so a missing separator carries npos
    // through to dot.
    const std::size_t deviceColon = busColon == std::string_view::npos ? busColon : line.find(':', busColon + 1);
    const std::size_t dot = deviceColon == std::string_view::npos ? deviceColon : line.find('.', deviceColon + 1);
    if (dot == std::string_view::npos) return AdapterError::Malformed;
    uint32_t domain, bus, device, function;
    if (!ParseHex(line.substr(0, busColon), 4, 8, domain) ||
        !ParseHex(line.substr(busColon + 1, deviceColon - busColon - 1), 2, 2, bus) ||
        !ParseHex(line.substr(deviceColon + 1, dot - deviceColon - 1), 2, 2, device) ||
        !ParseHex(line.substr(dot + 1), 1, 1, function) || device > 0x1f || function > 7) {
      return AdapterError::Malformed;
    }
    luid.highPart = static_cast<int32_t>(domain);
    // For example, "0001:03:1f.7" gives highPart 1 and lowPart 0x031f07.
    luid.lowPart = bus << 16 | device << 8 | function;
    return AdapterError::None;
  }
  return AdapterError::NotPci;
}

// Each call reads the folder again. An index past the last card gives a default DisplayAdapter, as
// a missing DRM folder does.
DisplayAdapter EnumDisplayAdapter(uint32_t index) {
  const std::string drmFolder = SysfsRoot() + "class/drm";
  DirPtr dir(::opendir(drmFolder.c_str()));
  if (!dir) {
    if (errno == ENOENT) return DisplayAdapter{};  // normal on a machine without DRM: no adapters
    return FromErrno(errno);
  }
  std::vector<unsigned> cards;
  for (;;) {
    // readdir returns null both at the end and on error, so only a cleared errno tells the two
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return FromErrno(errno);
      break;
    }
    unsigned number;
    if (CardNumberOf(entry->d_name, number)) cards.push_back(number);
  }
  // A numeric sort puts card10 after card9, not after card1, whatever order readdir gave.
  std::sort(cards.begin(), cards.end());
  if (index >= cards.size()) return DisplayAdapter{};

  DisplayAdapter result;
  result.cardNumber = cards[index];
  std::string uevent;
  int error = 0;
  if (!ReadSmallFile(drmFolder + "/card" + std::to_string(result.cardNumber) + "/device/uevent", uevent, error)) {
    // The card number is kept, so the caller can tell which card was unreadable.
    DisplayAdapter failure = FromErrno(error);
    failure.cardNumber = result.cardNumber;
    return failure;
  }
  result.error = LuidFromUevent(uevent, result.luid);
  return result;
}

}  // namespace Platform
