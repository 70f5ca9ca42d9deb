// A small stand-in for the actuator USB access library, in its C form. Opens come in pairs
// (writing, then reading handle): the writing handle is one end of a socket pair (on Windows the
// writing end of a pipe), the reading handle the end of a second one, and a thread per pair
// answers every 16-byte frame with a reply of the catalogue's length, sent in two parts.
// Built with FAKE_SILENT it accepts frames and never answers; with FAKE_WITHOUT_OPEN it lacks
// USB_OpenDevice.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"

#ifdef _WIN32
#define EXPORTED extern "C" __declspec(dllexport)
#else
#define EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int32_t kFirstId = 1000;
constexpr int32_t kDevices = 2;

// One end of a device's channel: the library keeps it, the program gets the other.
#ifdef _WIN32
using End = HANDLE;
const End kNoEnd = INVALID_HANDLE_VALUE;

// The end for the program (`forWriting`: it writes into it) and the one kept here.
bool MakeChannel(bool forWriting, End& program, End& kept) {
    HANDLE readEnd = INVALID_HANDLE_VALUE;
    HANDLE writeEnd = INVALID_HANDLE_VALUE;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        return false;
    }
    program = forWriting ? writeEnd : readEnd;
    kept = forWriting ? readEnd : writeEnd;
    return true;
}

bool ReadSome(End end, uint8_t* bytes, size_t length, size_t& got) {
    DWORD count = 0;
    const bool read = ::ReadFile(end, bytes, static_cast<DWORD>(length), &count, nullptr) != 0;
    got = count;
    return read && count > 0;
}

void Send(End end, const uint8_t* bytes, size_t length) {
    DWORD written = 0;
    ::WriteFile(end, bytes, static_cast<DWORD>(length), &written, nullptr);
}

void Close(End end) {
    ::CloseHandle(end);
}

intptr_t AsHandle(End end) {
    return reinterpret_cast<intptr_t>(end);
}
#else
using End = int;
const End kNoEnd = -1;

bool MakeChannel(bool, End& program, End& kept) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    program = ends[0];
    kept = ends[1];
    return true;
}

bool ReadSome(End end, uint8_t* bytes, size_t length, size_t& got) {
    const ssize_t count = ::read(end, bytes, length);
    got = count > 0 ? static_cast<size_t>(count) : 0;
    return count > 0;
}

void Send(End end, const uint8_t* bytes, size_t length) {
    ::send(end, bytes, length, MSG_NOSIGNAL);
}

void Close(End end) {
    ::close(end);
}

intptr_t AsHandle(End end) {
    return end;
}
#endif

std::mutex guard;
End pendingWriterPeer = kNoEnd;
std::vector<End> silentPeers;

bool ReadFrame(End end, uint8_t* frame) {
    size_t got = 0;
    while (got < mx::kFrameLength) {
        size_t count = 0;
        if (!ReadSome(end, frame + got, mx::kFrameLength - got, count)) {
            return false;
        }
        got += count;
    }
    return true;
}

// Data: the code, the frame's first parameter, then zeros; identity answers with product 23.
mx::ByteArray ReplyTo(const uint8_t* frame) {
    const auto code = static_cast<mx::CommandCode>(frame[0]);
    mx::ByteArray data(mx::ReplyLength(code), 0);
    data[0] = frame[0];
    if (code == mx::CmdIdentite) {
        data = {0xF0, 2, 23, 75, 0};
    } else if (data.size() > 1) {
        data[1] = frame[1];
    }
    const uint16_t crc = mx::CalculCrc(data, data.size());
    data.push_back(static_cast<uint8_t>(crc & 0xFF));
    data.push_back(static_cast<uint8_t>(crc >> 8));
    return data;
}

void Answer(End writerPeer, End readerPeer) {
    uint8_t frame[mx::kFrameLength];
    while (ReadFrame(writerPeer, frame)) {
        const mx::ByteArray reply = ReplyTo(frame);
        const size_t half = reply.size() / 2;
        Send(readerPeer, reply.data(), half);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Send(readerPeer, reply.data() + half, reply.size() - half);
    }
    Close(writerPeer);
    Close(readerPeer);
}

}  // namespace

EXPORTED int32_t USB_GetDeviceCount(void) {
    return kDevices;
}

EXPORTED int32_t USB_GetDeviceUniqueID(int32_t deviceNumber) {
    return kFirstId + deviceNumber;
}

#ifdef FAKE_SILENT
constexpr bool kSilent = true;
#else
constexpr bool kSilent = false;
#endif

namespace {

[[maybe_unused]] intptr_t OpenDevice(int32_t uniqueId) {
    if (uniqueId < kFirstId || uniqueId >= kFirstId + kDevices) {
        return -1;
    }
    const std::lock_guard<std::mutex> lock(guard);
#ifdef _WIN32
    // Never unloaded, so that its answering threads cannot outlive its code.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&OpenDevice), &self);
#endif
    const bool writer = pendingWriterPeer == kNoEnd;
    End program = kNoEnd;
    End kept = kNoEnd;
    if (!MakeChannel(writer, program, kept)) {
        return -1;
    }
    if (writer) {
        pendingWriterPeer = kept;
    } else if (kSilent) {
        // Kept open: a read on the reading handle would wait for ever.
        silentPeers.insert(silentPeers.end(), {pendingWriterPeer, kept});
        pendingWriterPeer = kNoEnd;
    } else {
        std::thread(Answer, pendingWriterPeer, kept).detach();
        pendingWriterPeer = kNoEnd;
    }
    return AsHandle(program);
}

}  // namespace

#ifndef FAKE_WITHOUT_OPEN
EXPORTED intptr_t USB_OpenDevice(int32_t uniqueId) {
    return OpenDevice(uniqueId);
}
#endif
