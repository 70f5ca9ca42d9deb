// mx33sim: the simulated bench of e-Torq actuators, and its control commands.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/Client.h"
#include "sim/Control.h"
#include "sim/Server.h"
#include "sim/Wire.h"

namespace {

using namespace mx::sim;

constexpr int kControlTimeoutMs = 3000;

void PrintHelp() {
    std::printf(
        "usage: mx33sim serve [--state FILE] [--socket PATH] [--tcp PORT] [--verbose]\n"
        "       mx33sim ctl [--socket PATH] COMMAND [ARGS]\n"
        "       mx33sim --help\n"
        "\n"
        "serve   runs the simulated bench until SIGINT or SIGTERM. Default bench (created when\n"
        "        FILE does not exist): 33001 MX33 firmware 2.70, 32907 MX33 firmware 2.65\n"
        "        (legacy 12-byte identity only), 19005 e-Rec 33 (product 19, identity only).\n"
        "        Changes are saved to FILE once the bench has been quiet for 0.2 s, at least\n"
        "        every 0.9 s while it stays busy, before each ctl command is answered, and on\n"
        "        SIGINT or SIGTERM; always whole (temporary file, fsync, rename), so a crash or\n"
        "        SIGKILL loses at most the last second of changes and never leaves FILE broken.\n"
        "        A broken FILE, or one cut short, is kept as FILE.broken (.1, .2, ...) and the\n"
        "        default bench takes its place.\n"
        "        --tcp PORT also serves on 127.0.0.1:PORT (0: a free port, logged), for our\n"
        "        Windows libraries (KRVINTFC.dll, PICBOOT_M.dll) run under wine.\n"
        "        --verbose logs every frame and reply.\n"
        "        The motor turns one turn (5460 counts) a second: by hand (0x04) only in\n"
        "        calibration mode, by the override (0xFC) between 0 and the high point.\n"
        "        0x05 sets the high point to the high-point tops x 12; 0x02/0x03 record the\n"
        "        present position as the high/low point. A bad CRC bumps CPU counter 1.\n"
        "ctl     sends one command to the running simulator:\n"
        "%s"
        "\n"
        "Device block (dump, and each device of the state file):\n"
        "  device ID\n"
        "  kind current|legacy|other\n"
        "  plugged yes|no\n"
        "  identity MAJOR PRODUCT MINOR DIGIT\n"
        "  int 000: XX XX ... (16 lines, internal 000-255, 16 hex bytes a line)\n"
        "  ext 512: XX XX ... (16 lines, external 512-767)\n"
        "  chip WORD          (PIC18 chip ID word; the lines below it are optional)\n"
        "  flash 0xAAAAAA: XX ... (program memory, only lines that are not all FF)\n"
        "  config 0x300000: XX ... (the 16 configuration bytes)\n"
        "  eeprom 0xAAA: XX ... (data EEPROM, only lines that are not all FF; 0x0FF run mode)\n"
        "  requested MAJOR MINOR (firmware version of the last accepted bootload request)\n"
        "  end\n"
        "The state file starts with the line \"mx33sim-state 2\" and ends with the line\n"
        "\"end of bench\" (a file of version 1 needs no last line); '#' starts a comment line.\n"
        "Device ids, memory addresses and firmware numbers are decimal (chip addresses hex); "
        "bytes\n"
        "are hex. Without chip lines a device gets the chip as it left the factory.\n"
        "\n"
        "Socket: SOCK_SEQPACKET, one frame or reply a packet, after a text hello\n"
        "(\"MX33SIM/1 OPEN KRV ID\", \"MX33SIM/1 LIST\", \"MX33SIM/1 CTL ...\"; a control answer\n"
        "comes in parts of at most 32 KiB, then \"MX33SIM/1 END LENGTH\"); a reply goes to\n"
        "the connection to the same device opened last, else back to the writer. Bootloader\n"
        "packets (\"MX33SIM/1 OPEN PICBOOT ID\", libPICBOOT_M.so) are answered on their own\n"
        "connection.\n"
        "On TCP each packet goes with its length first (4 bytes, least significant first).\n"
        "\"MX33SIM/1 OPEN KRV ID TERMINAL\" answers \"OK PATH\": the device's frames then go over\n"
        "the terminal PATH, raw, one write a frame, until its last opener closes it.\n"
        "\n"
        "Environment: MX33SIM_SOCKET (socket path; default mx33sim.sock in $XDG_RUNTIME_DIR,\n"
        "else the temp folder), MX33SIM_STATE (state file; default\n"
        "$XDG_STATE_HOME/mx33sim/bench.txt, else ~/.local/state/mx33sim/bench.txt),\n"
        "MX33SIM_TIMEOUT_MS (read time-out of libKRVINTFC.so handles, default 200).\n",
        kControlUsage);
}

std::string DefaultStatePath() {
    namespace fs = std::filesystem;
    if (const char* chosen = std::getenv("MX33SIM_STATE"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    fs::path folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        folder = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = fs::path(home) / ".local" / "state";
    } else {
        folder = fs::temp_directory_path();
    }
    folder /= "mx33sim";
    std::error_code error;
    fs::create_directories(folder, error);
    return (folder / "bench.txt").string();
}

std::optional<int> PortNumber(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "mx33sim: %s\nTry 'mx33sim --help'.\n", problem.c_str());
    return 2;
}

int RunServe(const std::vector<std::string>& args) {
    ServerOptions options{DefaultSocketPath(), "", false, -1};
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--state" && hasValue) {
            options.statePath = args[++i];
        } else if (args[i] == "--socket" && hasValue) {
            options.socketPath = args[++i];
        } else if (args[i] == "--tcp" && hasValue) {
            const std::optional<int> port = PortNumber(args[++i]);
            if (!port) {
                return Usage("serve: --tcp takes a port number from 0 to 65535");
            }
            options.tcpPort = *port;
        } else if (args[i] == "--verbose") {
            options.verbose = true;
        } else {
            return Usage("serve: unexpected argument \"" + args[i] + "\"");
        }
    }
    if (options.statePath.empty()) {
        options.statePath = DefaultStatePath();
    }
    return Serve(options);
}

int RunControlCommand(std::vector<std::string> args) {
    std::string socketPath = DefaultSocketPath();
    if (args.size() >= 2 && args[0] == "--socket") {
        socketPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        return Usage("ctl: no command given");
    }
    const ControlAnswer control =
        AskControl(socketPath, EncodeHello({HelloKind::Control, {}, 0, args}), kControlTimeoutMs);
    if (!control.reached) {
        std::fprintf(stderr, "mx33sim ctl: no simulator: %s\n", control.error.c_str());
        return 3;
    }
    if (!control.error.empty()) {
        std::fprintf(stderr, "mx33sim ctl: incomplete answer: %s\n", control.error.c_str());
        return 3;
    }
    if (control.answer.rfind("OK\n", 0) == 0) {
        std::fwrite(control.answer.data() + 3, 1, control.answer.size() - 3, stdout);
        return 0;
    }
    const std::string reason =
        control.answer.rfind("ERR ", 0) == 0 ? control.answer.substr(4) : control.answer;
    std::fprintf(stderr, "mx33sim ctl: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage("no command given");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "serve") {
        return RunServe(rest);
    }
    if (args[0] == "ctl") {
        return RunControlCommand(rest);
    }
    return Usage("unknown command \"" + args[0] + "\"");
}
