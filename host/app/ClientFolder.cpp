/*
 * Gives a run its working folder and writes the server's address into that folder's configuration.
 * open() has to succeed before pointAt(), which builds the file's path from path_. temporary_ is
 * set only for a copy, and it alone decides what the destructor deletes.
 */
#include "host/app/ClientFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "hostcommon/AtomicFileWriter.h"
#include "hostcommon/IniText.h"

namespace headless {
ClientFolder::~ClientFolder() {
    std::error_code ec;
    if (!temporary_.empty()) std::filesystem::remove_all(temporary_, ec);
}

bool ClientFolder::open(const std::string& source, bool inPlace, std::string& error) {
    if (inPlace) {
        path_ = source;
        return true;
    }
    char pattern[] = "/tmp/headless-client-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error = "cannot make a temporary folder";
        return false;
    }
    // Recorded before the copy starts, so the destructor also removes a half-made copy; path_
    // stays as it was until the copy has succeeded.
    temporary_ = pattern;
    std::error_code ec;
    std::filesystem::copy(source, temporary_, std::filesystem::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy " + source + ": " + ec.message();
        return false;
    }
    path_ = temporary_;
    return true;
}

bool ClientFolder::pointAt(const std::string& ip, uint16_t port, std::string& error) const {
    const std::string file = (std::filesystem::path(path_) / "config.ini").string();
    auto point = [&](hostcommon::AtomicFileWriter::ReadResult, std::string& content, std::string* why) {
        hostcommon::IniText ini(content);
        // A refused key ends the edit before content is assigned, so ip and port are handed back
        // together or not at all.
        if (!ini.set("Network", "ip", ip) || !ini.set("Network", "port", std::to_string(port))) {
            if (why) *why = "the address " + ip + " is no configuration value";
            return false;
        }
        content = ini.text();
        return true;
    };
    std::string why;
    if (hostcommon::AtomicFileWriter::update(file, point, hostcommon::AtomicFileWriter::Options{}, &why)) return true;
    error = "cannot write " + file + ": " + why;
    return false;
}
}  // namespace headless
