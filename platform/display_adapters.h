#pragma once

#include <cstdint>
#include <string_view>

namespace Platform {

// A display adapter's locally unique identifier, laid out like the runtime's graphics LUID so the
// two compare half by half. For a PCI device: highPart = PCI domain,
// lowPart = bus << 16 | device << 8 | function.
struct AdapterLuid {
  uint32_t lowPart = 0;
  int32_t highPart = 0;
  friend bool operator==(const AdapterLuid&, const AdapterLuid&) = default;
};

// Result codes in the form the adapter enumeration has always reported them.
inline constexpr int32_t kAdapterNotFound = -2005270526;  // 0x887A0002: no adapter with that index
inline constexpr int32_t kAdapterFailure = -2147467259;   // 0x80004005: the device is not described usably

enum class AdapterError {
  None,
  NotFound,     // fewer adapters than the index asks for (none at all included)
  Unreadable,   // the DRM class folder or the device's uevent cannot be read; systemError tells why
  NotPci,       // the device's uevent has no PCI_SLOT_NAME, so it has no PCI address to form a LUID
  Malformed,    // PCI_SLOT_NAME is not "dddd:bb:dd.f"
};

struct DisplayAdapter {
  AdapterError error = AdapterError::NotFound;
  // For Unreadable: errno on Linux; on Windows the graphics infrastructure's failure result
  // (negative), which ResultCode hands on as it is.
  int systemError = 0;
  AdapterLuid luid;         // set only without error
  unsigned cardNumber = 0;  // N of SYSFS/class/drm/cardN, set once the card is found
  bool Ok() const { return error == AdapterError::None; }
  // 0, kAdapterNotFound, 0x8007xxxx with the system error for Unreadable, kAdapterFailure otherwise.
  int32_t ResultCode() const;
};

// Adapter `index` of the machine. Windows: the graphics infrastructure's adapter `index`, whose
// number cardNumber then is. Linux: the DRM devices SYSFS/class/drm/cardN in ascending order of N
// (connectors such as card0-HDMI-A-1 and render nodes renderD128 are not adapters), SYSFS from
// VLM_SYSFS_ROOT (when set and not empty) or /sys. Adapter 0 is the first card present, whatever
// its number: card numbers have gaps, for example when a boot-time framebuffer's card0 has made way
// for the real driver's card1.
DisplayAdapter EnumDisplayAdapter(uint32_t index);

// Linux side only: the LUID of the PCI device described by a sysfs uevent text (its PCI_SLOT_NAME line): None with
// `luid` set, NotPci when the text has no such line, Malformed when its value is not "dddd:bb:dd.f"
// (hex; a domain of 4 to 8 digits, device at most 1f, function at most 7). `luid` is left alone on
// failure.
AdapterError LuidFromUevent(std::string_view ueventText, AdapterLuid& luid);

}  // namespace Platform
