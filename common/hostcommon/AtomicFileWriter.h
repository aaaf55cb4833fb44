// Files written so that a crash, a kill or a full disk at any point leaves
// either the old file or the new one, never an empty or a cut one, and two
// writers never lose each other's changes.
//
// A write takes an exclusive lock on the file's folder (flock, held until the
// new file is in place; every writer here takes it), removes the temporary
// files that writers of the same file left behind when they died, writes the
// new content to a temporary file of its own in the same folder (named
// "." + file name + ".tmp-" + a random part), syncs it, renames it over the
// old file and syncs the folder. A writer removes its own temporary file when
// anything fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hostcommon {
class AtomicFileWriter {
public:
    enum class ReadResult {
        kRead,     // the whole file is in the content (it may be empty)
        kMissing,  // no such file
        kFailed,   // it exists but could not be read whole: never replace it from nothing
    };

    static constexpr size_t kDefaultReadLimit = 16u << 20;

    struct Options {
        // The new file's permission bits; 0 keeps those of the file it
        // replaces (a new file gets 0666 less the umask).
        uint32_t mode = 0;
        // Make the missing folders of the path first.
        bool createFolder = false;
        // A file larger than this counts as unreadable.
        size_t readLimit = kDefaultReadLimit;
    };

    // The name start of the temporary files of one file: "." + name + ".tmp-".
    static std::string tempPrefix(const std::string& fileName);

    // The whole file, at most limit bytes (a regular file only).
    static ReadResult read(const std::string& path, std::string& content, size_t limit = kDefaultReadLimit,
                           std::string* error = nullptr);

    // Replaces the file (or makes it) with the content.
    static bool write(const std::string& path, std::string_view content, const Options& options,
                      std::string* error = nullptr);

    // Read, change and write back under one lock, so that a writer in another
    // process cannot slip in between. edit gets what the file holds now
    // (kRead or kMissing with an empty content), turns the content into the
    // new one and answers true to write it; false writes nothing. A file that
    // exists but cannot be read is left alone (edit is not called).
    using Edit = std::function<bool(ReadResult found, std::string& content, std::string* error)>;
    static bool update(const std::string& path, const Edit& edit, const Options& options, std::string* error = nullptr);
};
}  // namespace hostcommon
