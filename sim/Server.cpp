#include "sim/Server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/Frame.h"
#include "sim/Bench.h"
#include "sim/Client.h"
#include "sim/Control.h"
#include "sim/Routing.h"
#include "sim/StateFile.h"
#include "sim/StateWriter.h"
#include "sim/Wire.h"

namespace mx::sim {

namespace {

constexpr size_t kMaxPacket = 4096;
// The state file is written once the bench has been quiet this long, and no later than
// kBusySaveMs after the first change not written yet, so that a crash loses at most the last
// second of changes.
constexpr int64_t kQuietSaveMs = 200;
constexpr int64_t kBusySaveMs = 900;

void Log(const std::string& line) {
    std::fprintf(stderr, "mx33sim: %s\n", line.c_str());
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The listening socket on `path`, or -1. A socket file left by a simulator that did not stop
// cleanly is replaced; a live simulator or any other kind of file is left alone.
int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        Log("socket path \"" + path + "\" is empty or too long");
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            Log(path + " exists and is not a socket; not touching it");
            return -1;
        }
        const Greeting other = Greet(path, EncodeHello({HelloKind::List, {}, 0, {}}), 500);
        if (other.fd >= 0) {
            ::close(other.fd);
            Log("another mx33sim is already listening on " + path);
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Log(Errno("cannot listen on " + path));
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    if (::listen(fd, 64) != 0) {
        Log(Errno("cannot listen on " + path));
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

// The listening TCP socket on 127.0.0.1:`port` (0: a free port, put into `port`), or -1.
int ListenTcp(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof address;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Log(Errno("cannot listen on 127.0.0.1:" + std::to_string(port)));
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A terminal pair whose far end stands for a device's port: the near end (non-blocking) in
// `master`, a hold on the far end in `slave`, the far end's path returned; empty on failure.
std::string OpenTerminal(int& master, int& slave) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0 ||
        (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        Log(Errno("cannot open a terminal"));
        if (master >= 0) {
            ::close(master);
        }
        return "";
    }
    // Raw bytes both ways: no echo, no line editing, no translation of line ends.
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    return name;
}

// SIGINT and SIGTERM as a descriptor to poll; SIGPIPE ignored.
int SignalDescriptor() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
}

class Server {
  public:
    // Takes over `listener`, `tcpListener` (-1 for none) and `signals`.
    Server(const ServerOptions& options, std::vector<StoredDevice> devices, int listener,
           int tcpListener, int signals)
        : options_(options),
          bench_(std::move(devices), SteadyNowMs()),
          writer_(options.statePath, bench_.devices(), Log),
          listener_(listener),
          tcpListener_(tcpListener),
          signals_(signals) {}
    ~Server() { shutDown(); }

    int run();

  private:
    enum class Stage { Greeting, Device };
    // How a connection carries its packets: one a SOCK_SEQPACKET packet (the Unix socket), each
    // after its length on a TCP stream, or, on a device's terminal, one a write.
    enum class Transport { Packets, Stream, Terminal };
    struct Connection {
        int fd = -1;
        Transport transport = Transport::Packets;
        Stage stage = Stage::Greeting;
        Protocol protocol = Protocol::Krv;
        int32_t uid = 0;
        std::deque<std::string> outbox;  // packets not sent yet: a control answer, or what a
                                         // TCP socket did not take at once
        size_t frontSent = 0;            // bytes of the first packet's frame sent (TCP)
        bool closeWhenSent = false;      // dropped once the outbox is empty
        std::string received;            // TCP: the start of a packet not yet whole
        int terminalHold = -1;           // terminal: its far end, held until the opener has it
        int64_t opener = 0;              // terminal: the connection that asked for it
    };
    struct Scheduled {
        int64_t dueMs;
        int64_t recipient;
        ByteArray bytes;
    };

    void saveWhenDue();
    void saveNow();
    bool stopRequested();
    void accept(int listener, Transport transport);
    void receive(int64_t id);
    void receiveStream(int64_t id);
    void receiveTerminal(int64_t id);
    void handle(int64_t id, const std::string& packet);
    void greet(int64_t id, Connection& connection, const std::string& packet);
    void open(int64_t id, Connection& connection, const Hello& hello);
    void openTerminal(int64_t id, const Hello& hello);
    void frame(int64_t id, Connection& connection, const uint8_t* data, size_t length);
    void deliver(int64_t recipient, const ByteArray& bytes);
    void deliverDue();
    int pollTimeoutMs() const;
    bool post(int64_t id, const std::string& packet);
    void answer(int64_t id, const std::string& text);
    void answerAndClose(int64_t id, const std::string& text);
    void answerInParts(int64_t id, Connection& connection, const std::string& text);
    void sendOutbox(int64_t id);
    void drop(int64_t id);
    void shutDown();

    ServerOptions options_;
    Bench bench_;
    StateWriter writer_;
    Routing routing_;
    int listener_;
    int tcpListener_;
    int signals_;
    int64_t nextId_ = 1;
    std::map<int64_t, Connection> connections_;
    std::vector<Scheduled> scheduled_;
};

void Server::saveWhenDue() {
    if (bench_.hasChanges() && SteadyNowMs() >= bench_.changesDueMs(kQuietSaveMs, kBusySaveMs)) {
        writer_.write(bench_.devices(), bench_.takeChanges());
    }
}

// For whoever looks at the file next: a control command's user, or the next start.
void Server::saveNow() {
    writer_.write(bench_.devices(), bench_.takeChanges());
    writer_.wait();
}

int Server::run() {
    constexpr size_t kListeners = 3;
    for (;;) {
        // A negative descriptor (no TCP listener) is left out by poll.
        std::vector<pollfd> entries = {
            {signals_, POLLIN, 0}, {listener_, POLLIN, 0}, {tcpListener_, POLLIN, 0}};
        std::vector<int64_t> ids;
        for (const auto& [id, connection] : connections_) {
            // A control answer on the Unix socket is only sent; a TCP connection may be sending
            // and receiving at once.
            short events = POLLIN;
            if (!connection.outbox.empty()) {
                events = connection.transport == Transport::Stream ? POLLIN | POLLOUT : POLLOUT;
            }
            entries.push_back({connection.fd, events, 0});
            ids.push_back(id);
        }
        if (::poll(entries.data(), entries.size(), pollTimeoutMs()) < 0 && errno != EINTR) {
            Log(Errno("poll failed"));
            return 1;
        }
        deliverDue();
        saveWhenDue();
        if (entries[0].revents != 0 && stopRequested()) {
            return 0;
        }
        // Hang-ups before new connections, so that a closed handle never takes a reply.
        for (size_t i = kListeners; i < entries.size(); ++i) {
            const pollfd& entry = entries[i];
            const int64_t id = ids[i - kListeners];
            if (entry.events == POLLOUT && entry.revents != 0) {
                sendOutbox(id);
                continue;
            }
            if ((entry.revents & POLLOUT) != 0) {
                sendOutbox(id);
            }
            if ((entry.revents & ~POLLOUT) != 0) {
                receive(id);
            }
        }
        if (entries[1].revents & POLLIN) {
            accept(listener_, Transport::Packets);
        }
        if (entries[2].revents & POLLIN) {
            accept(tcpListener_, Transport::Stream);
        }
    }
}

bool Server::stopRequested() {
    signalfd_siginfo info{};
    return ::read(signals_, &info, sizeof info) == sizeof info;
}

void Server::accept(int listener, Transport transport) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Log(Errno("cannot accept a connection"));
            }
            return;
        }
        if (transport == Transport::Stream) {
            // A frame goes out at once rather than waiting to fill a segment.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        }
        Connection connection;
        connection.fd = fd;
        connection.transport = transport;
        connections_[nextId_++] = std::move(connection);
    }
}

