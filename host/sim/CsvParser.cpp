/*
 * Turns the bytes of a CSV file into a header and rows, then answers typed cell queries on them.
 * parseCsvTable walks the input once, building field, record and record list in turn, and fills
 * the table only when the whole input is well formed. CsvTableReader refers to that table without
 * copying it, and its typed getters go through cell(), which turns a position outside the table
 * into null and so into the caller's default or false.
 */
#include "host/sim/CsvParser.h"

#include <cstring>
#include <limits>

namespace standin {

namespace {
std::string lineError(const char* what, std::size_t line) {
    return std::string(what) + " at line " + std::to_string(line);
}
}  // namespace

bool parseCsvTable(std::string_view bytes, CsvTable& table, std::string* error) {
    table.header.clear();
    table.rows.clear();
    // Collected here and not in `table`, so a failure half way leaves the table empty as cleared
    // above.
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    // A character of the current field was read (an opening quote counts, so a
    // line holding only "" is a row with one empty field, not a blank line).
    bool fieldStarted = false;
    // Counts from 1 and includes line breaks inside quoted fields, so errors name the line an
    // editor shows.
    std::size_t line = 1;
    const std::size_t n = bytes.size();
    std::size_t i = 0;

    auto fail = [&](const char* what, std::size_t at) {
        if (error) *error = lineError(what, at);
        return false;
    };
    auto endField = [&] {
        record.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is cleared before the next field
        // uses it.
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        // Tested before endField, which always adds a field. A line of `""` has fieldStarted set
        // and is kept; `a,` has one field in the record and becomes "a" plus an empty field.
        const bool blankLine = record.empty() && !fieldStarted;
        endField();
        if (!blankLine) records.push_back(std::move(record));
        record.clear();
    };

    while (i < n) {
        const char c = bytes[i];
        if (c == '\0') return fail("NUL byte", line);
        if (c == '"' && !fieldStarted) {
            // A quoted field: up to the closing quote, "" stands for one quote.
            const std::size_t openedAt = line;
            // Stays set after the closing quote, so an empty quoted field still counts as read.
            fieldStarted = true;
            ++i;
            for (;;) {
                // Names the line where the quote opened, as the end of the input tells little
                // about the cause.
                if (i >= n) return fail("unterminated quoted field", openedAt);
                const char q = bytes[i];
                if (q == '\0') return fail("NUL byte", line);
                if (q == '"') {
                    // `"a""b"` gives a"b: the pair adds one quote and the field goes on.
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // CRLF is counted once, at its LF; a lone CR counts by itself. The break's bytes
                // are kept in the field.
                if (q == '\n' || (q == '\r' && !(i + 1 < n && bytes[i + 1] == '\n'))) ++line;
                field.push_back(q);
                ++i;
            }
            if (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
                return fail("text after a closing quote", line);
            }
            continue;
        }
        if (c == ',') {
            endField();
            // The record has begun even when its first field is empty.
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            endRecord();
            // Steps over both bytes of CRLF, or the LF would be taken as a further line and throw
            // off the count.
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            ++line;
            continue;
        }
        field.push_back(c);
        fieldStarted = true;
        ++i;
    }
    // The last record needs no line break.
    if (!record.empty() || fieldStarted) endRecord();

    if (!records.empty()) {
        table.header = std::move(records.front());
        records.erase(records.begin());
        table.rows = std::move(records);
    }
    return true;
}

const std::string* CsvTableReader::cell(int32_t row, int32_t column) const noexcept {
    // Negative values are refused before the casts, which would turn them into huge unsigned ones.
    if (row < 0 || column < 0) return nullptr;
    if (static_cast<std::size_t>(row) >= table_.rows.size()) return nullptr;
    const CsvRecord& record = table_.rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= record.size()) return nullptr;
    return &record[static_cast<std::size_t>(column)];
}

int32_t CsvTableReader::getRowCount() {
    const std::size_t rows = table_.rows.size();
    return rows > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                : static_cast<int32_t>(rows);
}

// Rows may differ in length, so this is the width of the given row, not of the header.
int32_t CsvTableReader::getColCount(int32_t row) {
    if (row < 0 || static_cast<std::size_t>(row) >= table_.rows.size()) return 0;
    const std::size_t columns = table_.rows[static_cast<std::size_t>(row)].size();
    return columns > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                   : static_cast<int32_t>(columns);
}

// Trims blanks, reads one optional sign, then needs digits up to the end: " -12 " gives -12, while
// "12x", "1 2" and a lone "-" give the default.
int32_t CsvTableReader::getInt(int32_t row, int32_t column, int32_t defaultValue) {
    const std::string* text = cell(row, column);
    if (!text) return defaultValue;
    std::size_t first = 0;
    std::size_t last = text->size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (first < last && blank((*text)[first])) ++first;
    while (last > first && blank((*text)[last - 1])) --last;
    if (first == last) return defaultValue;
    bool negative = false;
    if ((*text)[first] == '+' || (*text)[first] == '-') {
        negative = (*text)[first] == '-';
        ++first;
    }
    if (first == last) return defaultValue;
    // The negative side reaches one further: 2147483648 against 2147483647. Widening to 64 bits
    // comes before the negation, which would overflow in 32.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int32_t>::max());
    int64_t magnitude = 0;
    for (std::size_t k = first; k < last; ++k) {
        const char c = (*text)[k];
        if (c < '0' || c > '9') return defaultValue;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the magnitude stays far below the 64-bit limit however long
        // the cell is.
        if (magnitude > limit) return defaultValue;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

bool CsvTableReader::getBool(int32_t row, int32_t column, bool defaultValue) {
    const std::string* text = cell(row, column);
    if (!text) return defaultValue;
    // Lower-cased with all spaces and tabs dropped, so " Yes " matches "yes".
    std::string word;
    for (char c : *text)
        if (c != ' ' && c != '\t') word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (word.empty()) return defaultValue;
    if (word == "true" || word == "yes") return true;
    if (word == "false" || word == "no") return false;
    // A number: anything but 0 is yes; any other text is not a yes/no cell.
    const int32_t unset = getInt(row, column, 0), other = getInt(row, column, 1);
    // The cell was read with two different defaults: "5" gives 5 both times and is a number, while
    // "maybe" gives 0 and 1 and so is none.
    if (unset != other) return defaultValue;
    return unset != 0;
}

bool CsvTableReader::getString(int32_t row, int32_t column, char* buffer, int32_t* size) {
    if (!buffer || !size || *size <= 0) return false;
    const std::string* text = cell(row, column);
    if (!text) return false;
    // Counts the terminator: "abc" needs 4 bytes, so a buffer of 3 is refused before anything is
    // written.
    const std::size_t needed = text->size() + 1;
    if (needed > static_cast<std::size_t>(*size)) return false;
    std::memcpy(buffer, text->data(), text->size());
    buffer[text->size()] = '\0';
    *size = static_cast<int32_t>(needed);
    return true;
}

}  // namespace standin
