// The text of a configuration file, as the base library's stand-in reads and
// writes it: "[Section]" lines and "key = value" lines, sections and keys
// compared without regard to ASCII case, spaces and tabs around names and
// values not counted, ';' and '#' lines comments. A set changes or adds one
// line and keeps every other (comments, order, spacing, blank lines, line
// ends) as it was, so that every writer of one file agrees with every reader.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hostcommon {
class IniText {
public:
    IniText() = default;
    explicit IniText(std::string_view text);

    // The value of the section's first such key; false when there is none.
    bool get(const std::string& section, const std::string& key, std::string& value) const;

    // Whether a set of these writes a line that get finds again: no line
    // break in any of them, no spaces around the names, a key that is no
    // comment or section and holds no '=', a section without ']'.
    static bool canSet(const std::string& section, const std::string& key, const std::string& value);

    // Sets the key's line to "key=value": in place when the key is there,
    // after the section's last non-blank line when only the section is,
    // else in a new section at the end. False (nothing changed) when
    // canSet refuses it.
    bool set(const std::string& section, const std::string& key, const std::string& value);

    // The text with the changes, in the line ends it was read with.
    std::string text() const;

private:
    std::vector<std::string> lines_;
    bool crlf_ = false;
    bool finalNewline_ = true;
};
}  // namespace hostcommon
