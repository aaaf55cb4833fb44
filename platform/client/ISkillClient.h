// The host's skill client: the skill table's records.
#pragma once
#include <cstdint>

namespace qen {
class XlsValue;
}

class ISkillClient {
public:
    // A cell of the skill record keyed by the skill word (id in the low half,
    // level in the high half); null when there is no such record or column.
    virtual const qen::XlsValue* getSkillField(uint32_t skillWord, uint32_t column) = 0;

protected:
    ~ISkillClient() = default;
};
