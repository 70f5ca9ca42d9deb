#include "link/KrvintfcLibrary.h"

#include <utility>

#include "link/DeviceHandle.h"
#include "platform/RuntimeLibrary.h"

namespace mx {

namespace {

constexpr const char* kLibraryName = "KRVINTFC";
constexpr const char* kEnvironmentName = "KRVINTFC_LIBRARY";

}  // namespace

std::string KrvintfcLocation() {
    return LocateRuntimeLibrary(kEnvironmentName, RuntimeLibraryFileName(kLibraryName));
}

KrvintfcLibrary::KrvintfcLibrary(Dialogs& dialogs, HandleTimeouts timeouts)
    : dialogs_(dialogs), timeouts_(timeouts) {}

KrvintfcLibrary::~KrvintfcLibrary() {
    if (library_ != nullptr) {
        CloseRuntimeLibrary(library_);
    }
}

bool KrvintfcLibrary::available() {
    if (!tried_) {
        tried_ = true;
        if (!load() && library_ != nullptr) {
            CloseRuntimeLibrary(library_);
            library_ = nullptr;
        }
    }
    return library_ != nullptr;
}

bool KrvintfcLibrary::load() {
    const std::string location = KrvintfcLocation();
    library_ = OpenRuntimeLibrary(location);
    if (library_ == nullptr) {
        reportFailure("The USB access library " + location +
                      " could not be loaded: " + RuntimeLibraryError() + ".");
        return false;
    }
    count_ = reinterpret_cast<krv::GetDeviceCountFunction>(
        RuntimeSymbol(library_, "USB_GetDeviceCount"));
    uniqueId_ = reinterpret_cast<krv::GetDeviceUniqueIDFunction>(
        RuntimeSymbol(library_, "USB_GetDeviceUniqueID"));
    open_ = reinterpret_cast<krv::OpenDeviceFunction>(RuntimeSymbol(library_, "USB_OpenDevice"));
    for (const auto& [name, found] : {std::pair{"USB_GetDeviceCount", count_ != nullptr},
                                      std::pair{"USB_GetDeviceUniqueID", uniqueId_ != nullptr},
                                      std::pair{"USB_OpenDevice", open_ != nullptr}}) {
        if (!found) {
            reportFailure("The USB access library " + location + " has no function " + name + ".");
            return false;
        }
    }
    return true;
}

void KrvintfcLibrary::reportFailure(const std::string& reason) {
    dialogs_.showMessage(reason + " No actuator can be reached.", BoxTitle("USB access library"),
                         BoxButtons::Ok, BoxIcon::Error);
}

int32_t KrvintfcLibrary::deviceCount() {
    if (!available()) {
        return 0;
    }
    const int32_t count = count_();
    return count > 0 ? count : 0;
}

int32_t KrvintfcLibrary::uniqueId(int32_t deviceNumber) {
    return available() ? uniqueId_(deviceNumber) : 0;
}

intptr_t KrvintfcLibrary::open(int32_t uniqueId) {
    return available() ? AdoptDeviceHandle(open_(uniqueId), timeouts_) : -1;
}

bool KrvintfcLibrary::write(intptr_t handle, const uint8_t* data, size_t length) {
    return WriteDeviceHandle(handle, data, length, timeouts_);
}

size_t KrvintfcLibrary::read(intptr_t handle, uint8_t* buffer, size_t length) {
    return ReadDeviceHandle(handle, buffer, length, timeouts_);
}

void KrvintfcLibrary::cancel(intptr_t handle) {
    DiscardDeviceInput(handle);
}

void KrvintfcLibrary::close(intptr_t handle) {
    CloseDeviceHandle(handle);
}

}  // namespace mx
