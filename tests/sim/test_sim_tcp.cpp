// What our Windows libraries meet in mx33sim: its TCP port on 127.0.0.1, where packets go after
// their length, and the terminals that stand for a device's port.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "sim/Client.h"
#include "sim/FactoryBench.h"
#include "sim/Wire.h"
#include "tests/sim/SimProcess.h"

using namespace mx;
using namespace mx::sim;
using mx::sim::test::ProgramRun;
using mx::sim::test::SimProcess;

namespace {

// Waits up to `ms` for `fd` to be readable.
bool Readable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) == 1;
}

// A TCP connection to the simulator, speaking its framed packets.
class TcpLink {
  public:
    explicit TcpLink(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TcpLink() { ::close(fd_); }
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    bool connected() const { return connected_; }
    bool sendRaw(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    bool send(const std::string& packet) { return sendRaw(FramePacket(packet)); }
    // The next whole packet, or nothing when none came within a second or the link closed.
    std::optional<std::string> receive() {
        for (;;) {
            bool garbage = false;
            if (auto packet = TakeFramedPacket(received_, garbage)) {
                return packet;
            }
            char bytes[65536];
            if (garbage || !Readable(fd_, 1000)) {
                return std::nullopt;
            }
            const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
            if (got <= 0) {
                return std::nullopt;
            }
            received_.append(bytes, static_cast<size_t>(got));
        }
    }
    // True when the simulator closed the link.
    bool closed() {
        char byte = 0;
        return Readable(fd_, 1000) && ::recv(fd_, &byte, 1, 0) == 0;
    }

  private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

std::string Bytes(const ByteArray& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The reply the current MX33 gives to reading byte 10 of its memory, whose frame holds bytes a
// cooked terminal would change (0x0A).
const ByteArray kFrame = AssembleFrame(commands::LitEEprom(10)->bytes);

}  // namespace

TEST(Packets, APacketGoesWithItsLengthAndIsTakenWhenWhole) {
    const std::string framed = FramePacket("MX33SIM/1 LIST");
    EXPECT_EQ(framed.substr(0, 4), std::string("\x0E\0\0\0", 4));
    std::string received = framed.substr(0, 7);
    bool garbage = false;
    EXPECT_FALSE(TakeFramedPacket(received, garbage));
    EXPECT_FALSE(garbage);
    received += framed.substr(7) + FramePacket("second");
    EXPECT_EQ(TakeFramedPacket(received, garbage), "MX33SIM/1 LIST");
    EXPECT_EQ(TakeFramedPacket(received, garbage), "second");
    EXPECT_TRUE(received.empty());
    for (const std::string& length :
         {std::string("\0\0\0\0", 4), std::string("\xFF\xFF\xFF\x7F", 4)}) {
        received = length + "x";
        EXPECT_FALSE(TakeFramedPacket(received, garbage));
        EXPECT_TRUE(garbage);
    }
}

TEST(Packets, OnlyAnActuatorsFramesAreOpenedAsATerminal) {
    std::string error;
    const std::optional<Hello> hello = ParseHello("MX33SIM/1 OPEN KRV 33001 TERMINAL", error);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->terminal);
    EXPECT_EQ(EncodeHello(*hello), "MX33SIM/1 OPEN KRV 33001 TERMINAL");
    EXPECT_FALSE(ParseHello("MX33SIM/1 OPEN PICBOOT 33001 TERMINAL", error));
    EXPECT_EQ(error, "only KRV devices are opened as terminals");
    EXPECT_FALSE(ParseHello("MX33SIM/1 OPEN KRV 33001 SERIAL", error));
}

TEST(SimTcp, ThePortAnswersAsTheSocketDoesAndOnlyOnTheLoopback) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(true, true)) << sim.log();
    ASSERT_GT(sim.tcpPort(), 0) << sim.log();
    EXPECT_NE(sim.log().find("and 127.0.0.1:" + std::to_string(sim.tcpPort()) + ","),
              std::string::npos);

    TcpLink list(sim.tcpPort());
    ASSERT_TRUE(list.connected());
    ASSERT_TRUE(list.send(EncodeHello({HelloKind::List, {}, 0, {}})));
    EXPECT_EQ(list.receive(), "OK 33001 32907 19005");
    EXPECT_TRUE(list.closed());

