/*
 * Turns a line-based text into a WorldMap, or into one error that names the line. load fetches the
 * text and hands it to parse, which runs a fresh Reader over it: run cuts the lines, lineOf picks
 * a handler by the first word, and the handlers fill a map held aside. The caller's map is
 * replaced only after the whole text has passed, so a failure leaves it as it was. A "map" line
 * must come before the other entries, and while a grid is open each line is a row or its "end".
 */
#include "host/sim/WorldMapReader.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <vector>
#include "host/morvek/StandIn.h"
#include "hostcommon/AtomicFileWriter.h"

namespace standin {
namespace {
// Splits at runs of spaces and tabs, so no word is empty. The words are views into the line and
// live only as long as its text.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole text must be the number: "12x" stops short of the end and fails, as do an empty text
// and a leading plus. out is written only on success.
template <typename T>
bool number(std::string_view text, T& out, T low, T high) {
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value < low || value > high) return false;
    out = value;
    return true;
}

class Reader {
public:
    explicit Reader(WorldMap& out) : out_(out) {}

    bool run(std::string_view text, std::string& error) {
        if (text.size() > WorldMapReader::kMaxFileBytes) return fail(0, "the file is larger than 16 MiB", error);
        size_t pos = 0;
        uint32_t lineNo = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // A last line without a line feed is still read; pos then passes the size and ends the
            // loop. A line feed at the very end adds no empty line.
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            // Accepts CRLF files; without this a grid row would be one character too long and
            // "end" would not match.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > WorldMapReader::kMaxLineBytes) return fail(lineNo, "the line is too long", error);
            if (!lineOf(line, lineNo)) return fail(lineNo, problem_, error);
        }
        if (!map_) return fail(lineNo, "no \"map <width> <height>\" line", error);
        // An open grid with rows due would also fail the next test, so this one comes first to
        // give the more exact message.
        if (rowsLeft_ > 0) return fail(lineNo, "the grid has fewer rows than the map's height", error);
        if (inGrid_) return fail(lineNo, "the grid has no \"end\" line", error);
        out_ = std::move(*map_);
        return true;
    }

private:
    bool fail(uint32_t line, const std::string& what, std::string& error) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    // Keeps the reason and answers false, so a handler can return it directly; run adds the line
    // number.
    bool problem(const std::string& what) {
        problem_ = what;
        return false;
    }

