// Arbitrary bytes as a table file: the stand-in's CSV parser and reader, then
// both assist tables' reads (a first load and a reload over it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AssistData2Manger.h"
#include "AssistDataManger.h"
#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"

namespace {
const qen::XlsValue* probe(AssistDataManger& table, uint32_t key) {
    const qen::XlsValue& v = table.getValue(key, key % 28);
    if (v.type() == qen::XlsValue::_string) (void)v.getString().size();
    if (v.type() == qen::XlsValue::_int_array) {
        const qen::XlsIntArray& a = v.getIntArray();
        // Every value is read (a short array would show); the sum wraps.
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < a.count; ++i) sum = sum + static_cast<uint32_t>(a.values[i]);
    }
    return &v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lines are not printed; assertions still record, so drop the records each run.
    standin::setTraceLevel(0);
    standin::CsvTable table;
    if (standin::parseCsvTable(std::string_view(reinterpret_cast<const char*>(data), size), table)) {
        standin::CsvTableReader reader(table);
        {
            AssistDataManger first;
            qen::ISchemeUpdateSink& sink = first;
            const bool loaded = sink.OnSchemeLoad(static_cast<qen::ICSVReader*>(&reader), "Scp\\AssistData.csv");
            // A reload over the table just read: replaced or kept whole.
            (void)first.read(&reader);
            if (loaded) {
                for (uint32_t key = 0; key < 1000; key += 37) probe(first, key);
            }
        }
        {
            AssistData2Manger second;
            (void)second.read(&reader);
        }
    }
    // Records of the run (assertions) would look like leaks.
    standin::clearRecords();
    return 0;
}
