// No lost files: every file the stand-in host and the loopback server write
// (the configuration file, the file service's whole files, the headless
// host's rewrite of "config.ini", the account file) survives a writer killed
// at any point (the old file or the new one, never an empty or a cut one, and
// the folder does not fill with leftovers), two writers in two processes keep
// each other's changes, and a file that exists but cannot be read is never
// rewritten from nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AccountStore.h"
#include "LoginServer.h"
#include "host/app/ClientFolder.h"
#include "hostcommon/AtomicFileWriter.h"
#include "hostcommon/IniText.h"
#include "morvek/File.h"
#include "morvek/IniFile.h"
#include "support/HostFixture.h"

namespace {
namespace fs = std::filesystem;

constexpr int kKillsPerWriter = 75;
constexpr uint32_t kHashIterations = 1000;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t entriesOf(const fs::path& folder) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// A child process that runs step(0), step(1), ... until it is killed. It dies
// with the test process, and ends by itself after a bound.
pid_t startWriter(uint64_t first, const std::function<void(uint64_t)>& step) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (uint64_t i = first; i < first + 1000000; ++i) step(i);
    ::_exit(0);
}

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Kills a writer at random points of its loop, kills times; after each kill
// the file must hold a whole version (valid) and the folder at most one
// leftover; one more write by the test removes it.
void killWhileWriting(const fs::path& file, const std::function<void(uint64_t)>& step,
                      const std::function<bool(const std::string&)>& valid) {
    const fs::path folder = file.parent_path();
    const size_t entries = entriesOf(folder);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    for (int kill = 0; kill < kKillsPerWriter; ++kill) {
        const pid_t pid = startWriter(static_cast<uint64_t>(kill) * 1000000u, step);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        stop(pid);
        ASSERT_TRUE(fs::exists(file)) << "after kill " << kill;
        const std::string content = slurp(file);
        ASSERT_TRUE(valid(content)) << "after kill " << kill << ", " << content.size() << " bytes:\n"
                                    << content.substr(0, 200);
        ASSERT_LE(entriesOf(folder), entries + 1) << "after kill " << kill;
    }
    step(999999999);
    EXPECT_EQ(entriesOf(folder), entries);
    EXPECT_TRUE(valid(slurp(file)));
}

// Two processes, started together, run their steps; both must end well.
void runTogether(const std::function<void()>& a, const std::function<void()>& b) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const auto* work : {&a, &b}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0) {
            }
            (*work)();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both start now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

class StandInFileWrites : public HostFixture {
protected:
    fs::path clientPath(const char* relPath) const { return standin::mapPath(relPath); }
};

TEST_F(StandInFileWrites, AConfigurationFileSurvivesAWriterKilledAtAnyPoint) {
    // A file of some size, so that a write takes a while.
    std::string head = "; settings\n[Big]\n";
    for (int i = 0; i < 400; ++i) head += "key" + std::to_string(i) + "=value of key " + std::to_string(i) + "\n";
    head += "\n[App]\nCounter=";
    const std::string tail = "\n\n[End]\nlast=1\n";
    writeFile("config.ini", head + "0" + tail);
    auto valid = [&](const std::string& text) {
        if (text.size() <= head.size() + tail.size()) return false;
        if (text.compare(0, head.size(), head) != 0) return false;
        if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
        const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
        return number.find_first_not_of("0123456789") == std::string::npos;
    };
    killWhileWriting(
        clientPath("config.ini"),
        [](uint64_t i) { qen::IniFile("config.ini").setInt("App", "Counter", static_cast<int32_t>(i)); }, valid);
}

TEST_F(StandInFileWrites, AWholeFileSurvivesAWriterKilledAtAnyPoint) {
    // Versions of differing sizes, each naming itself at both ends.
    auto version = [](uint64_t i) {
        const std::string n = std::to_string(i);
        return "begin " + n + "\n" + std::string(20000 + (i % 7) * 3000, static_cast<char>('a' + i % 26)) + "\nend " +
               n + "\n";
    };
    auto valid = [&](const std::string& text) {
        const size_t space = text.find(' '), nl = text.find('\n');
        if (text.compare(0, 6, "begin ") != 0 || nl == std::string::npos || space > nl) return false;
        const uint64_t i = std::stoull(text.substr(space + 1, nl - space - 1));
        return text == version(i);
    };
    const std::string first = version(0);
    ASSERT_TRUE(qen::writeWholeFile("UserData\\lastUser.dat", first.data(), static_cast<uint32_t>(first.size())));
    killWhileWriting(
        clientPath("UserData\\lastUser.dat"),
        [&](uint64_t i) {
            const std::string v = version(i);
            qen::writeWholeFile("UserData\\lastUser.dat", v.data(), static_cast<uint32_t>(v.size()));
        },
        valid);
}