    bool lineOf(std::string_view line, uint32_t lineNo) {
        // Must come before the split and the comment test: inside a grid a leading '#' is a
        // blocked tile, and an empty line is an error instead of being skipped.
        if (inGrid_) return gridRow(line);
        const std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0][0] == '#') return true;
        const std::string_view key = w[0];
        if (key == "map") return mapLine(w);
        // The handlers below use map_ without a test, so none may run before it is filled. Blank
        // lines and comments may still precede the "map" line.
        if (!map_) return problem("the first line must be \"map <width> <height>\"");
        if (key == "start") return startLine(w);
        if (key == "grid") return gridLine(w);
        if (key == "area") return areaLine(w);
        if (key == "npc" || key == "monster" || key == "box" || key == "mast" || key == "person" || key == "tank")
            return entityLine(w);
        return problem("unknown line \"" + std::string(key) + "\"");
    }

    bool mapLine(const std::vector<std::string_view>& w) {
        if (map_) return problem("a second \"map\" line");
        int32_t width = 0, height = 0;
        if (w.size() != 3 || !number(w[1], width, 1, kMaxMapSide) || !number(w[2], height, 1, kMaxMapSide))
            return problem("\"map\" needs a width and a height of 1 to " + std::to_string(kMaxMapSide));
        map_.emplace(width, height);
        return true;
    }

    // Shared by the start and entity lines. It checks only that the tile is a real place on the
    // map; whether it is blocked matters to "start" alone.
    bool tile(std::string_view xs, std::string_view ys, MapTile& t, const char* what) {
        if (!number(xs, t.x, INT32_MIN, INT32_MAX) || !number(ys, t.y, INT32_MIN, INT32_MAX))
            return problem(std::string(what) + ": the tile needs two whole numbers");
        if (!map_->inside(t.x, t.y))
            return problem(std::string(what) + ": the tile " + std::to_string(t.x) + "," + std::to_string(t.y) +
                           " is outside the map");
        if (t.x == 0 && t.y == 0) return problem(std::string(what) + ": the tile 0,0 stands for no tile");
        return true;
    }

    bool startLine(const std::vector<std::string_view>& w) {
        MapTile t;
        if (w.size() != 3) return problem("\"start\" needs a tile x and y");
        if (!tile(w[1], w[2], t, "start")) return false;
        // Before the grid is read every tile is still free, so the test would say nothing; in that
        // case gridRow makes it at the "end" line.
        if (map_->blocked(t.x, t.y) && gridRead_) return problem("start: the tile is blocked");
        map_->setStart(t.x, t.y);
        startSet_ = true;
        return true;
    }

    bool gridLine(const std::vector<std::string_view>& w) {
        if (w.size() != 1) return problem("\"grid\" stands alone on its line");
        if (gridRead_) return problem("a second grid");
        inGrid_ = true;
        gridRead_ = true;
        rowsLeft_ = map_->height();
        return true;
    }

    bool gridRow(std::string_view line) {
        if (rowsLeft_ == 0) {
            // The raw line is compared, so "end" with a space around it is refused.
            if (line != "end") return problem("the grid has more rows than the map's height (or no \"end\")");
            inGrid_ = false;
            const MapTile s = map_->start();
            // Covers a "start" line placed above the grid. A start that the file never gave is the
            // map's centre and is not tested.
            if (startSet_ && map_->blocked(s.x, s.y)) return problem("start: the tile is blocked");
            return true;
        }
        if (line.size() != static_cast<size_t>(map_->width()))
            return problem("a grid row needs exactly " + std::to_string(map_->width()) + " characters");
        // Rows fill from the top: with height 10, rowsLeft_ 10 gives row 0 and rowsLeft_ 1 gives
        // row 9.
        const int32_t y = map_->height() - rowsLeft_;
        // Checks the row before writing it, so the message can name the character and setRow below
        // has no reason left to fail.
        for (size_t x = 0; x < line.size(); ++x) {
            uint32_t f = 0;
            if (!WorldMap::flagsOf(line[x], f))
                return problem(std::string("the grid character '") + line[x] + "' is none of . # w n o");
        }
        map_->setRow(y, std::string(line));
        --rowsLeft_;
        return true;
    }

    bool areaLine(const std::vector<std::string_view>& w) {
        // The count is exact, so an area's name cannot hold a space.
        if (w.size() != 7) return problem("\"area\" needs an id, left, top, right, bottom and a name");
        WorldArea a;
        if (!number(w[1], a.id, 1u, UINT32_MAX)) return problem("area: the id must be 1 or more");
        int32_t* fields[4] = {&a.left, &a.top, &a.right, &a.bottom};
        for (int i = 0; i < 4; ++i)
            if (!number(w[2 + i], *fields[i], INT32_MIN, INT32_MAX)) return problem("area: bad rectangle");
        // Both edges are inclusive: left equal to right is an area one tile wide, not an empty
        // one. The rectangle may reach past the grid.
        if (a.left > a.right || a.top > a.bottom) return problem("area: the rectangle is empty");
        if (!nameOf(w[6], a.name, "area")) return false;
        map_->addArea(a);
        return true;
    }

    bool nameOf(std::string_view text, std::string& out, const char* what) {
        if (text.empty() || text.size() > WorldMapReader::kMaxNameBytes)
            return problem(std::string(what) + ": a name has 1 to 31 bytes");
        out.assign(text);
        return true;
    }

    // npc <record> <x> <y> | monster <record> <level> <x> <y> | box|mast|person|tank <x> <y>, then key=value words.
    bool entityLine(const std::vector<std::string_view>& w) {
        const std::string_view key = w[0];
        EntitySpawn s;
        // Index of the next unread word; it moves past the fixed words, then walks the key=value
        // words.
        size_t next = 1;
        if (key == "npc" || key == "monster") {
            s.kind = EntityKind::kNpc;
            if (w.size() < (key == "npc" ? 4u : 5u) || !number(w[1], s.record, 1u, UINT32_MAX))
                return problem(std::string(key) + ": needs a record id of 1 or more" +
                               (key == "monster" ? ", a level" : "") + " and a tile");
            next = 2;
            // The level is read, and next moved on, only for a monster, since the left side of &&
            // decides first.
            if (key == "monster" && !number(w[next++], s.level, 0, 1000000))
                return problem("monster: the level must be 0 to 1000000");
        } else {
            s.kind = key == "box"      ? EntityKind::kBox
                     : key == "mast"   ? EntityKind::kMast
                     : key == "person" ? EntityKind::kPerson
                                       : EntityKind::kTank;
            if (w.size() < 3) return problem(std::string(key) + ": needs a tile");
        }
        // The size tests above make both words exist: next is 2 of at least 4 words for an npc, 3
        // of 5 for a monster, 1 of 3 for the rest.
        if (!tile(w[next], w[next + 1], s.tile, std::string(key).c_str())) return false;
        next += 2;

        const bool npcKind = s.kind == EntityKind::kNpc;
        // Record fields that the line gives; a record shared by several lines
        // takes the first line's values where a later one gives none.
        std::optional<int32_t> type, interaction;
        std::set<std::string_view> seen;
        for (; next < w.size(); ++next) {
            const std::string_view word = w[next];
            const size_t eq = word.find('=');
            // Only the first '=' splits, so "name=a=b" gives the name "a=b". An empty value passes
            // here and is refused by the key's own check.
            if (eq == std::string_view::npos || eq == 0)
                return problem(std::string(key) + ": \"" + std::string(word) + "\" is not key=value");
            const std::string_view k = word.substr(0, eq), v = word.substr(eq + 1);
            if (!seen.insert(k).second) return problem(std::string(key) + ": " + std::string(k) + " given twice");
            bool ok = true;
            int32_t n = 0;
            if (k == "name") {
                if (!nameOf(v, s.name, std::string(key).c_str())) return false;
            } else if (k == "facing") {
                ok = number(v, s.facing, -3600, 3600);
            } else if (k == "uid") {
                ok = number(v, s.uid, uint64_t{1}, UINT64_MAX);
                // Unique over the whole file, not just this line. 0 is out of range because in a
                // spawn it asks the world to give one.
                if (ok && !uids_.insert(s.uid).second) return problem(std::string(key) + ": uid used twice");
            } else if (k == "serial") {
                ok = number(v, s.serial, 1u, UINT32_MAX);
                if (ok && !serials_.insert(s.serial).second) return problem(std::string(key) + ": serial used twice");
            } else if (k == "level" && key != "monster") {
                // A monster has its level among the fixed words, so "level=" there ends as an
                // unknown key.
                ok = number(v, s.level, 0, 1000000);
            } else if (k == "type" && npcKind) {
                ok = number(v, n, 0, 1000);
                type = n;
            } else if (k == "interaction" && npcKind) {
                ok = number(v, n, 0, 1000);
                interaction = n;
            } else if (k == "dbid" && s.kind == EntityKind::kPerson) {
                ok = number(v, s.dbId, 1u, UINT32_MAX);
            } else if (k == "kind" && s.kind == EntityKind::kBox) {
                ok = number(v, s.boxKind, 0, 1000);
            } else if (k == "kind" && s.kind == EntityKind::kTank) {
                // The braces give both bounds the type of tankKind, as the template needs; 256
                // does not fit that type and fails to parse.
                ok = number(v, s.tankKind, uint8_t{0}, uint8_t{255});
            } else if (k == "target" && s.kind == EntityKind::kMast) {
                ok = number(v, s.targetMap, 1u, UINT32_MAX);
            } else {
                // Also reached by a key that belongs to another kind, such as "target" on a box.
                return problem(std::string(key) + ": unknown key \"" + std::string(k) + "\"");
            }
            if (!ok) return problem(std::string(key) + ": bad value for " + std::string(k));
        }
        if (npcKind) {
            auto known = map_->records().find(s.record);
            // The first line to name a record id creates the record. "npc 7 10 12" gives type 3,
            // interaction 1 and the name "NPC7"; "monster 9 5 10 12" gives 0, 0, level 5 and
            // "Monster9".
            if (known == map_->records().end()) {
                SCreatureRecord record{};
                record.creatureType = type.value_or(key == "npc" ? 3 : 0);
                record.interactionType = interaction.value_or(key == "npc" ? 1 : 0);
                record.level = s.level;
                if (s.name.empty()) s.name = (key == "npc" ? "NPC" : "Monster") + std::to_string(s.record);
                // The copy has no bound of its own and relies on nameOf's length limit; the
                // longest made-up name, "Monster4294967295", has 17 bytes.
                std::memcpy(record.name, s.name.data(), s.name.size());
                map_->setRecord(s.record, record);
            } else {
                // A later line may leave fields out or repeat them, but not change them. The level
                // is not compared: each spawn keeps its own, while the record holds the first
                // line's.
                const SCreatureRecord& r = known->second;
                const bool sameName = s.name.empty() || std::strncmp(r.name, s.name.c_str(), kCreatureNameField) == 0;
                if ((type && *type != r.creatureType) || (interaction && *interaction != r.interactionType) ||
                    !sameName)
                    return problem(std::string(key) + ": record " + std::to_string(s.record) +
                                   " was given another name, type or interaction before");
                // Takes over the record's name, so each spawn of the NPC kind ends up with one.
                // The length is bounded by the field, in case the name fills it.
                if (s.name.empty()) s.name.assign(r.name, strnlen(r.name, kCreatureNameField));
            }
        }
        map_->addSpawn(s);
        return true;
    }

    WorldMap& out_;
    std::optional<WorldMap> map_;
    std::string problem_;
    bool inGrid_ = false;
    bool gridRead_ = false;
    bool startSet_ = false;
    int32_t rowsLeft_ = 0;
    // Ids seen so far in this text, kept across lines to refuse repeats.
    std::set<uint64_t> uids_;
    std::set<uint32_t> serials_;
};
}  // namespace

bool WorldMapReader::parse(std::string_view text, WorldMap& map, std::string& error) {
    Reader reader(map);
    return reader.run(text, error);
}

WorldMapReader::LoadResult WorldMapReader::load(const std::string& libraryPath, WorldMap& map, std::string& error) {
    using Read = hostcommon::AtomicFileWriter::ReadResult;
    std::string text, why;
    switch (hostcommon::AtomicFileWriter::read(mapPath(libraryPath.c_str()), text, kMaxFileBytes, &why)) {
        case Read::kMissing:
            return LoadResult::kMissing;
        case Read::kFailed:
            error = libraryPath + " cannot be read: " + why;
            return LoadResult::kFailed;
        case Read::kRead:
            break;
    }
    std::string problem;
    if (!parse(text, map, problem)) {
        error = libraryPath + " " + problem;
        return LoadResult::kFailed;
    }
    return LoadResult::kLoaded;
}

}  // namespace standin
