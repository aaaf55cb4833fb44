// A secret text (a password) that leaves no copy of itself in memory: its room
// is reserved up front, a growth past it copies into a larger room and wipes
// the old one, and the text is wiped when it is dropped.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace hostcommon {
// Overwrites the whole room of a text with zeros (in a way the compiler keeps)
// and empties it.
void wipeText(std::string& text);

class SecretText {
public:
    static constexpr size_t kDefaultRoom = 256;

    explicit SecretText(size_t room = kDefaultRoom);
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void push_back(char c);
    void pop_back();
    void assign(std::string_view text);
    // Zeros and empties it; the room stays for the next text.
    void wipe();

    bool empty() const { return text_.empty(); }
    size_t size() const { return text_.size(); }
    size_t room() const { return text_.capacity(); }
    // Valid until the next change.
    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }

private:
    void makeRoom(size_t needed);

    std::string text_;
};
}  // namespace hostcommon
