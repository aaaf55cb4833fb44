// The Windows build's file writer: the same guarantees as the POSIX one
// (common/hostcommon/AtomicFileWriter.cpp) on the Windows file API. The lock
// is a lock file of its own beside the file, held with LockFileEx; the new
// content is flushed, then moved over the old file with write-through.
#include "hostcommon/AtomicFileWriter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace hostcommon {
namespace {
// The number in the message is the thread's last error, so another system call between the failure
// and this one could change it. It returns false so that a caller can report and return in one
// statement; a null error drops the message.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
}

// Sole owner of a Windows handle, closed when the scope ends on any path, exceptions included.
// Copying is deleted because two owners would close the same handle twice.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// Cuts at the last slash of either kind: "a\b/c.ini" gives "a\b" and "c.ini", a bare "c.ini" gives
// "." and "c.ini". A path ending in a slash leaves name empty, which open() refuses.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A missing file or folder is kMissing with error left alone; every other obstacle is kFailed.
// Content is empty unless the result is kRead, and an empty file also counts as kRead.
AtomicFileWriter::ReadResult readPath(const std::string& path, std::string& content, size_t limit, std::string* error) {
    content.clear();
    Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return AtomicFileWriter::ReadResult::kMissing;
        fail(error, "cannot open " + path);
        return AtomicFileWriter::ReadResult::kFailed;
    }
    LARGE_INTEGER size{};
    // The size is checked before content is resized, so an oversized file costs no memory. A file
    // of exactly limit bytes is still accepted.
    if (!::GetFileSizeEx(file.h, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > limit) {
        fail(error, "cannot read " + path + " whole");
        return AtomicFileWriter::ReadResult::kFailed;
    }
    content.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        // ReadFile counts in a DWORD, so the file is read in pieces of at most 1 MiB: 2.5 MiB
        // takes at least three calls.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
        // Zero bytes before the expected end means the file became shorter after its size was
        // taken; that is a failure, so a partial text is never returned as whole.
        if (!::ReadFile(file.h, &content[done], want, &got, nullptr) || got == 0) {
            content.clear();
            fail(error, "cannot read " + path);
            return AtomicFileWriter::ReadResult::kFailed;
        }
        done += got;
    }
    return AtomicFileWriter::ReadResult::kRead;
}

// Every missing folder of the path, outermost first, as the POSIX writer
// makes them; a drive ("C:") and the folders already there are passed over.
void createFolders(const std::string& folder) {
    // The loop runs to i == size so that the last folder is made too: "C:\a\b" skips "C:" and then
    // makes "C:\a" and "C:\a\b". Results are ignored, since a folder that already exists also
    // fails; a real failure shows when the lock file is opened.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/' && folder[i] != '\\') continue;
        const std::string prefix = folder.substr(0, i);
        if (prefix.back() == ':' || prefix.back() == '/' || prefix.back() == '\\') continue;
        ::CreateDirectoryA(prefix.c_str(), nullptr);
    }
}

