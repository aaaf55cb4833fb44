// The headless client: the main job. It loads the controller library as the
// client program does and walks the road of one login against the loopback
// login server (started in-process on an ephemeral 127.0.0.1 port) or
// against another server: the bundled GUI scripts log in, create an actor
// when the account has none and enter the game, while a readable transcript
// shows the forms, the events, the requests and answers, the queue and the
// map loading, up to the game form. Then it releases the library.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "IFormManager.h"
#include "LoginServer.h"
#include "host/app/Road.h"
#include "host/app/WatchedConnection.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

#ifndef CTRL_LIBRARY_PATH
#define CTRL_LIBRARY_PATH "libcontroller.so"
#endif
#ifndef CTRL_CLIENT_DIR
#define CTRL_CLIENT_DIR "client"
#endif

namespace {
// The environment variable that may hold the password for --server and --server-only.
constexpr const char* kPasswordVariable = "HEADLESS_PASSWORD";
constexpr const char* kDemoAccount = "demo";
constexpr uint32_t kDemoQueue = 3;
constexpr uint32_t kQueueIntervalMs = 200;

struct Options {
    std::string client = CTRL_CLIENT_DIR;
    std::string scripts;  // default: the scripts folder beside the client folder
    std::string library = CTRL_LIBRARY_PATH;
    long frames = 100000;
    bool inPlace = false;
    bool verbose = false;
    bool serverOnly = false;
    std::string serverHost;  // empty: the loopback server in-process
    uint16_t serverPort = 0;
    std::string account;
};

void usage() {
    std::fprintf(stderr,
                 "usage: headless_host [--verbose] [--frames N] [--client DIR] [--in-place] [--scripts DIR]\n"
                 "                     [--library PATH] [--server HOST:PORT --account NAME] [--server-only]\n"
                 "  With no arguments: the loopback login server in-process, its demo account, the whole road.\n"
                 "  --server HOST:PORT --account NAME: another server (IPv4 address); the password comes from\n"
                 "      the environment variable %s or is asked on the terminal, never from the command line.\n"
                 "  --server-only: only the loopback server, with the account %s and the password as above.\n",
                 kPasswordVariable, kDemoAccount);
}

bool parseServer(const std::string& text, Options& o) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string host = text.substr(0, colon);
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    const std::string port = text.substr(colon + 1);
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != 0 || p < 1 || p > 65535) return false;
    o.serverHost = host;
    o.serverPort = static_cast<uint16_t>(p);
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--client") {
            if (!value(o.client)) return false;
        } else if (arg == "--scripts") {
            if (!value(o.scripts)) return false;
        } else if (arg == "--in-place") {
            o.inPlace = true;
        } else if (arg == "--library") {
            if (!value(o.library)) return false;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || n < 1 || n > 1000000) return false;
            o.frames = n;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--server-only") {
            o.serverOnly = true;
        } else if (arg == "--server") {
            if (!value(v) || !parseServer(v, o)) return false;
        } else if (arg == "--account") {
            if (!value(o.account) || o.account.empty() || o.account.size() > 31) return false;
        } else {
            return false;
        }
    }
    if (!o.serverHost.empty() && o.account.empty()) return false;
    if (o.serverHost.empty() && !o.account.empty()) return false;
    if (o.serverOnly && !o.serverHost.empty()) return false;
    if (o.scripts.empty()) o.scripts = (std::filesystem::path(o.client).parent_path() / "scripts").string();
    return true;
}

void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

// A password made for this run only: 20 characters from the system's random source.
std::string randomPassword() {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string out;
    for (int i = 0; i < 20; ++i) out.push_back(kAlphabet[pick(source)]);
    return out;
}

// From the environment, else asked on the terminal without echo; empty when neither gives one.
std::string askPassword(const std::string& account) {
    if (const char* fromEnv = std::getenv(kPasswordVariable)) {
        if (*fromEnv) return fromEnv;
    }
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return {};
    std::fprintf(tty, "password for %s: ", account.c_str());
    std::fflush(tty);
    termios saved{};
    const int fd = fileno(tty);
    const bool haveTerminal = tcgetattr(fd, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string out;
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) out.push_back(static_cast<char>(c));
    if (haveTerminal) tcsetattr(fd, TCSAFLUSH, &saved);
    std::fprintf(tty, "\n");
    std::fclose(tty);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return out;
}

