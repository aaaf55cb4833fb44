// Configuration files ("config.ini"), read and written back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "morvek/Export.h"

namespace qen {
// A file name without a folder is found in the client root; backslash paths
// are mapped to the file system.
class MORVEK_API IniFile {
public:
    explicit IniFile(const char* fileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    int32_t getInt(const char* section, const char* key, int32_t defaultValue) const;
    std::string getString(const char* section, const char* key, const char* defaultValue) const;
    // Both write the file back at once.
    bool setInt(const char* section, const char* key, int32_t value);
    bool setString(const char* section, const char* key, const char* value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
}  // namespace qen