void Server::receive(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
    if (connection.transport == Transport::Stream) {
        receiveStream(id);
        return;
    }
    if (connection.transport == Transport::Terminal) {
        receiveTerminal(id);
        return;
    }
    uint8_t packet[kMaxPacket];
    const ssize_t length = ::recv(connection.fd, packet, sizeof packet, MSG_TRUNC);
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (length <= 0) {
        drop(id);  // closed by the other side
        return;
    }
    if (static_cast<size_t>(length) > sizeof packet) {
        Log("connection " + std::to_string(id) + ": " + std::to_string(length) +
            "-byte packet is not a frame; connection dropped");
        drop(id);
        return;
    }
    handle(id, std::string(reinterpret_cast<char*>(packet), static_cast<size_t>(length)));
}

void Server::receiveStream(int64_t id) {
    Connection& connection = connections_.at(id);
    char bytes[kMaxPacket];
    const ssize_t length = ::recv(connection.fd, bytes, sizeof bytes, 0);
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (length <= 0) {
        drop(id);  // closed by the other side
        return;
    }
    connection.received.append(bytes, static_cast<size_t>(length));
    for (;;) {
        const auto found = connections_.find(id);
        if (found == connections_.end()) {
            return;  // a packet ended the connection
        }
        bool garbage = false;
        const std::optional<std::string> packet = TakeFramedPacket(found->second.received, garbage);
        if (garbage) {
            Log("connection " + std::to_string(id) + ": not a packet length; connection dropped");
            drop(id);
            return;
        }
        if (!packet) {
            return;
        }
        handle(id, *packet);
    }
}

