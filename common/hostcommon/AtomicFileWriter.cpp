/*
 * Each entry point reports failure by its result plus an optional message, and turns a
 * std::exception into a failure instead of letting it out. A plain read goes straight to readAt
 * and takes no lock. Writing and updating both build a LockedFolder, whose open must succeed
 * before its descriptor, name or replace is used. From then on the file is reached relative to the
 * locked descriptor, so renaming the folder meanwhile cannot split one operation over two places.
 */
#include "hostcommon/AtomicFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <vector>

namespace hostcommon {
namespace {
// Returns false in every case, so a caller can report and leave in one statement. A code of 0
// leaves out the system's text, and a null error drops the message.
bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + (code ? std::string(": ") + std::strerror(code) : std::string());
    return false;
}

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice, and the second close could hit a descriptor opened since.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The folder and the name of a path ("a/b/c.ini" -> "a/b", "c.ini").
bool splitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    // "c.ini" gives the folder ".", "/c.ini" gives "/", and "a/b/" leaves an empty name, which is
    // refused below.
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

AtomicFileWriter::ReadResult readAt(int folder, const std::string& name, std::string& content, size_t limit,
                                    std::string* error) {
    using R = AtomicFileWriter::ReadResult;
    content.clear();
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for
    // a regular file could reject it.
    Fd f(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return R::kMissing;
        fail(error, "cannot open " + name, errno);
        return R::kFailed;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        fail(error, "cannot look at " + name, errno);
        return R::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(error, name + " is not a regular file", 0);
        return R::kFailed;
    }
    // An early refusal that saves reading a large file. The size may still grow after fstat, so
    // the loop below checks the limit again on the bytes it really gets.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        fail(error, name + " is larger than " + std::to_string(limit) + " bytes", 0);
        return R::kFailed;
    }
    content.reserve(static_cast<size_t>(st.st_size));
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(error, "cannot read " + name, errno);
            content.clear();
            return R::kFailed;
        }
        if (n == 0) break;
        // Checked before the append, so content never passes the limit. It is cleared on failure
        // so that no caller takes a part for the whole.
        if (content.size() + static_cast<size_t>(n) > limit) {
            fail(error, name + " is larger than " + std::to_string(limit) + " bytes", 0);
            content.clear();
            return R::kFailed;
        }
        content.append(chunk, static_cast<size_t>(n));
    }
    return R::kRead;
}

// Temporary files of this name left by writers that died (under the lock, no
// writer of it is at work).
void removeStale(int folder, const std::string& prefix) {
    // A second, independent open of the folder: closedir closes this descriptor, while the
    // caller's own one, which carries the lock, stays open.
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // The names are gathered first and removed after the listing ends, so the folder does not
    // change while it is being read. Failures are ignored, since a leftover file does not hinder
    // the write.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& s : stale) ::unlinkat(folder, s.c_str(), 0);
}

