#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "link/KrvintfcLibrary.h"
#include "link/Transaction.h"
#include "protocol/Commands.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using namespace mx::test;

namespace {

const std::string kAbsent = "MXA/MXB Absent";

class KrvintfcTest : public ::testing::Test {
  protected:
    void TearDown() override { UnsetEnvironment("KRVINTFC_LIBRARY"); }

    static void Use(const char* library) { SetEnvironment("KRVINTFC_LIBRARY", library); }

    bool Send(KrvintfcLibrary& library, int32_t id, const Command& command, ByteArray& reply) {
        Transaction transaction(library, fakes.services, flags);
        const bool answered = transaction.EnvoieCommande(id, command.bytes, 16, reply,
                                                         command.replyLength, kAbsent, true, "");
        EXPECT_EQ(transaction.writingHandle(), 0);
        EXPECT_EQ(transaction.readingHandle(), 0);
        return answered;
    }

    FakeServices fakes;
    LinkFlags flags;
    HandleTimeouts fast{100, 50, 100};
};

TEST_F(KrvintfcTest, LocationComesFromTheEnvironmentThenTheProgramFolder) {
    Use("/somewhere/else/libKRVINTFC.so");
    EXPECT_EQ(KrvintfcLocation(), "/somewhere/else/libKRVINTFC.so");
    UnsetEnvironment("KRVINTFC_LIBRARY");
    // The answering stand-in is built beside this test program (which names it as its system
    // writes paths).
    const std::string location = KrvintfcLocation();
    EXPECT_TRUE(std::filesystem::equivalent(location, ANSWERING_LIBRARY)) << location;
    EXPECT_EQ(std::filesystem::path(location).filename(),
              std::filesystem::path(ANSWERING_LIBRARY).filename());
}

TEST_F(KrvintfcTest, ExchangesRunOverTheLibrarysDescriptors) {
    KrvintfcLibrary library(fakes.dialogs, fast);  // found in the program's folder
    ASSERT_EQ(library.deviceCount(), 2);
    const int32_t id = library.uniqueId(1);
    EXPECT_EQ(id, 1001);

    ByteArray reply;
    EXPECT_TRUE(Send(library, id, *commands::LitEEprom(32), reply));
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(reply[0], 0xFE);
    EXPECT_EQ(reply[1], 32);

    EXPECT_TRUE(Send(library, id, commands::Identite(), reply));
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 5), (ByteArray{0xF0, 2, 23, 75, 0}));

    EXPECT_TRUE(Send(library, id, commands::Mesures(), reply));
    EXPECT_EQ(reply.size(), 31u);
    EXPECT_EQ(reply[0], 0xF2);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(KrvintfcTest, UnknownDeviceEndsAsTimeOut) {
    KrvintfcLibrary library(fakes.dialogs, fast);
    ByteArray reply;
    EXPECT_FALSE(Send(library, 5, commands::Identite(), reply));
    EXPECT_TRUE(flags.TimeOut);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (Time Out)");
}

TEST_F(KrvintfcTest, LibraryThatNeverAnswersEndsAsTimeOutWithoutHanging) {
    Use(SILENT_LIBRARY);
    KrvintfcLibrary library(fakes.dialogs, fast);
    ASSERT_TRUE(library.available());

    const auto start = std::chrono::steady_clock::now();
    ByteArray reply{1, 2, 3};
    EXPECT_FALSE(Send(library, 1000, *commands::LitEEprom(1), reply));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_EQ(reply, ByteArray(4, 0));
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    // Three attempts, each bounded by the reply wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * fast.replyMs));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// The two ends of a device handle made by the test: `read` is handed to the library, `peer`
// plays the device.
struct HandlePair {
    HandlePair() = default;
    HandlePair(const HandlePair&) = delete;
    HandlePair& operator=(const HandlePair&) = delete;
#ifdef _WIN32
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE peer = INVALID_HANDLE_VALUE;
    ~HandlePair() {
        for (HANDLE end : {read, peer}) {
            if (end != INVALID_HANDLE_VALUE) {
                ::CloseHandle(end);
            }
        }
    }
    bool made() const {
        return read != INVALID_HANDLE_VALUE;
    }
    intptr_t handle() const {
        return reinterpret_cast<intptr_t>(read);
    }
    bool send(const uint8_t* bytes, size_t length) {
        DWORD written = 0;
        return ::WriteFile(peer, bytes, static_cast<DWORD>(length), &written, nullptr) &&
               written == length;
    }
#else
    int read = -1;
    int peer = -1;
    ~HandlePair() {
        ::close(read);
        ::close(peer);
    }
    bool made() const {
        return read >= 0;
    }
    intptr_t handle() const {
        return read;
    }
    bool send(const uint8_t* bytes, size_t length) {
        return ::write(peer, bytes, length) == static_cast<ssize_t>(length);
    }
#endif
};

#ifdef _WIN32
// A pipe: no time-outs of its own, no message boundaries.
void Pipe(HandlePair& pair) {
    ASSERT_TRUE(::CreatePipe(&pair.read, &pair.peer, nullptr, 0));
}
#else
void Sockets(HandlePair& pair, int type, int timeoutMs) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends), 0);
    pair.read = ends[0];
    pair.peer = ends[1];
    if (timeoutMs > 0) {
        const timeval value{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ASSERT_EQ(::setsockopt(pair.read, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value), 0);
    }
}

