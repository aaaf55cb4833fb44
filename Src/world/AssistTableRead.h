// Reading of the two assist tables: one row per CSV row, each column by its
// type, keyed by the id in column 0 modulo 1000.
#pragma once
#include <cstdint>
#include "RecordSet.h"
#include "client/ISchemeEngine.h"

namespace assist {

enum class Column : uint8_t { Int, Text, IntArray };

struct TableLayout {
    const Column* columns;  // columns[0] is the id
    uint32_t columnCount;
    int32_t textBufferSize;  // the buffer the reader is told for a text or array cell
    const char* source;      // the table's log source
};

// The int-array cells hold at most this many values (pairs).
constexpr int32_t kMaxArrayValues = 6;

// Fills set from every row of csv. False at the first cell that cannot be
// read (after its "illegal data" line) or when memory runs out; the set then
// holds the rows read so far and the caller releases it.
bool readRows(qen::ICSVReader& csv, qen::RecordSet<1000>& set, const TableLayout& layout) noexcept;

// What both assist managers do with their one set: a whole new table read
// into a fresh set replaces `current` only when every row was read; on
// failure the fresh rows are released and the previous ones stay.
bool replaceRows(qen::ICSVReader& csv, qen::RecordSet<1000>*& current, const TableLayout& layout) noexcept;
void releaseRows(qen::RecordSet<1000>*& current) noexcept;
// The row under the key, or null; the row's cell, or the shared empty cell.
const qen::XlsRecord* recordOf(const qen::RecordSet<1000>* set, uint32_t id) noexcept;
const qen::XlsValue& valueOf(const qen::RecordSet<1000>* set, uint32_t id, uint32_t column) noexcept;

// Spreadsheet letters of a column counted from 0: A..Z, AA, AB, ...
// Writes a terminated text into out (at least 8 bytes).
void columnLetters(uint32_t column, char* out) noexcept;

}  // namespace assist
