/*
 * Fills a caller's SecretText from an environment variable or from one line read at a terminal,
 * and returns true only with a value of 1 to kMaxLength bytes. Both ways wipe the target first, so
 * a false return leaves it empty. ask only opens and closes the controlling terminal; askOn does
 * the prompting and reading, and leaves its descriptor open for the caller.
 */
#include "hostcommon/PasswordPrompt.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace hostcommon {
namespace {
void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}
}  // namespace

bool PasswordPrompt::fromEnvironment(const char* name, SecretText& out) {
    out.wipe();
    if (!name || !*name || std::strchr(name, '=')) return false;
    const size_t nameLength = std::strlen(name);
    // Every "NAME=value" entry of it, wiped whole once the environment no
    // longer points at it (the system shows the process's first environment
    // to whoever may look at the process).
    std::vector<char*> entries;
    // Entries are gathered before unsetenv, which drops the pointers to them. The '=' test passes
    // over longer names: for "PW", the entry "PWD=x" has 'D' at index 2.
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, name, nameLength) == 0 && (*e)[nameLength] == '=') entries.push_back(*e);
    }
    bool taken = false;
    if (!entries.empty()) {
        const char* value = entries.front() + nameLength + 1;
        const size_t length = std::strlen(value);
        taken = length > 0 && length <= kMaxLength;
        if (taken) out.assign(std::string_view(value, length));
    }
    ::unsetenv(name);
    // Must come after the assign above, as value points into the first of these entries.
    for (char* entry : entries) ::explicit_bzero(entry, std::strlen(entry));
    return taken;
}

bool PasswordPrompt::ask(const std::string& prompt, SecretText& out) {
    out.wipe();
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    const bool ok = askOn(tty, prompt, out);
    ::close(tty);
    return ok;
}

bool PasswordPrompt::askOn(int terminal, const std::string& prompt, SecretText& out) {
    out.wipe();
    writeAll(terminal, prompt.data(), prompt.size());
    termios saved{};
    const bool isTerminal = ::tcgetattr(terminal, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        // With ICANON the terminal handles erase keys itself, so read sees only the finished line.
        quiet.c_lflag |= ICANON;
        ::tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    bool tooLong = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(terminal, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error ends the answer as a line break does, keeping what came
        // before.
        if (n <= 0 || c == '\n') break;
        if (out.size() >= kMaxLength) {
            tooLong = true;  // read on to the end of the line, keeping nothing more
        } else {
            out.push_back(c);
        }
        c = 0;
    }
    if (isTerminal) ::tcsetattr(terminal, TCSAFLUSH, &saved);
    writeAll(terminal, "\n", 1);
    // Dropped before the empty check, so a bare "\r\n" counts as no answer.
    if (!out.empty() && out.str().back() == '\r') out.pop_back();
    if (tooLong || out.empty()) {
        out.wipe();
        return false;
    }
    return true;
}
}  // namespace hostcommon
