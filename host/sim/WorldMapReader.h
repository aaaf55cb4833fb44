// Reads a stand-in world file (the map file "Maps\<stem>.mp" of a map record)
// into a WorldMap. The format is described in host/README.md. Every number,
// length and tile is checked; a bad file is refused with the line and what is
// wrong with it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "host/sim/WorldMap.h"

namespace standin {

class WorldMapReader {
public:
    // The largest world file read, in bytes, and the longest line.
    static constexpr size_t kMaxFileBytes = 16u << 20;
    static constexpr size_t kMaxLineBytes = 8192;
    // Names are kept in the records' 32-byte fields.
    static constexpr size_t kMaxNameBytes = 31;

    // False with error "line N: ..." when the text is not a valid world file;
    // map is then left as it was.
    static bool parse(std::string_view text, WorldMap& map, std::string& error);

    enum class LoadResult {
        kLoaded,
        kMissing,  // the client folder has no such file
        kFailed,   // error: "<libraryPath> " and what is wrong
    };
    // The world file at a library path of the client folder, read whole
    // (a regular file of at most kMaxFileBytes) and parsed into map. A file
    // that exists but cannot be read is a failure, never a missing file.
    static LoadResult load(const std::string& libraryPath, WorldMap& map, std::string& error);
};

}  // namespace standin
