#include "host/app/ClientFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "hostcommon/AtomicFileWriter.h"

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

std::string ClientFolder::pointedConfig(const std::string& old, const std::string& ip, uint16_t port) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < old.size();) {
        size_t nl = old.find('\n', pos);
        if (nl == std::string::npos) nl = old.size();
        std::string line = old.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = nl + 1;
    }
    std::vector<std::string> out;
    bool inNetwork = false, sawNetwork = false, wroteIp = false, wrotePort = false;
    auto finishNetwork = [&] {
        if (!inNetwork) return;
        if (!wroteIp) out.push_back("ip=" + ip);
        if (!wrotePort) out.push_back("port=" + std::to_string(port));
        wroteIp = wrotePort = true;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            // Keys missing from the section go before the next one (blank lines stay where they were).
            while (inNetwork && !out.empty() && out.back().empty() && (!wroteIp || !wrotePort)) out.pop_back();
            finishNetwork();
            inNetwork = line.rfind("[Network]", 0) == 0;
            sawNetwork = sawNetwork || inNetwork;
            out.push_back(line);
            continue;
        }
        if (inNetwork && line.rfind("ip=", 0) == 0) {
            out.push_back("ip=" + ip);
            wroteIp = true;
        } else if (inNetwork && line.rfind("port=", 0) == 0) {
            out.push_back("port=" + std::to_string(port));
            wrotePort = true;
        } else {
            out.push_back(line);
        }
    }
    finishNetwork();
    if (!sawNetwork) {
        out.push_back("[Network]");
        out.push_back("ip=" + ip);
        out.push_back("port=" + std::to_string(port));
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

bool ClientFolder::pointAt(const std::string& ip, uint16_t port, std::string& error) const {
    const std::string file = (std::filesystem::path(path_) / "config.ini").string();
    auto point = [&](hostcommon::AtomicFileWriter::ReadResult, std::string& content, std::string*) {
        content = pointedConfig(content, ip, port);
        return true;
    };
    std::string why;
    if (hostcommon::AtomicFileWriter::update(file, point, hostcommon::AtomicFileWriter::Options{}, &why)) return true;
    error = "cannot write " + file + ": " + why;
    return false;
}
}  // namespace headless
