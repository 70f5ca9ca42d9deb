// KRVINTFC.dll: the actuator USB access library for Windows, reaching the devices of mx33sim
// over TCP on 127.0.0.1 (sim/TcpClient.h). A handle is a serial port, as the maker's library
// gives: the simulator opens a terminal for the device, which wine presents as a serial port
// (it runs under wine, beside a simulator on Linux); its reads and writes time out after
// HandleTimeoutMs(), by the port's own time-outs (SetCommTimeouts).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/KrvintfcApi.h"
#include "sim/TcpClient.h"
#include "sim/Wire.h"

namespace {

using namespace mx::sim;

// Between two bytes of one reply a read waits no longer than this.
constexpr DWORD kByteGapMs = 50;

std::optional<std::vector<int32_t>> PluggedDevices() {
    const TcpGreeting greeting =
        GreetOverTcp(EncodeHello({HelloKind::List, {}, 0, {}}), HandleTimeoutMs());
    if (greeting.socket == INVALID_SOCKET) {
        return std::nullopt;
    }
    ::closesocket(greeting.socket);
    return ParseDeviceList(greeting.answer);
}

// The Windows path of a file of the Linux system that runs wine, as wine tells it; empty
// elsewhere.
std::wstring WinePathOf(const std::string& linuxPath) {
    using DosFileName = wchar_t* (*)(const char*);
    const auto toDos = reinterpret_cast<DosFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos == nullptr) {
        return {};
    }
    wchar_t* path = toDos(linuxPath.c_str());
    std::wstring result = path != nullptr ? path : L"";
    ::HeapFree(::GetProcessHeap(), 0, path);
    return result;
}

// The serial port of the terminal at `linuxPath`, with the library's time-outs.
HANDLE OpenPort(const std::string& linuxPath, int timeoutMs) {
    const std::wstring path = WinePathOf(linuxPath);
    if (path.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kByteGapMs;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    if (port != INVALID_HANDLE_VALUE && !::SetCommTimeouts(port, &timeouts)) {
        ::CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    return port;
}

}  // namespace

#define KRVINTFC_EXPORT extern "C" __declspec(dllexport)

KRVINTFC_EXPORT int32_t USB_GetDeviceCount(void) {
    const auto devices = PluggedDevices();
    return devices ? static_cast<int32_t>(devices->size()) : 0;
}

// -1 when there is no device of that number.
KRVINTFC_EXPORT int32_t USB_GetDeviceUniqueID(int32_t deviceNumber) {
    const auto devices = PluggedDevices();
    if (!devices || deviceNumber < 0 || deviceNumber >= static_cast<int32_t>(devices->size())) {
        return -1;
    }
    return (*devices)[static_cast<size_t>(deviceNumber)];
}

KRVINTFC_EXPORT intptr_t USB_OpenDevice(int32_t uniqueId) {
    const int timeoutMs = HandleTimeoutMs();
    Hello hello{HelloKind::Open, Protocol::Krv, uniqueId, {}};
    hello.terminal = true;
    const TcpGreeting greeting = GreetOverTcp(EncodeHello(hello), timeoutMs);
    if (greeting.socket == INVALID_SOCKET) {
        return -1;
    }
    constexpr std::string_view kOk = "OK ";
    HANDLE port = INVALID_HANDLE_VALUE;
    if (greeting.answer.starts_with(kOk)) {
        port = OpenPort(greeting.answer.substr(kOk.size()), timeoutMs);
    }
    // Once the port is open here, the terminal is this handle's alone.
    ::closesocket(greeting.socket);
    return port == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(port);
}
