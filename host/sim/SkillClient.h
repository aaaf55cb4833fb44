// The host's skill client: cells of skill records set by the tests (the cells
// stay the test's own), and whether the host has a skill client at all.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include "client/ISkillClient.h"

namespace standin {
class SkillClient final : public ISkillClient {
public:
    const qen::XlsValue* getSkillField(uint32_t skillWord, uint32_t column) override {
        ++lookups_;
        auto found = cells_.find({skillWord, column});
        return found == cells_.end() ? nullptr : found->second;
    }

    static uint32_t word(uint16_t id, uint16_t subId) { return static_cast<uint32_t>(id) | (uint32_t(subId) << 16); }
    void setField(uint32_t skillWord, uint32_t column, const qen::XlsValue* cell) {
        cells_[{skillWord, column}] = cell;
    }
    void clearFields() { cells_.clear(); }
    // False: the host answers no skill client.
    void setPresent(bool present) { present_ = present; }
    bool present() const { return present_; }
    uint32_t lookups() const { return lookups_; }

private:
    std::map<std::pair<uint32_t, uint32_t>, const qen::XlsValue*> cells_;
    bool present_ = true;
    uint32_t lookups_ = 0;
};
}  // namespace standin
