/*
 * Gives service handles over stream devices: GetServiceHandle opens the service's device prefix
 * with CreateFileW and registers a ServiceObject holding that device, and DeregisterService looks
 * the object up again and sends kIoctlServiceDeregister over its device. The device is closed when
 * the ServiceObject is destroyed.
 */
#include "platform/services.h"

#include <memory>

#include "platform/stream_device.h"

namespace {

// A service handle holds the open device of its service.
class ServiceObject final : public zep::platform::HandleObject {
 public:
  explicit ServiceObject(HANDLE device) : device_(device) {}
  ~ServiceObject() override { CloseHandle(device_); }
  HANDLE device() const { return device_; }

 private:
  HANDLE device_;
};

}  // namespace

HANDLE GetServiceHandle(LPCWSTR prefix, LPWSTR dllName, DWORD* dllNameSize) {
  // dllName is only ever set to an empty text here, and only when its size leaves room for the
  // NUL.
  if (dllName && dllNameSize && *dllNameSize > 0) dllName[0] = 0;
  HANDLE device = CreateFileW(prefix, 0, 0, nullptr, 3 /* OPEN_EXISTING */, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return zep::platform::makeHandle(std::make_shared<ServiceObject>(device));
}

BOOL DeregisterService(HANDLE service) {
  auto object = zep::platform::lookupHandleAs<ServiceObject>(service);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD returned = 0;
  // The request carries no input or output; DeviceIoControl's result and last error are passed on
  // as they stand.
  return DeviceIoControl(object->device(), kIoctlServiceDeregister, nullptr, 0, nullptr, 0,
                         &returned, nullptr);
}