// What one read brings from a device's terminal is one frame, or several whole ones.
void Server::receiveTerminal(int64_t id) {
    Connection& connection = connections_.at(id);
    uint8_t bytes[kMaxPacket];
    const ssize_t length = ::read(connection.fd, bytes, sizeof bytes);
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (length <= 0) {
        drop(id);  // every opener of the terminal closed it
        return;
    }
    const auto size = static_cast<size_t>(length);
    if (FitsProtocol(Protocol::Krv, size)) {
        frame(id, connection, bytes, size);
        return;
    }
    if (size % mx::kFrameLength != 0) {
        Log("terminal " + std::to_string(id) + " of " + std::to_string(connection.uid) + ": " +
            std::to_string(size) + " bytes are no frames (" + HexText(bytes, size) +
            "); terminal closed");
        drop(id);
        return;
    }
    for (size_t at = 0; at < size && connections_.count(id) != 0; at += mx::kFrameLength) {
        frame(id, connections_.at(id), bytes + at, mx::kFrameLength);
    }
}

void Server::handle(int64_t id, const std::string& packet) {
    Connection& connection = connections_.at(id);
    if (connection.stage == Stage::Greeting) {
        greet(id, connection, packet);
    } else {
        frame(id, connection, reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
    }
}

void Server::greet(int64_t id, Connection& connection, const std::string& packet) {
    std::string error;
    const std::optional<Hello> hello = ParseHello(packet, error);
    if (!hello) {
        Log("connection " + std::to_string(id) + ": " + error + "; connection dropped");
        answerAndClose(id, "ERR " + error);
        return;
    }
    switch (hello->kind) {
        case HelloKind::List: {
            std::string text = "OK";
            for (const int32_t uid : bench_.pluggedIds()) {
                text += " " + std::to_string(uid);
            }
            answerAndClose(id, text);
            return;
        }
        case HelloKind::Control: {
            const ControlReply reply = RunControl(bench_, hello->words, SteadyNowMs());
            saveNow();
            std::string command;
            for (const std::string& word : hello->words) {
                command += (command.empty() ? "" : " ") + word;
            }
            Log("ctl " + command + ": " + (reply.ok ? "done" : reply.text));
            answerInParts(id, connection, reply.ok ? "OK\n" + reply.text : "ERR " + reply.text);
            return;
        }
        case HelloKind::Open:
            open(id, connection, *hello);
            return;
    }
}

void Server::open(int64_t id, Connection& connection, const Hello& hello) {
    const Device* device = bench_.find(hello.uid);
    if (device == nullptr || !device->plugged) {
        answerAndClose(id, "ERR device " + std::to_string(hello.uid) +
                               (device == nullptr ? " does not exist" : " is unplugged"));
        return;
    }
    if (hello.terminal) {
        openTerminal(id, hello);
        return;
    }
    connection.stage = Stage::Device;
    connection.protocol = hello.protocol;
    connection.uid = hello.uid;
    if (hello.protocol == Protocol::Krv) {
        routing_.add(id, hello.uid);
    }
    answer(id, "OK");
}

// The device's frames go over a terminal, a connection of its own; the opener's connection
// stays until it has opened the terminal's far end and closes.
void Server::openTerminal(int64_t id, const Hello& hello) {
    int master = -1;
    int hold = -1;
    const std::string path = OpenTerminal(master, hold);
    if (path.empty()) {
        answerAndClose(id, "ERR no terminal for device " + std::to_string(hello.uid));
        return;
    }
    Connection terminal;
    terminal.fd = master;
    terminal.transport = Transport::Terminal;
    terminal.stage = Stage::Device;
    terminal.protocol = Protocol::Krv;
    terminal.uid = hello.uid;
    terminal.terminalHold = hold;
    terminal.opener = id;
    const int64_t terminalId = nextId_++;
    connections_[terminalId] = std::move(terminal);
    routing_.add(terminalId, hello.uid);
    answer(id, "OK " + path);
}

void Server::frame(int64_t id, Connection& connection, const uint8_t* data, size_t length) {
    if (!FitsProtocol(connection.protocol, length)) {
        Log("connection " + std::to_string(id) + " to " + std::to_string(connection.uid) + ": " +
            std::to_string(length) + "-byte packet is not a frame (" + HexText(data, length) +
            "); connection dropped");
        drop(id);
        return;
    }
    const int64_t now = SteadyNowMs();
    std::optional<Delivery> delivery =
        bench_.exchange(connection.protocol, connection.uid, data, length, now);
    if (options_.verbose) {
        Log(std::to_string(connection.uid) + " <- " + HexText(data, length) + "  -> " +
            (delivery ? HexText(delivery->bytes.data(), delivery->bytes.size()) : "(nothing)"));
    }
    if (!delivery) {
        return;
    }
    const int64_t recipient = connection.protocol == Protocol::Krv ? routing_.recipient(id) : id;
    if (delivery->delayMs > 0) {
        scheduled_.push_back({now + delivery->delayMs, recipient, std::move(delivery->bytes)});
    } else {
        deliver(recipient, delivery->bytes);
    }
}

void Server::deliver(int64_t recipient, const ByteArray& bytes) {
    if (connections_.count(recipient) == 0) {
        return;  // the reading handle was closed before the reply came
    }
    if (!post(recipient, std::string(bytes.begin(), bytes.end()))) {
        Log(Errno("connection " + std::to_string(recipient) + ": reply lost"));
    }
}

void Server::deliverDue() {
    const int64_t now = SteadyNowMs();
    std::vector<Scheduled> due;
    std::erase_if(scheduled_, [&](Scheduled& item) {
        if (item.dueMs > now) {
            return false;
        }
        due.push_back(std::move(item));
        return true;
    });
    for (const Scheduled& item : due) {
        deliver(item.recipient, item.bytes);
    }
}

int Server::pollTimeoutMs() const {
    if (scheduled_.empty() && !bench_.hasChanges()) {
        return -1;
    }
    int64_t first = bench_.hasChanges() ? bench_.changesDueMs(kQuietSaveMs, kBusySaveMs)
                                        : scheduled_.front().dueMs;
    for (const Scheduled& item : scheduled_) {
        first = std::min(first, item.dueMs);
    }
    return static_cast<int>(std::clamp<int64_t>(first - SteadyNowMs(), 0, 60000));
}

// Sends a packet as the connection carries them; false when it is lost. On TCP what the socket
// does not take at once waits in the outbox.
bool Server::post(int64_t id, const std::string& packet) {
    Connection& connection = connections_.at(id);
    switch (connection.transport) {
        case Transport::Packets:
            return ::send(connection.fd, packet.data(), packet.size(),
                          MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
        case Transport::Terminal:
            return ::write(connection.fd, packet.data(), packet.size()) ==
                   static_cast<ssize_t>(packet.size());
        case Transport::Stream:
            connection.outbox.push_back(packet);
            sendOutbox(id);
            return true;
    }
    return false;
}

void Server::answer(int64_t id, const std::string& text) {
    if (!post(id, text)) {
        Log(Errno("connection " + std::to_string(id) + ": answer lost"));
    }
}

// The connection ends once the answer is out.
void Server::answerAndClose(int64_t id, const std::string& text) {
    answer(id, text);
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    found->second.closeWhenSent = true;
    if (found->second.outbox.empty()) {
        drop(id);
    }
}

// A control answer can be larger than the socket holds at once: its packets go out as the
// reader takes them, between the other connections' work, and the connection closes after the
// last one.
void Server::answerInParts(int64_t id, Connection& connection, const std::string& text) {
    for (std::string& packet : ControlAnswerPackets(text)) {
        connection.outbox.push_back(std::move(packet));
    }
    connection.closeWhenSent = true;
    sendOutbox(id);
}

void Server::sendOutbox(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
    while (!connection.outbox.empty()) {
        const bool stream = connection.transport == Transport::Stream;
        const std::string bytes =
            stream ? FramePacket(connection.outbox.front()) : connection.outbox.front();
        const size_t from = stream ? connection.frontSent : 0;
        const ssize_t sent = ::send(connection.fd, bytes.data() + from, bytes.size() - from,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;  // the rest when the reader has made room
            }
            Log(Errno("connection " + std::to_string(id) + ": answer lost"));
            drop(id);
            return;
        }
        connection.frontSent = from + static_cast<size_t>(sent);
        if (connection.frontSent < bytes.size()) {
            return;
        }
        connection.frontSent = 0;
        connection.outbox.pop_front();
    }
    if (connection.closeWhenSent) {
        drop(id);
    }
}

void Server::drop(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    const Connection closed = found->second;
    ::close(closed.fd);
    if (closed.terminalHold >= 0) {
        ::close(closed.terminalHold);
    }
    routing_.remove(id);
    connections_.erase(found);
    // The opener of a terminal has its far end by the time it closes: the terminal is then
    // held by its openers alone, and ends when they all close it.
    for (auto& [terminalId, connection] : connections_) {
        if (connection.opener == id && connection.terminalHold >= 0) {
            ::close(connection.terminalHold);
            connection.terminalHold = -1;
        }
    }
    if (closed.stage == Stage::Device && closed.protocol == Protocol::Picboot &&
        std::none_of(connections_.begin(), connections_.end(), [&](const auto& entry) {
            return entry.second.stage == Stage::Device &&
                   entry.second.protocol == Protocol::Picboot && entry.second.uid == closed.uid;
        })) {
        bench_.bootLinkClosed(closed.uid, SteadyNowMs());
    }
}

void Server::shutDown() {
    bench_.settle(SteadyNowMs());
    while (!connections_.empty()) {
        drop(connections_.begin()->first);
    }
    saveNow();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(options_.socketPath.c_str());
        listener_ = -1;
    }
    if (tcpListener_ >= 0) {
        ::close(tcpListener_);
        tcpListener_ = -1;
    }
    if (signals_ >= 0) {
        ::close(signals_);
        signals_ = -1;
    }
}

}  // namespace

