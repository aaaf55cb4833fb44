// The stand-in's table engine: reads a CSV file from the client root (the
// format is in CsvParser.h) and hands the sink a reader over its rows for the
// length of the call. It keeps no sink after a load, so nothing stays
// registered and there are no reloads.
#pragma once
#include <set>
#include <string>
#include <vector>
#include "client/ISchemeEngine.h"

namespace standin {
class SchemeEngine : public ISchemeEngine {
public:
    // False for a missing or malformed file, else what the sink answered.
    bool load(const char* fileName, qen::ISchemeUpdateSink* sink, bool flag) override;
    // Loads of this library file name fail as if the file were missing.
    void failLoad(const std::string& fileName) { failing_.insert(fileName); }
    // Every load asked for, in order (library file names).
    const std::vector<std::string>& loads() const { return loads_; }
    // Why the last refused file was refused ("" after a load that reached its sink).
    const std::string& lastError() const { return lastError_; }
    void clearRecords() {
        loads_.clear();
        lastError_.clear();
    }

private:
    std::set<std::string> failing_;
    std::vector<std::string> loads_;
    std::string lastError_;
};
}  // namespace standin
