#include "tests/support/PostgresServer.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace mx::test {

namespace {

// The account a server started by root runs as.
const passwd* ServerAccount() {
    if (::geteuid() != 0) {
        return nullptr;
    }
    const passwd* account = ::getpwnam("postgres");
    return account != nullptr ? account : ::getpwnam("nobody");
}

}  // namespace

PostgresServer::PostgresServer() : data_(folder_.file("data")) {
    if (const passwd* account = ServerAccount();
        account != nullptr &&
        ::chown(folder_.path().c_str(), account->pw_uid, account->pw_gid) != 0) {
        return;
    }
    ready_ = run("initdb", {"-D", data_, "-U", "etorq", "-A", "trust", "--no-sync",
                            "--no-instructions", "-E", "UTF8", "--locale=C"});
    if (ready_) {
        // No TCP port; fsync off, since a test's cluster need not survive a crash.
        std::ofstream(data_ + "/postgresql.conf", std::ios::app)
            << "listen_addresses = ''\nunix_socket_directories = '" << folder_.path().string()
            << "'\nfsync = off\nsynchronous_commit = off\n";
    }
}

PostgresServer::~PostgresServer() {
    stop();
}

bool PostgresServer::start() {
    if (server_ > 0) {
        return true;
    }
    // The server is this program's child, not a daemon: it ends with the test, however the test
    // ends.
    server_ = launch("postgres", {"-D", data_}, folder_.file("server.log"), true);
    for (int waited = 0; server_ > 0 && waited < 10000; waited += 20) {
        if (PQping(connection().c_str()) == PQPING_OK) {
            return true;
        }
        int status = 0;
        if (::waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

bool PostgresServer::stop() {
    if (server_ <= 0) {
        return false;
    }
    // A fast shutdown: the connections are ended, the server stops at once.
    ::kill(server_, SIGINT);
    int status = 0;
    while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
    }
    server_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PostgresServer::connection(const std::string& schema) const {
    std::string text = "host=" + folder_.path().string() + " dbname=postgres user=etorq";
    return schema.empty() ? text : text + " options='-c search_path=" + schema + "'";
}

std::string PostgresServer::serviceSection(const std::string& name,
                                           const std::string& schema) const {
    // A service file's values are not quoted: each runs to the end of its line.
    return "[" + name + "]\nhost=" + folder_.path().string() +
           "\ndbname=postgres\nuser=etorq\noptions=-c search_path=" + schema + "\n";
}

std::string PostgresServer::log() const {
    return ReadBytes(folder_.file("tools.log")) + ReadBytes(folder_.file("server.log"));
}

bool PostgresServer::run(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t pid = launch(program, arguments, folder_.file("tools.log"), false);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t PostgresServer::launch(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& logPath, bool endsWithThisProgram) {
    const std::string path = std::string(PG_BIN_DIR) + "/" + program;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const passwd* account = ServerAccount();
    const uid_t uid = account != nullptr ? account->pw_uid : 0;
    const gid_t gid = account != nullptr ? account->pw_gid : 0;
    const pid_t parent = ::getpid();
    // The child calls only what is safe between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        ::dup2(log, 1);
        ::dup2(log, 2);
        if (account != nullptr &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
            ::_exit(126);
        }
        // Asked for after the change of user, which clears it; the parent may be gone already.
        if (endsWithThisProgram &&
            (::prctl(PR_SET_PDEATHSIG, SIGINT) != 0 || ::getppid() != parent)) {
            ::_exit(126);
        }
        if (::chdir(folder_.path().c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace mx::test