int Serve(const ServerOptions& options) {
    const int listener = Listen(options.socketPath);
    if (listener < 0) {
        return 1;
    }
    int port = options.tcpPort;
    const int tcpListener = port >= 0 ? ListenTcp(port) : -1;
    const int signals = SignalDescriptor();
    const auto giveUp = [&] {
        ::close(listener);
        ::unlink(options.socketPath.c_str());
        for (const int fd : {tcpListener, signals}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return 1;
    };
    if (port >= 0 && tcpListener < 0) {
        return giveUp();
    }
    if (signals < 0) {
        Log(Errno("cannot watch for SIGINT and SIGTERM"));
        return giveUp();
    }
    LoadedBench loaded = LoadOrCreate(options.statePath);
    for (const std::string& note : loaded.notes) {
        Log(note);
    }
    if (!loaded.error.empty() && loaded.devices.empty()) {
        Log(loaded.error);
        return giveUp();
    }
    if (!loaded.error.empty()) {
        Log("cannot save the state: " + loaded.error + "; the bench is kept in memory");
    }
    Server server(options, std::move(loaded.devices), listener, tcpListener, signals);
    Log("listening on " + options.socketPath +
        (tcpListener >= 0 ? " and 127.0.0.1:" + std::to_string(port) : "") + ", state in " +
        options.statePath);
    const int status = server.run();
    Log("stopped");
    return status;
}

}  // namespace mx::sim