// The file the headless host's rewrite makes of text: its Network section's ip and port set.
std::string pointed(const std::string& text, const std::string& ip, uint16_t port) {
    hostcommon::IniText ini(text);
    ini.set("Network", "ip", ip);
    ini.set("Network", "port", std::to_string(port));
    return ini.text();
}

TEST_F(StandInFileWrites, TheHeadlessHostsConfigurationRewriteSurvivesAKillAtAnyPoint) {
    const std::string original = readFile("config.ini");
    ASSERT_FALSE(original.empty());
    // Longer, so that a write takes a while.
    std::string padded = original;
    for (int i = 0; i < 300; ++i) padded += "; comment line " + std::to_string(i) + " kept as it is\n";
    writeFile("config.ini", padded);
    headless::ClientFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open(clientDir(), true, error)) << error;
    auto valid = [&](const std::string& text) {
        const size_t at = text.find("\nport=");
        if (at == std::string::npos) return false;
        const uint16_t port = static_cast<uint16_t>(std::stoul(text.substr(at + 6)));
        return text == pointed(padded, "127.0.0.1", port) || text == pointed(padded, "10.1.2.3", port);
    };
    killWhileWriting(
        clientPath("config.ini"),
        [&](uint64_t i) {
            std::string why;
            folder.pointAt(i % 2 ? "127.0.0.1" : "10.1.2.3", static_cast<uint16_t>(1000 + i % 60000), why);
        },
        valid);
    EXPECT_EQ(folder.path(), clientDir());
}

