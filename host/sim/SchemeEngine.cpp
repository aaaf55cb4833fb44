#include "host/sim/SchemeEngine.h"
#include "host/morvek/StandIn.h"
#include "morvek/Application.h"

namespace standin {
// Placeholder until the CSV reader lands: a present file loads as an empty table.
namespace {
class EmptyReader : public qen::ICSVReader {
public:
    int32_t getRowCount() override { return 0; }
    int32_t getColCount(int32_t) override { return 0; }
    int32_t getInt(int32_t, int32_t, int32_t d) override { return d; }
    bool getString(int32_t, int32_t, char*, int32_t*) override { return false; }
};
}  // namespace

bool SchemeEngine::load(const char* fileName, qen::ISchemeUpdateSink* sink, bool) {
    loads_.push_back(fileName ? fileName : "");
    if (!fileName || !sink || failing_.count(fileName)) return false;
    if (!qen::fileExists(fileName)) return false;
    EmptyReader reader;
    return sink->OnSchemeLoad(static_cast<qen::ICSVReader*>(&reader), fileName);
}
}  // namespace standin
