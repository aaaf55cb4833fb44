// Reads a CSV table into a set of records and swaps it for the current one. replaceRows builds a
// fresh set through readRows, which checks the id, converts the other cells with readCell and
// stores each record under its key. Any illegal cell or lack of memory ends the whole read, and
// the old set stays in use. The lookup functions accept a null set, so they also work before the
// first load.
#define CTRL_SOURCE "..\\Src\\AssistTableRead"
#include "AssistTableRead.h"

#include "FailurePolicy.h"
#include "Log.h"

namespace assist {

void columnLetters(uint32_t column, char* out) noexcept {
    char reversed[8];
    uint32_t length = 0;
    // Widened to 64 bits so that adding 1 to the largest column does not wrap to 0.
    uint64_t n = static_cast<uint64_t>(column) + 1;
    while (n > 0 && length < sizeof(reversed)) {
        // There is no zero digit, hence the decrement before each division. Column 27 starts as
        // 28: 27 % 26 gives B, then 1 becomes 0 and gives A, which reversed reads AB. A 32-bit
        // column needs at most seven letters, so eight bytes hold the terminator too.
        --n;
        reversed[length++] = static_cast<char>('A' + n % 26);
        n /= 26;
    }
    for (uint32_t i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
    out[length] = '\0';
}

namespace {
// CSV row 0, column 2 is reported as Cell[4, C].
void logIllegalCell(const TableLayout& layout, int32_t row, uint32_t column) noexcept {
    char letters[8];
    columnLetters(column, letters);
    // Rows are shown as the spreadsheet shows them.
    const long long shownRow = static_cast<long long>(row) + 4;
    CTRL_LOG_AT(kLogError, layout.source,
                "SkillView script, Cell[" << shownRow << ", " << letters << "]: "
                                          << "illegal data");
}

// Illegal data and lack of memory are kept apart because only the first is logged as a bad cell.
enum class CellResult { Ok, Illegal, NoMemory };

CellResult readCell(qen::ICSVReader& csv, int32_t row, uint32_t column, Column type, qen::XlsValue& cell, char* buffer,
                    int32_t bufferSize) noexcept {
    const int32_t col = static_cast<int32_t>(column);
    switch (type) {
        case Column::Int:
            cell.setInt(csv.getInt(row, col, 0));
            return CellResult::Ok;
        case Column::Text: {
            // The size goes in as the capacity and comes back through the pointer, so it is set
            // anew for each cell.
            int32_t size = bufferSize;
            if (!csv.getString(row, col, buffer, &size)) return CellResult::Illegal;
            return cell.setString(buffer) ? CellResult::Ok : CellResult::NoMemory;
        }
        case Column::IntArray: {
            int32_t size = bufferSize;
            if (!csv.getString(row, col, buffer, &size)) return CellResult::Illegal;
            int32_t values[kMaxArrayValues];
            int32_t count = 0;
            // A size of at most 1 is the terminator alone: an empty array.
            if (size > 1) {
                count = qen::XlsValue::parseIntArray(buffer, values, kMaxArrayValues, ';');
                // Values come in pairs: "5;10" passes, "5;10;7" is illegal.
                if (count % 2 != 0) return CellResult::Illegal;
            }
            return cell.setIntArray(values, count) ? CellResult::Ok : CellResult::NoMemory;
        }
    }
    return CellResult::Illegal;
}
}  // namespace

bool readRows(qen::ICSVReader& csv, qen::RecordSet<1000>& set, const TableLayout& layout) noexcept {
    // The largest table buffer; the layout says how much of it the reader may use.
    char buffer[3072];
    // The smaller limit wins: a layout with 512 gets 512, one above 3072 gets 3072.
    const int32_t bufferSize = layout.textBufferSize < static_cast<int32_t>(sizeof(buffer))
                                   ? layout.textBufferSize
                                   : static_cast<int32_t>(sizeof(buffer));
    const int32_t rows = csv.getRowCount();
    for (int32_t row = 0; row < rows; ++row) {
        // The record belongs to this loop until the set accepts it, so each failure exit after
        // this point deletes it.
        qen::XlsRecord* record = new qen::XlsRecord;
        if (!record) return false;
        if (!record->resize(layout.columnCount)) {
            delete record;
            return false;
        }

        const int32_t id = csv.getInt(row, 0, 0);
        const int32_t key = id % 1000;  // keeps the id's sign
        // Id 2005 gives key 5. Id 3000 gives key 0 and, like id 0, ends the whole load; -7 stays
        // -7 and is dealt with after the cells are read.
        if (id == 0 || key == 0) {
            logIllegalCell(layout, row, 0);
            delete record;
            return false;
        }
        // The cell holds the key, not the full id: 5 for 2005.
        record->getValuePtr(0)->setInt(key);

        for (uint32_t column = 1; column < layout.columnCount; ++column) {
            const CellResult result =
                readCell(csv, row, column, layout.columns[column], *record->getValuePtr(column), buffer, bufferSize);
            if (result != CellResult::Ok) {
                if (result == CellResult::Illegal) logIllegalCell(layout, row, column);
                delete record;
                return false;
            }
        }

        // A later row with the same key replaces the earlier one. A negative key
        // is refused by the set; the row is dropped and reading goes on.
        const uint32_t index = static_cast<uint32_t>(key);
        // Looked up before the store, because afterwards the set has the new record under this
        // key.
        qen::XlsRecord* earlier =
            (key > 0 && index < qen::RecordSet<1000>::_MaxSubRecordCount) ? set.getRecord(index) : nullptr;
        if (set.setRecord(index, record)) {
            // Deleted only once the set has taken the new record, so the set never keeps a deleted
            // row.
            delete earlier;
        } else {
            delete record;
        }
    }
    return true;
}

bool replaceRows(qen::ICSVReader& csv, qen::RecordSet<1000>*& current, const TableLayout& layout) noexcept {
    // Declared outside the guarded block so that a partly filled set can still be released after a
    // failure.
    qen::RecordSet<1000>* fresh = nullptr;
    bool ok = false;
    // A failure leaves the rows in place as they were; the caller reports the load.
    if (!CTRL_BEST_EFFORT("replace the assist table rows", [&] {
            fresh = new qen::RecordSet<1000>;
            ok = fresh && readRows(csv, *fresh, layout);
        }))
        ok = false;
    if (!ok) {
        releaseRows(fresh);
        return false;
    }
    // The old rows go only now that the new ones are complete. Record pointers and cell references
    // obtained from them earlier must not be used after this.
    releaseRows(current);
    current = fresh;
    return true;
}

void releaseRows(qen::RecordSet<1000>*& current) noexcept {
    delete current;
    // The null makes a second release harmless.
    current = nullptr;
}

// Expects the reduced key; no modulo is applied here.
const qen::XlsRecord* recordOf(const qen::RecordSet<1000>* set, uint32_t id) noexcept {
    return set ? set->getRecord(id) : nullptr;
}

const qen::XlsValue& valueOf(const qen::RecordSet<1000>* set, uint32_t id, uint32_t column) noexcept {
    const qen::XlsRecord* record = recordOf(set, id);
    return record ? record->getValue(column) : qen::XlsRecord::s_emptyValue;
}

}  // namespace assist
