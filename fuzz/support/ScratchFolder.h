// A folder of this process alone for a target's files, on a memory file
// system when there is one, removed when the process exits. libFuzzer may end
// a process without running exit handlers, so the folder carries the process
// id, and the folders of processes that are gone are removed at the next start.
#pragma once
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    // prefix: the folder's name before the process id and the random part,
    // e.g. "ctrl-tables-fuzz".
    static std::filesystem::path make(const char* prefix) {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path(ec);
        const std::string lead = std::string(prefix) + "-";
        removeOrphans(base, lead);
        std::string pattern = (base / (lead + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        made() = pattern;
        std::atexit(removeMade);
        return pattern;
    }

private:
    static void removeOrphans(const std::filesystem::path& base, const std::string& lead) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(lead, 0) != 0) continue;
            char* end = nullptr;
            const long pid = std::strtol(name.c_str() + lead.size(), &end, 10);
            if (pid <= 0 || !end || *end != '-') continue;
            if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(entry.path(), ec);
        }
    }
    static std::filesystem::path& made() {
        static std::filesystem::path path;
        return path;
    }
    static void removeMade() {
        std::error_code ec;
        if (!made().empty()) std::filesystem::remove_all(made(), ec);
    }
};
