// The client root and the mapping of the library's backslash paths under it.
#include <sys/stat.h>
#include <mutex>
#include <string>
#include <vector>
#include "host/morvek/StandIn.h"
#include "morvek/Application.h"

namespace {
// A path that can never be opened or created: /dev/null is not a folder.
constexpr const char* kRefusedPath = "/dev/null/refused-path";

struct RootState {
    std::mutex mutex;
    std::string root = ".";
};

RootState& rootState() {
    static RootState s;
    return s;
}

std::string currentRoot() {
    std::lock_guard<std::mutex> lock(rootState().mutex);
    return rootState().root;
}

std::string trimTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

namespace standin {
void setWorkDirectory(const std::string& directory) {
    std::string root = directory.empty() ? std::string(".") : directory;
    for (char& c : root) {
        if (c == '\\') c = '/';
    }
    std::lock_guard<std::mutex> lock(rootState().mutex);
    rootState().root = trimTrailingSeparators(root);
}

std::string mapPath(const char* libraryPath) {
    const std::string root = currentRoot();
    std::string path = libraryPath ? libraryPath : "";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // A path the library built from getWorkDirectory() already names the root.
    if (path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
        (path.size() == root.size() || path[root.size()] == '/')) {
        path.erase(0, root.size());
    }
    // Split into components; "." and empty ones drop out, ".." is refused so
    // that no path leaves the client root.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") return kRefusedPath;
        if (!part.empty() && part != ".") parts.push_back(part);
        pos = next + 1;
    }
    std::string mapped = root;
    for (const std::string& part : parts) {
        mapped += '/';
        mapped += part;
    }
    return mapped;
}
}  // namespace standin

namespace qen {
bool fileExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st {};
    return ::stat(standin::mapPath(path).c_str(), &st) == 0;
}

const char* getWorkDirectory() {
    thread_local std::string copy;
    copy = currentRoot();
    return copy.c_str();
}
}  // namespace qen
