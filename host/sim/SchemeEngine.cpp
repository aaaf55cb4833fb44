/*
 * Loads a table in one synchronous pass: the file is read, parsed into rows and offered to the
 * sink through a reader, and a failure before the sink leaves its reason in lastError_.
 */
#include "host/sim/SchemeEngine.h"

#include <string>

#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"
#include "hostcommon/AtomicFileWriter.h"

namespace standin {

bool SchemeEngine::load(const char* fileName, qen::ISchemeUpdateSink* sink, bool) {
    // The sink's call is covered too, so an exception thrown there comes back as false.
    try {
        loads_.push_back(fileName ? fileName : "");
        lastError_.clear();
        if (!fileName || !sink) {
            lastError_ = "no file name or no sink";
            return false;
        }
        // Matched against the name as passed in, before mapPath() changes it.
        if (failing_.count(fileName)) {
            lastError_ = "load made to fail";
            return false;
        }
        std::string bytes;
        switch (hostcommon::AtomicFileWriter::read(mapPath(fileName), bytes)) {
            case hostcommon::AtomicFileWriter::ReadResult::kMissing:
                lastError_ = "cannot open the file";
                return false;
            case hostcommon::AtomicFileWriter::ReadResult::kFailed:
                lastError_ = "cannot read the file";
                return false;
            case hostcommon::AtomicFileWriter::ReadResult::kRead:
                break;
        }
        CsvTable table;
        if (!parseCsvTable(bytes, table, &lastError_)) return false;
        // Reader and table are locals, so the sink must not keep the reader's pointer after
        // OnSchemeLoad returns.
        CsvTableReader reader(table);
        return sink->OnSchemeLoad(static_cast<qen::ICSVReader*>(&reader), fileName);
    } catch (...) {
        lastError_ = "out of memory";
        return false;
    }
}

}  // namespace standin