// Six bytes become twelve hex digits, high half first: 0xA7 gives "a7".
std::string randomPart() {
    uint8_t bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: O_EXCL keeps the name unique, this only spreads the tries.
        static std::atomic<uint32_t> counter{0};
        const uint64_t mix = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(std::time(nullptr)) ^
                             (static_cast<uint64_t>(++counter) * 0x9E3779B97F4A7C15ull);
        // Only six of the eight bytes of mix are taken.
        std::memcpy(bytes, &mix, sizeof bytes);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// One write may accept only part of the data, so the loop goes on from what is done. A result of 0
// counts as failure, or the loop could spin forever. Empty content succeeds without any call.
bool writeAll(int fd, std::string_view content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The locked folder of one write: open, locked, stale temporary files gone.
class LockedFolder {
public:
    bool open(const std::string& path, const AtomicFileWriter::Options& options, std::string* error) {
        std::string folder;
        if (!splitPath(path, folder, name_)) return fail(error, "no file name in " + path, 0);
        if (options.createFolder) {
            std::error_code ec;
            // The error code is not looked at: if the folder is still missing, the open below
            // fails and reports it.
            std::filesystem::create_directories(folder, ec);
        }
        fd_.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_.fd < 0) return fail(error, "cannot open the folder " + folder, errno);
        int rc;
        do {
            // Waits until any other holder is done. The lock is on the folder because the rename
            // puts a new file under the name, and a lock on the old file would not stop someone
            // opening the new one. It lasts until fd_ is closed with this object.
            rc = ::flock(fd_.fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) return fail(error, "cannot lock the folder " + folder, errno);
        removeStale(fd_.fd, AtomicFileWriter::tempPrefix(name_));
        return true;
    }

    int fd() const { return fd_.fd; }
    const std::string& name() const { return name_; }

    // Writes the content beside the file and renames it over the file.
    bool replace(std::string_view content, uint32_t mode, std::string* error) {
        struct stat old {};
        const bool hadOld = ::fstatat(fd_.fd, name_.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
        // An asked mode wins, then the old file's: 0100640 & 07777 is 0640. A 0 means that neither
        // gave one, and the umask decides.
        const uint32_t finalMode = mode ? mode : (hadOld ? (old.st_mode & 07777) : 0);
        // A file of restricted mode is never readable by others, not even while it is written.
        const mode_t createMode = finalMode ? 0600 : 0666;
        const std::string prefix = AtomicFileWriter::tempPrefix(name_);
        std::string temp;
        Fd out;
        // Only a name already taken is worth another try; any other error would come back each
        // time. The bound keeps the loop finite.
        for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
            temp = prefix + randomPart();
            out.fd = ::openat(fd_.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            if (out.fd < 0 && errno != EEXIST) return fail(error, "cannot make a temporary file for " + name_, errno);
        }
        if (out.fd < 0) return fail(error, "no free temporary name for " + name_, EEXIST);
        // Covers every early return below. It is declared after temp, so it is destroyed first and
        // its reference to the name is still valid.
        struct RemoveTemp {
            int folder;
            const std::string& name;
            bool armed = true;
            ~RemoveTemp() {
                if (armed) ::unlinkat(folder, name.c_str(), 0);
            }
        } removeTemp{fd_.fd, temp};
        // fchmod is not subject to the umask, unlike the mode given to openat, so the file gets
        // exactly these bits.
        if (finalMode && ::fchmod(out.fd, finalMode) != 0) return fail(error, "cannot set the mode of " + temp, errno);
        if (!writeAll(out.fd, content)) return fail(error, "cannot write " + temp, errno);
        // Must come before the rename: otherwise a crash could leave the final name on data that
        // never reached the disk.
        if (::fsync(out.fd) != 0) return fail(error, "cannot sync " + temp, errno);
        // Ownership is given up before closing, so the destructor does not close the number again.
        // The result counts because some file systems report a failed write only at close.
        const int closing = out.fd;
        out.fd = -1;
        if (::close(closing) != 0) return fail(error, "cannot write " + temp, errno);
        if (::renameat(fd_.fd, temp.c_str(), fd_.fd, name_.c_str()) != 0)
            return fail(error, "cannot replace " + name_, errno);
        // The temporary name is gone after the rename, so there is nothing left to remove.
        removeTemp.armed = false;
        // The rename itself lasts only once the folder is synced; a folder
        // that cannot be synced still holds the new file.
        ::fsync(fd_.fd);
        return true;
    }

private:
    Fd fd_;
    std::string name_;
};
}  // namespace

// Both the cleaning up and the making of temporary files take the name start from here; if they
// differed, leftovers would not be found.
std::string AtomicFileWriter::tempPrefix(const std::string& fileName) { return "." + fileName + ".tmp-"; }

AtomicFileWriter::ReadResult AtomicFileWriter::read(const std::string& path, std::string& content, size_t limit,
                                                    std::string* error) {
    try {
        // No lock is needed: a rename swaps the whole file, and a reader that already opened the
        // old one goes on reading that one.
        return readAt(AT_FDCWD, path, content, limit, error);
    } catch (const std::exception&) {
        content.clear();
        fail(error, "out of memory reading " + path, 0);
        return ReadResult::kFailed;
    }
}

bool AtomicFileWriter::write(const std::string& path, std::string_view content, const Options& options,
                             std::string* error) {
    try {
        LockedFolder folder;
        return folder.open(path, options, error) && folder.replace(content, options.mode, error);
    } catch (const std::exception&) {
        return fail(error, "out of memory writing " + path, 0);
    }
}

// The lock is held while edit runs. So edit must not call write or update for a file in the same
// folder: that call would open the folder anew and wait for this lock forever.
bool AtomicFileWriter::update(const std::string& path, const Edit& edit, const Options& options, std::string* error) {
    try {
        LockedFolder folder;
        if (!folder.open(path, options, error)) return false;
        std::string content;
        const ReadResult found = readAt(folder.fd(), folder.name(), content, options.readLimit, error);
        if (found == ReadResult::kFailed) return false;
        // An empty edit function writes nothing, just like one that answers false.
        if (!edit || !edit(found, content, error)) return false;
        return folder.replace(content, options.mode, error);
    } catch (const std::exception&) {
        return fail(error, "out of memory writing " + path, 0);
    }
}
}  // namespace hostcommon
