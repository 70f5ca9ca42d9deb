#include "loader/PicbootLibrary.h"

#include "loader/Text.h"
#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

#include <type_traits>
#include <utility>

namespace mx {

namespace {

constexpr const char* kFileName = "libPICBOOT_M.so";
constexpr const char* kEnvironmentName = "PICBOOT_M_LIBRARY";

}  // namespace

std::string PicbootLocation() {
    return LocateRuntimeLibrary(kEnvironmentName, kFileName);
}

PicbootLibrary::PicbootLibrary(Dialogs& dialogs, std::string title, Translate words)
    : dialogs_(dialogs), title_(std::move(title)), words_(std::move(words)) {}

PicbootLibrary::~PicbootLibrary() {
    unload();
}

bool PicbootLibrary::available() {
    if (!tried_) {
        tried_ = true;
        if (!load()) {
            unload();
        }
    }
    return library_ != nullptr;
}

bool PicbootLibrary::load() {
    const std::string location = PicbootLocation();
    auto report = [&](const std::string& reason) {
        dialogs_.showMessage(
            reason + " " + words_("No actuator can be programmed.") + "\r\n" +
                words_(kNothingSent) + "\r\n" +
                words_("Put the library beside the program, or name it with PICBOOT_M_LIBRARY, "
                       "then start the update again."),
            title_, BoxButtons::Ok, BoxIcon::Error);
        return false;
    };
    library_ = ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        return report(Fill(words_("The bootloader library PICBOOT_M (%1) could not be loaded: %2."),
                           {location, RuntimeLibraryError()}));
    }
    auto resolve = [&](const char* name, auto& function) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library_, name));
        return function != nullptr ||
               report(Fill(words_("The bootloader library PICBOOT_M (%1) has no function %2."),
                           {location, name}));
    };
    return resolve("OpenPIC", open_) && resolve("ClosePIC", close_) &&
           resolve("SendGetPacket", sendGetPacket_) && resolve("ReadPIC", read_) &&
           resolve("WritePIC", write_) && resolve("SendRawData", sendRaw_) &&
           resolve("ReadRawData", readRaw_);
}

void PicbootLibrary::unload() {
    if (library_ != nullptr) {
        ::dlclose(library_);
        library_ = nullptr;
    }
}

int32_t PicbootLibrary::OpenPIC(int32_t connectionId, int32_t reserved, int32_t timeout) {
    return available() ? open_(connectionId, reserved, timeout) : -1;
}

void PicbootLibrary::ClosePIC(int32_t handle) {
    if (available()) {
        close_(handle);
    }
}

int16_t PicbootLibrary::SendGetPacket(int32_t handle, uint8_t* buffer, int32_t bytesToSend,
                                      int32_t replyLimit, int32_t retries) {
    return available() ? sendGetPacket_(handle, buffer, bytesToSend, replyLimit, retries) : -1;
}

int16_t PicbootLibrary::ReadPIC(int32_t handle, BootRequest& request, uint8_t* buffer) {
    return available() ? read_(handle, &request, buffer) : -1;
}

int16_t PicbootLibrary::WritePIC(int32_t handle, BootRequest& request, uint8_t* buffer) {
    return available() ? write_(handle, &request, buffer) : -1;
}

void PicbootLibrary::SendRawData(int32_t handle, uint8_t* buffer, uint8_t count) {
    if (available()) {
        sendRaw_(handle, buffer, count);
    }
}

int16_t PicbootLibrary::ReadRawData(int32_t handle, uint8_t* buffer, uint8_t& count) {
    if (!available()) {
        count = 0;
        return 0;
    }
    return readRaw_(handle, buffer, &count);
}

}  // namespace mx
