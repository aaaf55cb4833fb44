#include "host/sim/SchemeEngine.h"

#include <fstream>
#include <iterator>

#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"

namespace standin {

bool SchemeEngine::load(const char* fileName, qen::ISchemeUpdateSink* sink, bool) {
    try {
        loads_.push_back(fileName ? fileName : "");
        lastError_.clear();
        if (!fileName || !sink) {
            lastError_ = "no file name or no sink";
            return false;
        }
        if (failing_.count(fileName)) {
            lastError_ = "load made to fail";
            return false;
        }
        std::ifstream in(mapPath(fileName), std::ios::binary);
        if (!in) {
            lastError_ = "cannot open the file";
            return false;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            lastError_ = "cannot read the file";
            return false;
        }
        CsvTable table;
        if (!parseCsvTable(bytes, table, &lastError_)) return false;
        CsvTableReader reader(table);
        return sink->OnSchemeLoad(static_cast<qen::ICSVReader*>(&reader), fileName);
    } catch (...) {
        lastError_ = "out of memory";
        return false;
    }
}

}  // namespace standin