// Points the Network section's ip and port at the server, keeping every other line.
bool pointConfigAt(const std::filesystem::path& file, const std::string& ip, uint16_t port) {
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    std::vector<std::string> out;
    bool inNetwork = false, sawNetwork = false, wroteIp = false, wrotePort = false;
    auto finishNetwork = [&] {
        if (!inNetwork) return;
        if (!wroteIp) out.push_back("ip=" + ip);
        if (!wrotePort) out.push_back("port=" + std::to_string(port));
        wroteIp = wrotePort = true;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            // Keys missing from the section go before the next one (blank lines stay where they were).
            while (inNetwork && !out.empty() && out.back().empty() && (!wroteIp || !wrotePort)) out.pop_back();
            finishNetwork();
            inNetwork = line.rfind("[Network]", 0) == 0;
            sawNetwork = sawNetwork || inNetwork;
            out.push_back(line);
            continue;
        }
        if (inNetwork && line.rfind("ip=", 0) == 0) {
            out.push_back("ip=" + ip);
            wroteIp = true;
        } else if (inNetwork && line.rfind("port=", 0) == 0) {
            out.push_back("port=" + std::to_string(port));
            wrotePort = true;
        } else {
            out.push_back(line);
        }
    }
    finishNetwork();
    if (!sawNetwork) {
        out.push_back("[Network]");
        out.push_back("ip=" + ip);
        out.push_back("port=" + std::to_string(port));
    }
    std::ofstream write(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : out) write << line << "\n";
    return static_cast<bool>(write);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool gVerbose = false;
void echo(const standin::TraceLine& line) {
    if (!gVerbose && line.level != 8) return;
    std::string text = standin::gbkToUtf8(line.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::printf("  trace [%u] %s:%u %s\n", line.level, standin::gbkToUtf8(line.source).c_str(), line.line,
                text.c_str());
    std::fflush(stdout);
}

// The server's transcript lines come from its own thread; they are printed on
// the host's thread between frames.
class ServerLines {
public:
    void push(const std::string& line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(line);
    }
    void flush() {
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mu_);
            lines.swap(lines_);
        }
        for (const std::string& l : lines) say("   server: " + l);
    }

private:
    std::mutex mu_;
    std::deque<std::string> lines_;
};

// The stand-in host whose one server connection is real TCP, seen through the transcript.
class MainHost : public standin::StandInHost {
public:
    explicit MainHost(const std::string& clientRoot) : StandInHost(clientRoot) {
        useRealNetwork();
        watched_.emplace(*StandInHost::getNetConnection(), [](const std::string& line) { say("   " + line); });
    }
    INetConnection* getNetConnection() override { return &*watched_; }

private:
    std::optional<headless::WatchedConnection> watched_;
};

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