// A terminal whose reads return after VTIME tenths of a second when VMIN is 0.
void Terminal(HandlePair& pair, int vmin, int vtime) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    ::cfmakeraw(&settings);
    settings.c_cc[VMIN] = static_cast<cc_t>(vmin);
    settings.c_cc[VTIME] = static_cast<cc_t>(vtime);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
    pair.read = slave;
    pair.peer = master;
}
#endif

TEST_F(KrvintfcTest, ReadEndsByTheHandlesOwnTimeOutAndByTheGuardOnlyWithoutOne) {
    struct Case {
        const char* what;
        std::function<void(HandlePair&)> make;
        int guardMs;
        int expectedMs;  // when the read with no reply gives up
        bool packets;    // a reply is one packet; else it may come in parts
    };
    const std::vector<Case> cases = {
#ifdef _WIN32
        {"pipe", Pipe, 150, 150, false},
#else
        {"socket with SO_RCVTIMEO", [](HandlePair& p) { Sockets(p, SOCK_SEQPACKET, 60); }, 2000, 60,
         true},
        {"stream socket with SO_RCVTIMEO", [](HandlePair& p) { Sockets(p, SOCK_STREAM, 60); }, 2000,
         60, false},
        {"socket without a time-out", [](HandlePair& p) { Sockets(p, SOCK_SEQPACKET, 0); }, 150,
         150, true},
        {"terminal with VTIME", [](HandlePair& p) { Terminal(p, 0, 1); }, 2000, 100, false},
        {"terminal waiting for a byte", [](HandlePair& p) { Terminal(p, 1, 0); }, 150, 150, false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandlePair pair;
        c.make(pair);
        ASSERT_TRUE(pair.made());
        KrvintfcLibrary library(fakes.dialogs, HandleTimeouts{c.guardMs, 50, 100});
        uint8_t buffer[7];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(library.read(pair.handle(), buffer, sizeof buffer), 0u);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(c.expectedMs - 5));
        EXPECT_LT(elapsed, std::chrono::milliseconds(c.expectedMs + 150));

        const uint8_t reply[] = {1, 2, 3, 4, 5, 6, 7};
        const size_t first = c.packets ? 7 : 3;
        ASSERT_TRUE(pair.send(reply, first));
        if (first < 7) {
            ASSERT_TRUE(pair.send(reply + first, 7 - first));
        }
        EXPECT_EQ(library.read(pair.handle(), buffer, sizeof buffer), sizeof buffer);
        EXPECT_EQ(ByteArray(buffer, buffer + 7), ByteArray(reply, reply + 7));

        // Input abandoned is gone at once, and the next read waits for new input.
        ASSERT_TRUE(pair.send(reply, 5));
        const auto cancelled = std::chrono::steady_clock::now();
        library.cancel(pair.handle());
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(50));
        EXPECT_EQ(library.read(pair.handle(), buffer, sizeof buffer), 0u);
    }
}

#ifndef _WIN32
TEST_F(KrvintfcTest, ShortReplyOnAPacketHandleComesAtOnce) {
    HandlePair pair;
    Sockets(pair, SOCK_SEQPACKET, 2000);
    KrvintfcLibrary library(fakes.dialogs, fast);
    const uint8_t reply[] = {0xFE, 0x20, 0x00};
    ASSERT_EQ(::write(pair.peer, reply, sizeof reply), 3);
    uint8_t buffer[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(library.read(pair.read, buffer, sizeof buffer), 3u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}
#endif

TEST_F(KrvintfcTest, LibraryWithoutAFunctionIsReportedOnceAndReachesNothing) {
    Use(INCOMPLETE_LIBRARY);
    KrvintfcLibrary library(fakes.dialogs, fast);

    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.open(1000), -1);
    EXPECT_EQ(library.open(1000), -1);
    ByteArray reply;
    EXPECT_FALSE(Send(library, 1000, commands::Identite(), reply));

    ASSERT_EQ(fakes.dialogs.boxes.size(), 2u);  // the library's, then the exchange's own
    EXPECT_NE(fakes.dialogs.boxes[0].text.find("has no function USB_OpenDevice"),
              std::string::npos);
    EXPECT_EQ(fakes.dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(fakes.dialogs.boxes[1].text, "MXA/MXB Absent (Time Out)");
}

TEST_F(KrvintfcTest, MissingLibraryFileIsReportedOnce) {
    Use("/nonexistent/libKRVINTFC.so");
    KrvintfcLibrary library(fakes.dialogs, fast);

    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.open(1000), -1);
    EXPECT_FALSE(library.available());

    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_NE(fakes.dialogs.boxes[0].text.find("/nonexistent/libKRVINTFC.so could not be loaded"),
              std::string::npos);
}

}  // namespace