    // A frame split over two writes is one frame; its reply comes back on the connection.
    TcpLink device(sim.tcpPort());
    ASSERT_TRUE(device.send(EncodeHello({HelloKind::Open, Protocol::Krv, kCurrentMx33Id, {}})));
    EXPECT_EQ(device.receive(), "OK");
    const std::string framed = FramePacket(Bytes(kFrame));
    ASSERT_TRUE(device.sendRaw(framed.substr(0, 6)));
    ASSERT_TRUE(device.sendRaw(framed.substr(6)));
    const std::optional<std::string> reply = device.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>((*reply)[0]), 0xFE);

    // A control answer far longer than a part arrives whole, as over the socket.
    TcpLink control(sim.tcpPort());
    ASSERT_TRUE(control.send(EncodeHello({HelloKind::Control, {}, 0, {"dump", "33001"}})));
    std::string answer;
    for (std::optional<std::string> packet; (packet = control.receive());) {
        if (const auto total = ParseAnswerEnd(*packet)) {
            EXPECT_EQ(*total, answer.size());
            break;
        }
        answer += *packet;
    }
    const ProgramRun dump = sim.ctl({"dump", "33001"});
    EXPECT_EQ(answer, "OK\n" + dump.out);

    // A length that is no packet's ends that connection only.
    TcpLink garbage(sim.tcpPort());
    ASSERT_TRUE(garbage.sendRaw(std::string("\xFF\xFF\xFF\xFF", 4)));
    EXPECT_TRUE(garbage.closed());
    EXPECT_NE(sim.log().find("not a packet length; connection dropped"), std::string::npos);
    TcpLink again(sim.tcpPort());
    ASSERT_TRUE(again.send(EncodeHello({HelloKind::List, {}, 0, {}})));
    EXPECT_EQ(again.receive(), "OK 33001 32907 19005");
}

TEST(SimTcp, ATerminalCarriesADevicesFramesRawAndEndsWithItsLastOpener) {
    SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.log();
    Hello hello{HelloKind::Open, Protocol::Krv, kCurrentMx33Id, {}};
    hello.terminal = true;
    // Opened as the program opens a device: a writing handle, then a reading one.
    std::vector<int> terminals;
    for (int i = 0; i < 2; ++i) {
        const Greeting greeting = Greet(sim.socketPath(), EncodeHello(hello), 500);
        ASSERT_GE(greeting.fd, 0) << greeting.error;
        ASSERT_EQ(greeting.answer.rfind("OK /dev/pts/", 0), 0u) << greeting.answer;
        const int terminal = ::open(greeting.answer.substr(3).c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ::close(greeting.fd);  // the terminal is now the opener's alone
        terminals.push_back(terminal);
    }
    ASSERT_EQ(::write(terminals[0], kFrame.data(), kFrame.size()), 16);
    ASSERT_TRUE(Readable(terminals[1], 1000));
    uint8_t reply[16];
    ASSERT_EQ(::read(terminals[1], reply, sizeof reply), 4);
    EXPECT_EQ(reply[0], 0xFE);
    EXPECT_TRUE(ReplyIsIntact(ByteArray(reply, reply + 4)));
    EXPECT_FALSE(Readable(terminals[0], 50));  // nothing came back to the writer

    // Bytes that are no frame end the terminal: its opener sees it hung up.
    ::close(terminals[1]);
    const uint8_t odd[5] = {0xFE, 1, 2, 3, 4};
    ASSERT_EQ(::write(terminals[0], odd, sizeof odd), 5);
    ASSERT_TRUE(Readable(terminals[0], 1000));
    EXPECT_LE(::read(terminals[0], reply, sizeof reply), 0);
    ::close(terminals[0]);
    EXPECT_NE(sim.log().find("5 bytes are no frames (FE 01 02 03 04); terminal closed"),
              std::string::npos)
        << sim.log();

    // An unplugged actuator has no terminal.
    ASSERT_EQ(sim.ctl({"unplug", "33001"}).status, 0);
    const Greeting refused = Greet(sim.socketPath(), EncodeHello(hello), 500);
    ASSERT_GE(refused.fd, 0);
    EXPECT_EQ(refused.answer, "ERR device 33001 is unplugged");
    ::close(refused.fd);
}