TEST_F(StandInFileWrites, TheAccountFileSurvivesAWriterKilledAtAnyPointAndIsTheOwnersAlone) {
    const fs::path file = fs::path(clientDir()) / "accounts.txt";
    loopback::AccountStore store;
    loopback::AccountOptions options;
    options.hashIterations = kHashIterations;
    for (int i = 0; i < 40; ++i) {
        loopback::ActorInfo actor;
        actor.name = "Hero" + std::to_string(i);
        options.actors = {actor};
        ASSERT_TRUE(store.add("player" + std::to_string(i), "pw" + std::to_string(i), options));
    }
    std::string error;
    ASSERT_TRUE(store.save(file.string(), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto valid = [](const std::string& text) {
        loopback::AccountStore loaded;
        return loaded.parse(text) && loaded.accounts().size() == 40 && loaded.find("player39") &&
               loaded.find("player39")->actors.size() == 1;
    };
    killWhileWriting(
        file,
        [&](uint64_t i) {
            store.accounts()[0].queueSteps = static_cast<uint32_t>(i % 1000);
            store.save(file.string());
        },
        valid);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StandInFileWrites, TwoProcessesSettingKeysInOneConfigurationFileKeepThemAll) {
    writeFile("config.ini", "[App]\nLatestState=2\n");
    auto writer = [](char who) {
        return [who] {
            for (int i = 0; i < 40; ++i)
                qen::IniFile("config.ini").setInt("Keys", (std::string(1, who) + std::to_string(i)).c_str(), i);
        };
    };
    runTogether(writer('a'), writer('b'));
    qen::IniFile ini("config.ini");
    EXPECT_EQ(ini.getInt("App", "LatestState", 0), 2);
    for (char who : {'a', 'b'})
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(ini.getInt("Keys", (std::string(1, who) + std::to_string(i)).c_str(), -1), i) << who << i;
}

TEST_F(StandInFileWrites, TwoProcessesAddingAccountsToOneFileKeepThemAll) {
    const fs::path file = fs::path(clientDir()) / "accounts.txt";
    // Each process holds its own store, as a server does from its start, and saves after every change.
    auto writer = [&](const std::string& prefix) {
        return [prefix, &file] {
            loopback::AccountStore mine;
            loopback::AccountOptions options;
            options.hashIterations = kHashIterations;
            for (int i = 0; i < 12; ++i) {
                loopback::ActorInfo actor;
                actor.name = prefix + "Hero" + std::to_string(i);
                options.actors = {actor};
                if (!mine.add(prefix + std::to_string(i), "secret", options) || !mine.save(file.string())) ::_exit(1);
            }
        };
    };
    runTogether(writer("a"), writer("b"));
    loopback::AccountStore loaded;
    std::string error;
    ASSERT_TRUE(loaded.load(file.string(), &error)) << error;
    EXPECT_EQ(loaded.accounts().size(), 24u);
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < 12; ++i) {
            const std::string name = prefix + std::to_string(i);
            ASSERT_NE(loaded.find(name), nullptr) << name;
            ASSERT_EQ(loaded.find(name)->actors.size(), 1u) << name;
            EXPECT_TRUE(loaded.find(name)->password.verify("secret"));
        }
}

#ifdef CTRL_LOOPBACK_SERVER
// Runs the loopback server program with the arguments and one environment
// variable; its exit code, and what it said on its outputs.
int runLoopbackServer(const std::vector<std::string>& arguments, const std::string& variable, std::string& said) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setsid();  // no terminal to ask on
        std::vector<char*> argv{const_cast<char*>(CTRL_LOOPBACK_SERVER)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char* const envp[] = {const_cast<char*>(variable.c_str()), nullptr};
        ::execve(CTRL_LOOPBACK_SERVER, argv.data(), envp);
        ::_exit(127);
    }
    ::close(out[1]);
    said.clear();
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(StandInFileWrites, AnAccountAddedBesideARunningServerIsKeptAtTheServersNextSave) {
    const fs::path file = fs::path(clientDir()) / "accounts.txt";
    loopback::LoginServerOptions serverOptions;
    serverOptions.accountFile = file.string();
    loopback::LoginServer server(serverOptions);
    ASSERT_TRUE(server.running()) << server.lastError();
    loopback::AccountOptions options;
    options.hashIterations = kHashIterations;
    ASSERT_TRUE(server.addAccount("alice", "alice-pw", options));

    std::string said;
    ASSERT_EQ(
        runLoopbackServer({"--accounts", file.string(), "--add-account", "bob"}, "LOOPBACK_PASSWORD=bob-pw", said), 0)
        << said;
    EXPECT_NE(said.find("account bob added"), std::string::npos) << said;
    EXPECT_EQ(said.find("bob-pw"), std::string::npos);
    // Taken already: refused, and the file stays.
    EXPECT_EQ(runLoopbackServer({"--accounts", file.string(), "--add-account", "alice"}, "LOOPBACK_PASSWORD=x", said),
              1);
    EXPECT_NE(said.find("account exists"), std::string::npos) << said;
    // No password: none is asked for without a terminal.
    EXPECT_EQ(runLoopbackServer({"--accounts", file.string(), "--add-account", "dave"}, "LANG=C", said), 1);

    // The server's next save keeps bob.
    ASSERT_TRUE(server.addAccount("carol", "carol-pw", options));
    loopback::AccountStore loaded;
    std::string error;
    ASSERT_TRUE(loaded.load(file.string(), &error)) << error;
    ASSERT_EQ(loaded.accounts().size(), 3u);
    ASSERT_NE(loaded.find("bob"), nullptr);
    EXPECT_TRUE(loaded.find("bob")->password.verify("bob-pw"));
    EXPECT_TRUE(loaded.find("alice")->password.verify("alice-pw"));
    EXPECT_NE(loaded.find("carol"), nullptr);
    EXPECT_EQ(loaded.find("dave"), nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

TEST_F(StandInFileWrites, AnAccountTakenMeanwhileKeepsThisStoresVersionAndAnActorNameStaysUnique) {
    const fs::path file = fs::path(clientDir()) / "accounts.txt";
    loopback::AccountOptions options;
    options.hashIterations = kHashIterations;
    loopback::ActorInfo hero;
    hero.name = "Hero";
    // On disk meanwhile: "shared" with one password, "other" with an actor named like ours.
    loopback::AccountStore theirs;
    ASSERT_TRUE(theirs.add("shared", "theirs", options));
    options.actors = {hero};
    ASSERT_TRUE(theirs.add("other", "x", options));
    ASSERT_TRUE(theirs.save(file.string()));

    loopback::AccountStore ours;
    ASSERT_TRUE(ours.add("shared", "ours", options));  // with the actor "Hero"
    ASSERT_TRUE(ours.save(file.string()));
    loopback::AccountStore loaded;
    ASSERT_TRUE(loaded.load(file.string()));
    ASSERT_EQ(loaded.accounts().size(), 2u);
    EXPECT_TRUE(loaded.find("shared")->password.verify("ours"));
    ASSERT_EQ(loaded.find("shared")->actors.size(), 1u);
    ASSERT_NE(loaded.find("other"), nullptr);
    EXPECT_TRUE(loaded.find("other")->actors.empty());
}

TEST_F(StandInFileWrites, AFileThatExistsButCannotBeReadIsNeverRewrittenFromNothing) {
    // Too large to be a configuration file: the stand-in does not read it.
    std::string huge = "[App]\nLatestState=2\n";
    huge += std::string((4u << 20) + 1, ';');
    writeFile("config.ini", huge);
    EXPECT_FALSE(qen::IniFile("config.ini").setInt("App", "LatestState", 5));
    EXPECT_EQ(readFile("config.ini").size(), huge.size());

    // Not a file at all.
    const fs::path fifo = clientPath("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(qen::IniFile("pipe.ini").setInt("App", "x", 1));
    EXPECT_TRUE(fs::is_fifo(fifo));

    // An account file that is not valid (edited by hand, say) stays as it is.
    const fs::path accounts = fs::path(clientDir()) / "accounts.txt";
    { std::ofstream(accounts) << "account broken\n"; }
    loopback::AccountStore store;
    loopback::AccountOptions options;
    options.hashIterations = kHashIterations;
    ASSERT_TRUE(store.add("alice", "pw", options));
    std::string error;
    EXPECT_FALSE(store.save(accounts.string(), &error));
    EXPECT_NE(error.find("not replaced"), std::string::npos) << error;
    EXPECT_EQ(slurp(accounts), "account broken\n");

    // Unreadable for its owner (root reads everything, so only where the test is not root).
    if (::geteuid() != 0) {
        writeFile("locked.ini", "[App]\nx=1\n");
        const fs::path locked = clientPath("locked.ini");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(qen::IniFile("locked.ini").setInt("App", "y", 2));
        ::chmod(locked.c_str(), 0600);
        EXPECT_EQ(readFile("locked.ini"), "[App]\nx=1\n");
    }
    // No temporary file is left by any of the refusals.
    for (const auto& e : fs::directory_iterator(clientDir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(StandInFileWrites, AWriterThatFailsRemovesItsTemporaryFileAndKeepsTheOldOne) {
    writeFile("config.ini", "[App]\nx=1\n");
    const std::string path = clientPath("config.ini");
    std::string error;
    // The edit gives up: nothing is written.
    EXPECT_FALSE(hostcommon::AtomicFileWriter::update(
        path, [](auto, std::string&, std::string*) { return false; }, {}, &error));
    EXPECT_EQ(readFile("config.ini"), "[App]\nx=1\n");
    // The rename fails (a folder stands where the file would go): the temporary file goes.
    ASSERT_TRUE(fs::create_directories(clientPath("UserData\\taken\\inner")));
    EXPECT_FALSE(hostcommon::AtomicFileWriter::write(clientPath("UserData\\taken"), "bytes", {}, &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    for (const auto& e : fs::directory_iterator(clientPath("UserData")))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    // A leftover of a writer that died is removed by the next writer of that file, and only that file's.
    { std::ofstream(clientPath("UserData\\.lastUser.dat.tmp-dead")) << "cut"; }
    { std::ofstream(clientPath("UserData\\.other.dat.tmp-alive")) << "another file's"; }
    ASSERT_TRUE(qen::writeWholeFile("UserData\\lastUser.dat", "abc", 3));
    EXPECT_FALSE(fs::exists(clientPath("UserData\\.lastUser.dat.tmp-dead")));
    EXPECT_TRUE(fs::exists(clientPath("UserData\\.other.dat.tmp-alive")));
    EXPECT_EQ(readFile("UserData\\lastUser.dat"), "abc");
    // A replaced file keeps its permission bits.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(qen::IniFile("config.ini").setInt("App", "x", 2));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
}  // namespace
