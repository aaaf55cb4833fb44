// The stand-in's trace lines of one level as UTF-8 texts without their line ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/morvek/StandIn.h"

namespace tracetest {

inline std::vector<std::string> linesAt(uint32_t level) {
    std::vector<std::string> out;
    for (const standin::TraceLine& line : standin::traceLines()) {
        if (line.level != level) continue;
        std::string text = standin::gbkToUtf8(line.text);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out.push_back(text);
    }
    return out;
}

}  // namespace tracetest
