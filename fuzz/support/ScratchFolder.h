// A folder of this process alone for a target's files, on a memory file
// system when there is one, removed when the process exits.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    // prefix: the folder's name before the random part, e.g. "ctrl-tables-fuzz".
    static std::filesystem::path make(const char* prefix) {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path(ec);
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        made() = pattern;
        std::atexit(removeMade);
        return pattern;
    }

private:
    static std::filesystem::path& made() {
        static std::filesystem::path path;
        return path;
    }
    static void removeMade() {
        std::error_code ec;
        if (!made().empty()) std::filesystem::remove_all(made(), ec);
    }
};
