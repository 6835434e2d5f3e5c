/*
 * Looks up one display adapter by index through a DXGI factory and returns its LUID, with the
 * index as its card number, or an error kind. The factory and adapter are released before
 * returning. ResultCode turns that error kind into an integer result.
 */
#include "platform/display_adapters.h"

#include "platform/windows/win32.h"
// After windows.h, which it needs.
#include <dxgi.h>


namespace Platform {

int32_t DisplayAdapter::ResultCode() const {
  switch (error) {
    case AdapterError::None:
      return 0;
    case AdapterError::NotFound:
      return kAdapterNotFound;
    case AdapterError::Unreadable:
      // A failure result of the graphics infrastructure is handed on as it came; a bare Win32 code
      // is wrapped as the system wraps them.
      if (systemError < 0) return systemError;
      // A bare Win32 code keeps only its low 16 bits: 5 becomes 0x80070005.
      return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(systemError) & 0xFFFFu));
    case AdapterError::NotPci:
    case AdapterError::Malformed:
      break;
  }
  // NotPci, Malformed and any value outside the switch give kAdapterFailure.
  return kAdapterFailure;
}

DisplayAdapter EnumDisplayAdapter(uint32_t index) {
  DisplayAdapter result;
  IDXGIFactory* factory = nullptr;
  HRESULT status = CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(status)) {
    result.error = AdapterError::Unreadable;
    result.systemError = static_cast<int>(status);
    return result;
  }
  IDXGIAdapter* adapter = nullptr;
  status = factory->EnumAdapters(index, &adapter);
  // An index past the last adapter gives NotFound rather than Unreadable.
  if (status == DXGI_ERROR_NOT_FOUND) {
    factory->Release();
    result.error = AdapterError::NotFound;
    return result;
  }
  DXGI_ADAPTER_DESC description{};
  // GetDesc runs only after a successful enumeration, so either call's failure reaches the one
  // check below.
  if (SUCCEEDED(status)) status = adapter->GetDesc(&description);
  if (adapter != nullptr) adapter->Release();
  factory->Release();
  if (FAILED(status)) {
    result.error = AdapterError::Unreadable;
    result.systemError = static_cast<int>(status);
    return result;
  }
  result.error = AdapterError::None;
  result.cardNumber = index;
  result.luid.lowPart = description.AdapterLuid.LowPart;
  result.luid.highPart = description.AdapterLuid.HighPart;
  return result;
}

}  // namespace Platform
