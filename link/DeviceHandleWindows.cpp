#include <windows.h>

#include <algorithm>
#include <climits>

#include "link/DeviceHandle.h"

namespace mx {

namespace {

constexpr int kMaxDiscardedReads = 64;
// After its deadline, a wait that found no read or write to cancel yet tries again this often.
constexpr int kCancelRetryMs = 5;

HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool Usable(intptr_t handle) {
    return handle != 0 && AsHandle(handle) != INVALID_HANDLE_VALUE;
}

DWORD Chunk(size_t length) {
    return static_cast<DWORD>(std::min<size_t>(length, INT_MAX));
}

// The handle's time-outs with the program's bounds where it has none: a read that would wait
// for ever for its first byte waits `replyMs` in all and `gapMs` between two bytes; a write that
// would wait for ever waits `writeMs`.
COMMTIMEOUTS WithBounds(COMMTIMEOUTS own, const HandleTimeouts& timeouts) {
    if (own.ReadTotalTimeoutConstant == 0 && own.ReadTotalTimeoutMultiplier == 0) {
        own.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.replyMs);
        if (own.ReadIntervalTimeout == 0 || own.ReadIntervalTimeout == MAXDWORD) {
            own.ReadIntervalTimeout = static_cast<DWORD>(timeouts.gapMs);
        }
    }
    if (own.WriteTotalTimeoutConstant == 0 && own.WriteTotalTimeoutMultiplier == 0) {
        own.WriteTotalTimeoutConstant = static_cast<DWORD>(timeouts.writeMs);
    }
    return own;
}

bool IsCommDevice(HANDLE handle) {
    COMMTIMEOUTS own{};
    return ::GetCommTimeouts(handle, &own) != 0;
}

// The deadline of one synchronous ReadFile or WriteFile of this thread on a handle that has no
// time-outs of its own (not a communications device): a thread-pool timer cancels the call
// (CancelSynchronousIo) once `ms` have passed. Should the call not have started yet when the
// timer fires, the timer tries again shortly after, until the deadline object ends.
class IoDeadline {
  public:
    explicit IoDeadline(int ms) {
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                          &thread_, 0, FALSE, DUPLICATE_SAME_ACCESS);
        timer_ = ::CreateThreadpoolTimer(Expire, this, nullptr);
        if (timer_ != nullptr) {
            Arm(timer_, ms);
        }
    }
    ~IoDeadline() {
        if (timer_ != nullptr) {
            ::SetThreadpoolTimer(timer_, nullptr, 0, 0);
            ::WaitForThreadpoolTimerCallbacks(timer_, TRUE);
            ::CloseThreadpoolTimer(timer_);
        }
        if (thread_ != nullptr) {
            ::CloseHandle(thread_);
        }
    }
    IoDeadline(const IoDeadline&) = delete;
    IoDeadline& operator=(const IoDeadline&) = delete;

  private:
    static void Arm(PTP_TIMER timer, int ms) {
        ULARGE_INTEGER due;
        due.QuadPart = static_cast<ULONGLONG>(-10000LL * std::max(ms, 1));
        FILETIME when{due.LowPart, due.HighPart};
        ::SetThreadpoolTimer(timer, &when, 0, 0);
    }
    static void CALLBACK Expire(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER timer) {
        auto* self = static_cast<IoDeadline*>(context);
        if (!::CancelSynchronousIo(self->thread_) && ::GetLastError() == ERROR_NOT_FOUND) {
            Arm(timer, kCancelRetryMs);
        }
    }

    HANDLE thread_ = nullptr;
    PTP_TIMER timer_ = nullptr;
};

// One ReadFile; the bytes it delivered (a message longer than the buffer gives what fits).
DWORD ReadOnce(HANDLE handle, uint8_t* buffer, size_t length) {
    DWORD count = 0;
    if (!::ReadFile(handle, buffer, Chunk(length), &count, nullptr) &&
        ::GetLastError() != ERROR_MORE_DATA) {
        return 0;
    }
    return count;
}

DWORD WriteOnce(HANDLE handle, const uint8_t* data, size_t length) {
    DWORD count = 0;
    return ::WriteFile(handle, data, Chunk(length), &count, nullptr) ? count : 0;
}

}  // namespace

intptr_t AdoptDeviceHandle(intptr_t handle, const HandleTimeouts& timeouts) {
    if (!Usable(handle)) {
        return -1;
    }
    COMMTIMEOUTS own{};
    if (::GetCommTimeouts(AsHandle(handle), &own)) {
        COMMTIMEOUTS bounded = WithBounds(own, timeouts);
        if (bounded.ReadIntervalTimeout != own.ReadIntervalTimeout ||
            bounded.ReadTotalTimeoutConstant != own.ReadTotalTimeoutConstant ||
            bounded.WriteTotalTimeoutConstant != own.WriteTotalTimeoutConstant) {
            ::SetCommTimeouts(AsHandle(handle), &bounded);
        }
    }
    return handle;
}

bool WriteDeviceHandle(intptr_t handle, const uint8_t* data, size_t length,
                       const HandleTimeouts& timeouts) {
    if (!Usable(handle)) {
        return false;
    }
    const HANDLE device = AsHandle(handle);
    const bool comm = IsCommDevice(device);
    size_t done = 0;
    while (done < length) {
        DWORD count = 0;
        if (comm) {
            count = WriteOnce(device, data + done, length - done);
        } else {
            const IoDeadline deadline(timeouts.writeMs);
            count = WriteOnce(device, data + done, length - done);
        }
        if (count == 0) {
            return false;
        }
        done += count;
    }
    return true;
}

size_t ReadDeviceHandle(intptr_t handle, uint8_t* buffer, size_t length,
                        const HandleTimeouts& timeouts) {
    if (!Usable(handle)) {
        return 0;
    }
    const HANDLE device = AsHandle(handle);
    const bool comm = IsCommDevice(device);
    size_t got = 0;
    while (got < length) {
        DWORD count = 0;
        if (comm) {
            count = ReadOnce(device, buffer + got, length - got);
        } else {
            const IoDeadline deadline(got == 0 ? timeouts.replyMs : timeouts.gapMs);
            count = ReadOnce(device, buffer + got, length - got);
        }
        if (count == 0) {
            break;  // the time-out, an error or the end
        }
        got += count;
    }
    return got;
}

void DiscardDeviceInput(intptr_t handle) {
    if (!Usable(handle)) {
        return;
    }
    const HANDLE device = AsHandle(handle);
    if (IsCommDevice(device)) {
        ::PurgeComm(device, PURGE_RXABORT | PURGE_RXCLEAR);
        return;
    }
    // A pipe: what it holds is read, never more, so that nothing waits.
    uint8_t discarded[256];
    for (int i = 0; i < kMaxDiscardedReads; ++i) {
        DWORD pending = 0;
        if (!::PeekNamedPipe(device, nullptr, 0, nullptr, &pending, nullptr) || pending == 0 ||
            ReadOnce(device, discarded, std::min<size_t>(pending, sizeof discarded)) == 0) {
            return;
        }
    }
}

void CloseDeviceHandle(intptr_t handle) {
    if (Usable(handle)) {
        ::CloseHandle(AsHandle(handle));
    }
}

}  // namespace mx
