// The Windows file writer as the base library's DLL runs it: a write that may
// make its folder makes every missing folder of the path (a configuration
// file of a player folder not made yet, say), and reads back whole. Exit code
// 0 when every check holds; each failed check prints its line.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hostcommon/AtomicFileWriter.h"

namespace {
int failures = 0;

void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) {
        std::printf("FAIL: %s %s\n", what, detail.c_str());
        ++failures;
    }
}
}  // namespace

int main() {
    char temp[MAX_PATH + 1] = {};
    if (!::GetTempPathA(sizeof temp, temp)) return 2;
    const std::string base = std::string(temp) + "ctrl-writer-" + std::to_string(::GetCurrentProcessId());
    const std::string file = base + "\\UserData\\sub\\deeper\\new.ini";
    using Writer = hostcommon::AtomicFileWriter;
    Writer::Options options;
    options.createFolder = true;
    std::string error;
    check(Writer::write(file, "[App]\r\nx=1\r\n", options, &error), "a write three missing folders deep", error);
    std::string content;
    check(Writer::read(file, content) == Writer::ReadResult::kRead && content == "[App]\r\nx=1\r\n",
          "the file reads back whole", content);

    Writer::Options plain;
    check(!Writer::write(base + "\\other\\new.ini", "x", plain, &error), "without createFolder no folder is made");
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return failures == 0 ? 0 : 1;
}
