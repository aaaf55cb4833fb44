// The client folder a headless run works in. The run writes into it
// ("config.ini" and the player's files), so by default it is a fresh
// temporary copy of the bundled folder, removed afterwards, and the source
// stays clean; with --in-place it is the folder itself.
#pragma once
#include <cstdint>
#include <string>

namespace headless {
class ClientFolder {
public:
    ClientFolder() = default;
    ~ClientFolder();
    ClientFolder(const ClientFolder&) = delete;
    ClientFolder& operator=(const ClientFolder&) = delete;

    // False with the reason when the copy cannot be made.
    bool open(const std::string& source, bool inPlace, std::string& error);
    const std::string& path() const { return path_; }

    // Points "config.ini"'s Network section (ip and port) at the server,
    // keeping every other line. The keys are found as the base library finds
    // them (hostcommon::IniText: names of any case, spaces around them), so
    // the library reads the address written here. The file is replaced whole
    // under the folder's lock, and one that exists but cannot be read is
    // left alone.
    bool pointAt(const std::string& ip, uint16_t port, std::string& error) const;

private:
    std::string path_;
    std::string temporary_;  // the copy to remove, when there is one
};
}  // namespace headless
