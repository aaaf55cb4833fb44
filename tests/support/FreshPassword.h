// A password made for one test run, so no built-in secret sits in the tests.
#pragma once
#include <random>
#include <string>

namespace e2e {

inline std::string freshPassword() {
    std::random_device source;
    std::uniform_int_distribution<int> pick('a', 'z');
    std::string out = "Pw-";
    for (int i = 0; i < 16; ++i) out.push_back(static_cast<char>(pick(source)));
    return out;
}

}  // namespace e2e
