#include "hostcommon/SecretText.h"

#include <string.h>

namespace hostcommon {
void wipeText(std::string& text) {
    // The characters past the end may hold an older, longer text.
    text.resize(text.capacity());
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

SecretText::SecretText(size_t room) { text_.reserve(room); }

void SecretText::makeRoom(size_t needed) {
    if (needed <= text_.capacity()) return;
    size_t room = text_.capacity() * 2;
    if (room < needed) room = needed;
    std::string larger;
    larger.reserve(room);
    larger.append(text_);
    wipeText(text_);
    text_.swap(larger);  // larger now holds the wiped room and frees it
}

void SecretText::push_back(char c) {
    makeRoom(text_.size() + 1);
    text_.push_back(c);
}

void SecretText::pop_back() {
    if (text_.empty()) return;
    text_.back() = 0;
    text_.pop_back();
}

void SecretText::assign(std::string_view text) {
    wipe();
    makeRoom(text.size());
    text_.append(text);
}

void SecretText::wipe() { wipeText(text_); }
}  // namespace hostcommon
