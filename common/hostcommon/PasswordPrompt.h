// Where the host and the loopback server take a password from: an environment
// variable (taken out of the environment once read) or the terminal, asked
// without echo. Never from the command line.
#pragma once
#include <cstddef>
#include <string>

#include "hostcommon/SecretText.h"

namespace hostcommon {
class PasswordPrompt {
public:
    // The longest answer taken; a longer one is refused.
    static constexpr size_t kMaxLength = 1024;

    // The variable's value when it is set and not empty. The variable is
    // removed from the environment in every case, its value wiped in place
    // first (so neither this process nor a look at its environment finds it).
    static bool fromEnvironment(const char* name, SecretText& out);

    // Asks on the controlling terminal ("/dev/tty"); false without a terminal,
    // on an empty or too long answer.
    static bool ask(const std::string& prompt, SecretText& out);
    // The same on an open terminal: the prompt is written to it, echo is
    // switched off while the answer is read byte by byte (no buffer of the C
    // library holds a copy), and the settings are restored.
    static bool askOn(int terminal, const std::string& prompt, SecretText& out);
};
}  // namespace hostcommon