int serverOnly(const Options& options) {
    std::string password = askPassword(kDemoAccount);
    if (password.empty()) {
        std::fprintf(stderr, "headless_host: no password (set %s or answer the prompt)\n", kPasswordVariable);
        return 2;
    }
    loopback::LoginServerOptions o;
    o.queueIntervalMs = kQueueIntervalMs;
    loopback::LoginServer server(o);
    if (!server.running()) {
        std::fprintf(stderr, "headless_host: the loopback server did not start: %s\n", server.lastError().c_str());
        wipe(password);
        return 1;
    }
    loopback::AccountOptions account;
    account.queueSteps = kDemoQueue;
    const bool added = server.addAccount(kDemoAccount, password, account);
    wipe(password);
    if (!added) {
        std::fprintf(stderr, "headless_host: the demo account could not be added\n");
        return 1;
    }
    ServerLines lines;
    server.setTranscriptSink([&lines](const std::string& l) { lines.push(l); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    say("loopback login server listening on 127.0.0.1:" + std::to_string(server.port()) + ", account " + kDemoAccount +
        " (stop with Ctrl-C)");
    while (!gStop) {
        ::usleep(50000);
        lines.flush();
    }
    server.setTranscriptSink(nullptr);
    lines.flush();
    say("loopback login server stopped");
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    gVerbose = options.verbose;
    if (options.serverOnly) return serverOnly(options);

    // The account and its server: the loopback server with a demo account
    // whose password is made for this run, or the server named.
    std::string account = options.account;
    std::string password;
    std::optional<loopback::LoginServer> server;
    ServerLines serverLines;
    std::string ip = options.serverHost;
    uint16_t port = options.serverPort;
    if (ip.empty()) {
        loopback::LoginServerOptions o;
        o.queueIntervalMs = kQueueIntervalMs;
        server.emplace(o);
        if (!server->running()) {
            std::fprintf(stderr, "headless_host: the loopback server did not start: %s\n", server->lastError().c_str());
            return 1;
        }
        account = kDemoAccount;
        password = randomPassword();
        loopback::AccountOptions demo;
        demo.queueSteps = kDemoQueue;
        if (!server->addAccount(account, password, demo)) {
            std::fprintf(stderr, "headless_host: the demo account could not be added\n");
            wipe(password);
            return 1;
        }
        if (options.verbose) server->setTranscriptSink([&serverLines](const std::string& l) { serverLines.push(l); });
        ip = "127.0.0.1";
        port = server->port();
    } else {
        password = askPassword(account);
        if (password.empty()) {
            std::fprintf(stderr, "headless_host: no password (set %s or answer the prompt)\n", kPasswordVariable);
            return 2;
        }
    }

    // The run writes into its client folder ("config.ini" and the player's
    // files), so by default it works on a fresh copy and the source stays clean.
    std::filesystem::path workCopy;
    if (!options.inPlace) {
        std::error_code ec;
        char pattern[] = "/tmp/headless-client-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "headless_host: cannot make a temporary folder\n");
            wipe(password);
            return 1;
        }
        workCopy = pattern;
        std::filesystem::copy(options.client, workCopy, std::filesystem::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "headless_host: cannot copy %s: %s\n", options.client.c_str(), ec.message().c_str());
            std::filesystem::remove_all(workCopy, ec);
            wipe(password);
            return 1;
        }
        options.client = workCopy.string();
    }
    struct RemoveCopy {
        std::filesystem::path path;
        ~RemoveCopy() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } removeCopy{workCopy};

    if (!pointConfigAt(std::filesystem::path(options.client) / "config.ini", ip, port)) {
        std::fprintf(stderr, "headless_host: cannot write %s/config.ini\n", options.client.c_str());
        wipe(password);
        return 1;
    }
    say("headless client: client folder " + options.client);
    if (server)
        say("loopback login server on 127.0.0.1:" + std::to_string(port) + ", account " + account +
            " (password made for this run)");
    else
        say("login server " + ip + ":" + std::to_string(port) + ", account " + account);

    standin::setTraceLevel(options.verbose ? 31u : 8u);
    standin::setTraceEcho(echo);
    int rc = 0;
    std::size_t leftovers = 0;
    long frames = 0;
    {
        MainHost host(options.client);
        road::prepareScreens(host);
        road::Road road(host, say);
        road.setAccount(account, password);
        wipe(password);
        void* library = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "headless_host: cannot load %s: %s\n", options.library.c_str(), dlerror());
            standin::setTraceEcho(nullptr);
            return 1;
        }
        using CreateFn = IFormManager* (*)();
        auto create = reinterpret_cast<CreateFn>(dlsym(library, "CreateFormManager"));
        IFormManager* manager = create ? create() : nullptr;
        if (!create) {
            std::fprintf(stderr, "headless_host: %s has no CreateFormManager\n", options.library.c_str());
            rc = 1;
        } else if (!manager) {
            std::fprintf(stderr, "headless_host: CreateFormManager returned null\n");
            rc = 1;
        } else {
            road.openHostFunctions();
            if (!road.runScripts(options.scripts)) {
                rc = 1;
            } else {
                manager->switchToLoginForm();
                road::Road::Limits limits;
                limits.maxFrames = options.frames;
                const road::Road::Result result = road.run(manager, limits, [&] {
                    serverLines.flush();
                    // Printed already: keep the records from growing over a long run.
                    standin::clearRecords();
                    host.clearRecords();
                });
                frames = road.frames();
                serverLines.flush();
                if (result == road::Road::Result::InGame) {
                    say("== game form: in the game");
                } else {
                    std::fprintf(stderr, "headless_host: the game form was not reached within %s\n",
                                 result == road::Road::Result::FrameLimit
                                     ? (std::to_string(options.frames) + " frames").c_str()
                                     : (std::to_string(limits.maxClockMs / 1000) + " s of the manual clock").c_str());
                    rc = 1;
                }
            }
            // The gateway client lives until the library is unloaded, and this
            // process cannot unload it (the host's script bindings link it), so
            // the host closes the current form first, which also stops the
            // gateway, as it does on leaving the game; then it releases.
            manager->closeCurrentForm();
            manager->release();
        }
        dlclose(library);
        const auto left = host.leftoverRegistrations();
        leftovers = left.size();
        if (leftovers && rc == 0) rc = 3;
        for (const std::string& l : left) std::printf("leftover registration: %s\n", l.c_str());
        std::printf("headless_host: %s, %ld frames, %zu leftover registrations, clock %u ms\n",
                    rc == 0 ? "ok" : "failed", frames, leftovers, standin::tickMs());
    }
    standin::setTraceEcho(nullptr);
    if (server) server->setTranscriptSink(nullptr);
    return rc;
}