// The folder's lock for one file, with the stale temporary files of that file gone.
class LockedFolder {
public:
    // Must succeed before path() or replace() is used. The lock is held until this object is
    // destroyed, when lock_ closes its handle.
    bool open(const std::string& path, const AtomicFileWriter::Options& options, std::string* error) {
        splitPath(path, folder_, name_);
        if (name_.empty()) return fail(error, "no file name in " + path);
        if (options.createFolder) createFolders(folder_);
        const std::string lockPath = folder_ + "\\." + name_ + ".lock";
        // Sharing read and write lets a second writer open the same lock file and wait at
        // LockFileEx instead of failing here. OPEN_ALWAYS reuses the lock file, which stays in the
        // folder afterwards.
        lock_.h = ::CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (!lock_.ok()) return fail(error, "cannot open the lock of " + path);
        OVERLAPPED at{};
        // Without the fail-immediately flag this call waits for the current holder. The zeroed
        // OVERLAPPED places the one-byte lock at offset 0, the same byte for each writer.
        if (!::LockFileEx(lock_.h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return fail(error, "cannot lock " + path);
        // Only under the lock: a temporary file found now was left by an earlier writer, while
        // without the lock it could belong to one still writing.
        removeStale();
        return true;
    }

    std::string path() const { return folder_ + "\\" + name_; }

    bool replace(std::string_view content, std::string* error) {
        const std::string prefix = folder_ + "\\" + AtomicFileWriter::tempPrefix(name_);
        std::string temp;
        Handle out;
        // The name joins the tick count with the low 16 bits of process id plus attempt, so id
        // 0x1234 tries "1234", then "1235". CREATE_NEW refuses a taken name, and only that error
        // leads to another attempt.
        for (unsigned attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
            char part[32];
            std::snprintf(part, sizeof part, "%08lx%04x", static_cast<unsigned long>(::GetTickCount()),
                          static_cast<unsigned>(::GetCurrentProcessId() + attempt) & 0xFFFFu);
            temp = prefix + part;
            out.h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (!out.ok() && ::GetLastError() != ERROR_FILE_EXISTS) return fail(error, "cannot make " + temp);
        }
        if (!out.ok()) return fail(error, "no free temporary name for " + name_);
        struct RemoveTemp {
            const std::string& name;
            bool armed = true;
            ~RemoveTemp() {
                if (armed) ::DeleteFileA(name.c_str());
            }
        } removeTemp{temp};
        size_t done = 0;
        while (done < content.size()) {
            DWORD wrote = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
            if (!::WriteFile(out.h, content.data() + done, want, &wrote, nullptr) || wrote == 0)
                return fail(error, "cannot write " + temp);
            done += wrote;
        }
        // Flushed before the move, so that the final name never points at content still waiting in
        // the system's cache.
        if (!::FlushFileBuffers(out.h)) return fail(error, "cannot flush " + temp);
        ::CloseHandle(out.h);
        // The file was opened without sharing, so it has to be closed before it can be moved.
        // Resetting h keeps the destructor from closing it again.
        out.h = INVALID_HANDLE_VALUE;
        // The temporary file lies in the target's own folder, so the move is a rename within it,
        // not a copy.
        if (!::MoveFileExA(temp.c_str(), path().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return fail(error, "cannot replace " + name_);
        // The temporary name is gone after the move, so there is nothing left to delete.
        removeTemp.armed = false;
        return true;
    }

private:
    void removeStale() {
        const std::string pattern = folder_ + "\\" + AtomicFileWriter::tempPrefix(name_) + "*";
        WIN32_FIND_DATAA found{};
        HANDLE walk = ::FindFirstFileA(pattern.c_str(), &found);
        if (walk == INVALID_HANDLE_VALUE) return;
        // Names are gathered first and deleted after the walk is closed, so the deletions don't
        // disturb the listing.
        std::vector<std::string> stale;
        do {
            stale.push_back(folder_ + "\\" + found.cFileName);
        } while (::FindNextFileA(walk, &found));
        ::FindClose(walk);
        for (const std::string& s : stale) ::DeleteFileA(s.c_str());
    }

    std::string folder_;
    std::string name_;
    Handle lock_;
};
}  // namespace

// replace() and removeStale() both build on this prefix and must agree. For "a.ini" it is
// ".a.ini.tmp-", which the lock file ".a.ini.lock" doesn't match.
std::string AtomicFileWriter::tempPrefix(const std::string& fileName) { return "." + fileName + ".tmp-"; }

AtomicFileWriter::ReadResult AtomicFileWriter::read(const std::string& path, std::string& content, size_t limit,
                                                    std::string* error) {
    // Allocation failures are turned into a result here, so they don't leave the function as
    // exceptions.
    try {
        return readPath(path, content, limit, error);
    } catch (const std::exception&) {
        content.clear();
        if (error) *error = "out of memory reading " + path;
        return ReadResult::kFailed;
    }
}

bool AtomicFileWriter::write(const std::string& path, std::string_view content, const Options& options,
                             std::string* error) {
    try {
        LockedFolder folder;
        return folder.open(path, options, error) && folder.replace(content, error);
    } catch (const std::exception&) {
        if (error) *error = "out of memory writing " + path;
        return false;
    }
}

// Reading, editing and replacing happen under one lock, so two updates through this class can't
// overwrite each other's changes.
bool AtomicFileWriter::update(const std::string& path, const Edit& edit, const Options& options, std::string* error) {
    try {
        LockedFolder folder;
        if (!folder.open(path, options, error)) return false;
        std::string content;
        const ReadResult found = readPath(folder.path(), content, options.readLimit, error);
        if (found == ReadResult::kFailed) return false;
        // The edit receives found to tell a missing file from an empty one, as content is empty in
        // both cases. If it is unset or answers false, the file stays as it was.
        if (!edit || !edit(found, content, error)) return false;
        return folder.replace(content, error);
    } catch (const std::exception&) {
        if (error) *error = "out of memory writing " + path;
        return false;
    }
}
}  // namespace hostcommon
