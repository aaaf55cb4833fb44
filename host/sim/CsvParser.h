// The stand-in table engine's CSV format and the reader it hands to sinks.
//
// Format (what a table author writes from a spreadsheet program):
// - Records end at LF, CRLF or a lone CR; fields are separated by ','.
// - The FIRST record is the header (column names) and is not a row: row 0 of
//   the reader is the second record. An empty file has no header and no rows.
// - A field that starts with '"' is quoted: up to the closing quote it may hold
//   commas, line breaks and quotes written twice (""). After the closing quote
//   only ',' or the end of the record may follow. A quote inside an unquoted
//   field is an ordinary character.
// - An empty line (no characters at all) is skipped, so a trailing line break
//   or blank lines between rows add no row.
// - Text is kept byte for byte (the client's code page 936); no BOM handling,
//   no trimming of text cells.
// - Malformed, so the whole file is refused: an unterminated quoted field,
//   characters after a closing quote, a NUL byte.
//
// Reader rules:
// - getInt: a cell holding a decimal integer (blanks around it allowed, an
//   optional sign) in the i32 range gives its value; a missing, empty,
//   non-numeric or out-of-range cell gives the caller's default.
// - getString: on entry *size is the buffer's size; on success the text and its
//   terminator are copied and *size = length + 1. False, with nothing copied
//   and *size unchanged, for a missing cell (row or column past the end) or a
//   text that does not fit: a long text is refused, never cut.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "client/ISchemeEngine.h"

namespace standin {

using CsvRecord = std::vector<std::string>;

struct CsvTable {
    CsvRecord header;
    std::vector<CsvRecord> rows;
};

// Parses a whole file. False (and an error text naming the line) when the
// bytes are malformed; the table is then left empty.
bool parseCsvTable(std::string_view bytes, CsvTable& table, std::string* error = nullptr);

// A reader over the rows of a parsed table; the table must outlive it.
// A yes/no cell (getBool) holds true/false, yes/no (any case) or a number
// (0: no, any other: yes).
class CsvTableReader : public qen::ICSVReader {
public:
    explicit CsvTableReader(const CsvTable& table) noexcept : table_(table) {}
    virtual ~CsvTableReader() = default;

    int32_t getRowCount() override;
    int32_t getColCount(int32_t row) override;
    int32_t getInt(int32_t row, int32_t column, int32_t defaultValue) override;
    bool getBool(int32_t row, int32_t column, bool defaultValue) override;
    bool getString(int32_t row, int32_t column, char* buffer, int32_t* size) override;

private:
    const std::string* cell(int32_t row, int32_t column) const noexcept;

    const CsvTable& table_;
};

}  // namespace standin
