// Passwords on the host's side: the no-echo prompt on a terminal, the
// environment variable taken out of the environment, the secret text that
// keeps its room, and the headless host that leaves no password in its
// environment once it read it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostcommon/PasswordPrompt.h"
#include "hostcommon/SecretText.h"

namespace {
using hostcommon::PasswordPrompt;
using hostcommon::SecretText;

// What the terminal's other end has to read within timeoutMs.
std::string drain(int fd, int timeoutMs) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// A terminal pair: the prompt runs on the slave, the test types on the master.
class Terminal {
public:
    Terminal() { ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0; }
    ~Terminal() {
        if (ok_) {
            ::close(master_);
            ::close(slave_);
        }
    }
    bool ok() const { return ok_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Asks on the slave while the answer is typed once the prompt showed;
    // returns what the master saw (the prompt, and an echo if there were one).
    std::string ask(const std::string& typed, SecretText& out, bool& answered) {
        std::string seen;
        std::thread typist([&] {
            seen = waitFor("password: ");
            (void)!::write(master_, typed.data(), typed.size());
        });
        answered = PasswordPrompt::askOn(slave_, "password: ", out);
        typist.join();
        return seen + drain(master_, 100);
    }

private:
    std::string waitFor(const std::string& text) {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            seen += drain(master_, 20);
        return seen;
    }

    int master_ = -1;
    int slave_ = -1;
    bool ok_ = false;
};

TEST(StandInSecrets, ThePromptReadsTheAnswerWithoutEchoAndRestoresTheTerminal) {
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave(), &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    SecretText answer;
    bool answered = false;
    const std::string seen = terminal.ask("s3cret-Pass\n", answer, answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer.str(), "s3cret-Pass");
    EXPECT_NE(seen.find("password: "), std::string::npos);
    EXPECT_EQ(seen.find("s3cret"), std::string::npos) << "echoed: " << seen;
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

TEST(StandInSecrets, AnEmptyOrTooLongAnswerIsRefusedAndKeepsNothing) {
    struct Case {
        const char* name;
        std::string typed;
        bool answered;
        std::string kept;
    };
    const std::string longest(PasswordPrompt::kMaxLength, 'x');
    const Case cases[] = {
        {"empty", "\n", false, ""},
        {"carriage return dropped", "abc\r\n", true, "abc"},
        {"longest", longest + "\n", true, longest},
        {"too long", longest + "y\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        ASSERT_TRUE(terminal.ok());
        // Raw input, so that a long line is not cut by the terminal's own line limit.
        termios raw{};
        ::tcgetattr(terminal.slave(), &raw);
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        ::tcsetattr(terminal.slave(), TCSANOW, &raw);
        SecretText answer(8);
        answer.assign("left over");
        bool answered = true;
        terminal.ask(c.typed, answer, answered);
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(answer.str(), c.kept);
    }
}

TEST(StandInSecrets, ASecretTextKeepsItsRoomAndIsWipedInPlace) {
    SecretText text(64);
    const size_t room = text.room();
    ASSERT_GE(room, 64u);
    text.push_back('a');
    const char* storage = text.str().data();
    for (size_t i = 1; i < room; ++i) text.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(text.str().data(), storage) << "a text within its room never moves";
    EXPECT_EQ(text.size(), room);

    text.wipe();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.room(), room);
    EXPECT_EQ(text.str().data(), storage);
    bool zero = true;
    for (size_t i = 0; i < room; ++i) zero = zero && storage[i] == 0;
    EXPECT_TRUE(zero) << "the room holds no character of the old text";

    // Past its room it moves once, whole.
    text.assign(std::string(room, 'q'));
    text.push_back('r');
    EXPECT_EQ(text.str(), std::string(room, 'q') + "r");
    EXPECT_GT(text.room(), room);
}

TEST(StandInSecrets, TheEnvironmentVariableIsTakenOutOfTheEnvironmentAndWiped) {
    const char* kName = "CTRL_TEST_SECRET_VARIABLE";
    ASSERT_EQ(::setenv(kName, "hunter2-value", 1), 0);
    char* value = std::getenv(kName);
    ASSERT_NE(value, nullptr);
    char* stored = value - std::strlen(kName) - 1;  // the whole "NAME=value" entry
    const size_t length = std::strlen(stored);
    ASSERT_EQ(std::string(stored), std::string(kName) + "=hunter2-value");

    SecretText taken;
    EXPECT_TRUE(PasswordPrompt::fromEnvironment(kName, taken));
    EXPECT_EQ(taken.str(), "hunter2-value");
    EXPECT_EQ(std::getenv(kName), nullptr);
    // The environment's own copy (kept by the C library) holds zeros now.
    bool zero = true;
    for (size_t i = 0; i < length; ++i) zero = zero && stored[i] == 0;
    EXPECT_TRUE(zero);

    EXPECT_FALSE(PasswordPrompt::fromEnvironment(kName, taken));
    EXPECT_TRUE(taken.empty());
    ASSERT_EQ(::setenv(kName, "", 1), 0);
    EXPECT_FALSE(PasswordPrompt::fromEnvironment(kName, taken));
    EXPECT_EQ(std::getenv(kName), nullptr);
}

#ifdef CTRL_HEADLESS_HOST
// The headless host with --server-only takes its password from the
// environment: while it serves, its environment (as the system shows it to
// anyone who may look) holds neither the variable nor the password.
TEST(StandInSecrets, TheHeadlessHostLeavesNoPasswordInItsEnvironment) {
    const std::string secret = "Envir0nment-Secret-4711";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string variable = "HEADLESS_PASSWORD=" + secret;
        char* const argv[] = {const_cast<char*>(CTRL_HEADLESS_HOST), const_cast<char*>("--server-only"), nullptr};
        char* const envp[] = {const_cast<char*>(variable.c_str()), const_cast<char*>("LANG=C"), nullptr};
        ::execve(CTRL_HEADLESS_HOST, argv, envp);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said.find("listening") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        said += drain(out[0], 50);
    ASSERT_NE(said.find("loopback login server listening on 127.0.0.1:"), std::string::npos) << said;

    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::stringstream ss;
    ss << environ.rdbuf();
    const std::string seen = ss.str();
    EXPECT_NE(seen.find("LANG=C"), std::string::npos);
    EXPECT_EQ(seen.find("HEADLESS_PASSWORD"), std::string::npos);
    EXPECT_EQ(seen.find(secret), std::string::npos);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    said += drain(out[0], 100);
    ::close(out[0]);
    EXPECT_EQ(said.find(secret), std::string::npos);
}
#endif
}  // namespace
