#include "host/sim/EntityClient.h"
#include <cstring>
#include <fstream>
#include <sstream>
#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"
#include "host/sim/StandInViews.h"

namespace standin {
namespace {
template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

SMapScheme toScheme(const MapRecord& record) {
    SMapScheme scheme{};
    copyText(scheme.name, record.name);
    scheme.flag = record.flag;
    scheme.nation = record.nation;
    copyText(scheme.mapFile, record.file);
    copyText(scheme.secondFile, record.second);
    return scheme;
}

uint32_t toU32(const std::string& text) {
    try {
        return static_cast<uint32_t>(std::stoul(text));
    } catch (...) {
        return 0;
    }
}
}  // namespace

void EntityClient::takeMapEntryValue(uint32_t value) { calls_.push_back("entry value " + std::to_string(value)); }
void EntityClient::takeMapId(uint32_t mapId) { calls_.push_back("map id " + std::to_string(mapId)); }
void EntityClient::takeMapEntryWord(uint32_t word) { calls_.push_back("entry word " + std::to_string(word)); }

const SEquipRule* EntityClient::getEquipRule(uint32_t itemId, uint32_t flag) {
    return views().getEquipRule(itemId, flag);
}
const SAppearanceRule* EntityClient::getAppearanceRule(uint32_t itemId, uint32_t sex) {
    return views().getAppearanceRule(itemId, sex);
}

const SMapScheme* EntityClient::getMapScheme(uint32_t mapId) {
    loadTable();
    lookups_.push_back(mapId);
    auto it = maps_.find(mapId);
    return it == maps_.end() ? nullptr : &it->second;
}

void EntityClient::setMap(uint32_t mapId, const MapRecord& record) {
    loadTable();
    maps_[mapId] = toScheme(record);
}

void EntityClient::removeMap(uint32_t mapId) {
    loadTable();
    maps_.erase(mapId);
}

void EntityClient::loadTable() {
    if (tableRead_) return;
    tableRead_ = true;
    std::ifstream in(mapPath("Scp\\MapScheme.csv"), std::ios::binary);
    if (!in) return;
    std::stringstream bytes;
    bytes << in.rdbuf();
    CsvTable table;
    if (!parseCsvTable(bytes.str(), table)) return;
    for (const CsvRecord& row : table.rows) {
        if (row.size() < 6) continue;
        MapRecord record;
        record.name = row[1];
        record.flag = toU32(row[2]);
        record.nation = toU32(row[3]);
        record.file = row[4];
        record.second = row[5];
        maps_[toU32(row[0])] = toScheme(record);
    }
}

}  // namespace standin
