#include "sim/Server.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    // Takes over `listener` and `signals`.
    Server(const ServerOptions& options, std::vector<StoredDevice> devices, int listener,
           int signals)
        : options_(options),
          bench_(std::move(devices), SteadyNowMs()),
          writer_(options.statePath, bench_.devices(), Log),
          listener_(listener),
          signals_(signals) {}
    ~Server() { shutDown(); }

    int run();

  private:
    enum class Stage { Greeting, Device };
    struct Connection {
        int fd = -1;
        Stage stage = Stage::Greeting;
        Protocol protocol = Protocol::Krv;
        int32_t uid = 0;
        std::deque<std::string> outbox;  // packets of a control answer not sent yet
    };
    struct Scheduled {
        int64_t dueMs;
        int64_t recipient;
        ByteArray bytes;
    };

    void saveWhenDue();
    void saveNow();
    bool stopRequested();
    void accept();
    void receive(int64_t id);
    void greet(int64_t id, Connection& connection, const std::string& packet);
    void open(int64_t id, Connection& connection, const Hello& hello);
    void frame(int64_t id, Connection& connection, const uint8_t* data, size_t length);
    void deliver(int64_t recipient, const ByteArray& bytes);
    void deliverDue();
    int pollTimeoutMs() const;
    void answer(int64_t id, int fd, const std::string& text);
    void answerInParts(int64_t id, Connection& connection, const std::string& text);
    void sendOutbox(int64_t id);
    void drop(int64_t id);
    void shutDown();

    ServerOptions options_;
    Bench bench_;
    StateWriter writer_;
    Routing routing_;
    int listener_;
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
    for (;;) {
        std::vector<pollfd> entries = {{signals_, POLLIN, 0}, {listener_, POLLIN, 0}};
        std::vector<int64_t> ids;
        for (const auto& [id, connection] : connections_) {
            entries.push_back({connection.fd,
                               static_cast<short>(connection.outbox.empty() ? POLLIN : POLLOUT),
                               0});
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
        for (size_t i = 2; i < entries.size(); ++i) {
            if (entries[i].events == POLLOUT && entries[i].revents != 0) {
                sendOutbox(ids[i - 2]);
            } else if (entries[i].revents != 0) {
                receive(ids[i - 2]);
            }
        }
        if (entries[1].revents & POLLIN) {
            accept();
        }
    }
}

bool Server::stopRequested() {
    signalfd_siginfo info{};
    return ::read(signals_, &info, sizeof info) == sizeof info;
}

void Server::accept() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Log(Errno("cannot accept a connection"));
            }
            return;
        }
        connections_[nextId_++] = Connection{fd, Stage::Greeting, Protocol::Krv, 0, {}};
    }
}

void Server::receive(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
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
    if (connection.stage == Stage::Greeting) {
        greet(id, connection, std::string(reinterpret_cast<char*>(packet), length));
    } else {
        frame(id, connection, packet, static_cast<size_t>(length));
    }
}

void Server::greet(int64_t id, Connection& connection, const std::string& packet) {
    std::string error;
    const std::optional<Hello> hello = ParseHello(packet, error);
    if (!hello) {
        Log("connection " + std::to_string(id) + ": " + error + "; connection dropped");
        answer(id, connection.fd, "ERR " + error);
        drop(id);
        return;
    }
    switch (hello->kind) {
        case HelloKind::List: {
            std::string text = "OK";
            for (const int32_t uid : bench_.pluggedIds()) {
                text += " " + std::to_string(uid);
            }
            answer(id, connection.fd, text);
            drop(id);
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
        answer(id, connection.fd,
               "ERR device " + std::to_string(hello.uid) +
                   (device == nullptr ? " does not exist" : " is unplugged"));
        drop(id);
        return;
    }
    connection.stage = Stage::Device;
    connection.protocol = hello.protocol;
    connection.uid = hello.uid;
    if (hello.protocol == Protocol::Krv) {
        routing_.add(id, hello.uid);
    }
    answer(id, connection.fd, "OK");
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
    const auto found = connections_.find(recipient);
    if (found == connections_.end()) {
        return;  // the reading handle was closed before the reply came
    }
    if (::send(found->second.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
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

void Server::answer(int64_t id, int fd, const std::string& text) {
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        Log(Errno("connection " + std::to_string(id) + ": answer lost"));
    }
}

// A control answer can be larger than the socket holds at once: its packets go out as the
// reader takes them, between the other connections' work, and the connection closes after the
// last one.
void Server::answerInParts(int64_t id, Connection& connection, const std::string& text) {
    for (std::string& packet : ControlAnswerPackets(text)) {
        connection.outbox.push_back(std::move(packet));
    }
    sendOutbox(id);
}

void Server::sendOutbox(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = found->second;
    while (!connection.outbox.empty()) {
        const std::string& packet = connection.outbox.front();
        if (::send(connection.fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;  // the rest when the reader has made room
            }
            Log(Errno("connection " + std::to_string(id) + ": control answer lost"));
            break;
        }
        connection.outbox.pop_front();
    }
    drop(id);
}

void Server::drop(int64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    const Connection closed = found->second;
    ::close(closed.fd);
    routing_.remove(id);
    connections_.erase(found);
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
    const int signals = SignalDescriptor();
    if (signals < 0) {
        Log(Errno("cannot watch for SIGINT and SIGTERM"));
        ::close(listener);
        ::unlink(options.socketPath.c_str());
        return 1;
    }
    LoadedBench loaded = LoadOrCreate(options.statePath);
    for (const std::string& note : loaded.notes) {
        Log(note);
    }
    if (!loaded.error.empty() && loaded.devices.empty()) {
        Log(loaded.error);
        ::close(listener);
        ::unlink(options.socketPath.c_str());
        return 1;
    }
    if (!loaded.error.empty()) {
        Log("cannot save the state: " + loaded.error + "; the bench is kept in memory");
    }
    Server server(options, std::move(loaded.devices), listener, signals);
    Log("listening on " + options.socketPath + ", state in " + options.statePath);
    const int status = server.run();
    Log("stopped");
    return status;
}

}  // namespace mx::sim
