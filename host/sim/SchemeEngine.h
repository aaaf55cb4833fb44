// The stand-in's table engine: reads a CSV file from the client root and hands
// the sink a reader over its rows. It keeps no sink after a load.
#pragma once
#include <set>
#include <string>
#include <vector>
#include "client/ISchemeEngine.h"

namespace standin {
class SchemeEngine : public ISchemeEngine {
public:
    bool load(const char* fileName, qen::ISchemeUpdateSink* sink, bool flag) override;
    // Loads of this library file name fail as if the file were missing.
    void failLoad(const std::string& fileName) { failing_.insert(fileName); }
    const std::vector<std::string>& loads() const { return loads_; }
    void clearRecords() { loads_.clear(); }

private:
    std::set<std::string> failing_;
    std::vector<std::string> loads_;
};
}  // namespace standin
