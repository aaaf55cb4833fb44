// A row of table cells (qen::XlsRecord) and a table of rows by numeric key
// (qen::RecordSet<N>), from the base library's table header.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "XlsValue.h"

namespace qen {

// The assertion of the table header: "ASSERT: " line whatever the mask, then
// the report, named after the header.
void xlsAssertFailed(const char* expression, uint32_t line, bool* ignore) noexcept;

#define QEN_XLS_ASSERT(expr, ...)                                      \
    do {                                                               \
        if (!(expr)) {                                                 \
            static bool qen_xls_ignore_ = false;                       \
            ::qen::xlsAssertFailed(#expr, __LINE__, &qen_xls_ignore_); \
            __VA_ARGS__;                                               \
        }                                                              \
    } while (0)

class XlsRecord : public ModuleAlloc {
public:
    // The shared empty cell of the base library.
    static inline const XlsValue& s_emptyValue = sharedEmptyValue();

    XlsRecord() noexcept = default;
    ~XlsRecord() {
        if (values_) {
            for (uint32_t i = 0; i < capacity_; ++i) values_[i].release();
            delete[] values_;
        }
    }
    XlsRecord(const XlsRecord&) = delete;
    XlsRecord& operator=(const XlsRecord&) = delete;

    // Grows the row to n empty cells (the first count cells are carried over);
    // a smaller or equal n changes nothing. False when the cells could not be
    // allocated; the row is then unchanged.
    bool resize(uint32_t n) noexcept {
        if (n <= capacity_) return true;
        XlsValue* cells = new XlsValue[n];
        if (!cells) return false;
        for (uint32_t i = 0; i < count_ && i < capacity_; ++i) cells[i].swap(values_[i]);
        delete[] values_;
        values_ = cells;
        capacity_ = n;
        return true;
    }

    // The cell, or the shared empty cell when the column is outside the row.
    const XlsValue& getValue(uint32_t column) const noexcept {
        return column < capacity_ ? values_[column] : s_emptyValue;
    }
    int32_t getInt(uint32_t column) const noexcept { return getValue(column).getInt(); }

    // The cell to fill, or null when the column is outside the row.
    XlsValue* getValuePtr(uint32_t column) noexcept { return column < capacity_ ? &values_[column] : nullptr; }

    uint32_t count() const noexcept { return count_; }
    uint32_t capacity() const noexcept { return capacity_; }

private:
    XlsValue* values_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

template <uint32_t N>
class RecordSet : public ModuleAlloc {
public:
    static constexpr uint32_t _MaxSubRecordCount = N;

    RecordSet() noexcept = default;
    ~RecordSet() { clear(); }
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // Stores the row under index, replacing an earlier one without releasing
    // it. False (and nothing stored) when index is outside the set: the
    // caller still owns the row then.
    bool setRecord(uint32_t position, XlsRecord* record) noexcept {
        const int64_t index = position;
        QEN_XLS_ASSERT(index >= 0 && index < _MaxSubRecordCount, return false);
        records_[index] = record;
        return true;
    }

    XlsRecord* getRecord(uint32_t position) const noexcept {
        const int64_t index = position;
        QEN_XLS_ASSERT(index >= 0 && index < _MaxSubRecordCount, return nullptr);
        return records_[index];
    }

    void clear() noexcept {
        for (XlsRecord*& record : records_) {
            delete record;
            record = nullptr;
        }
    }

private:
    XlsRecord* records_[N] = {};
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(XlsRecord) == 12, "cell pointer, count, capacity");
static_assert(sizeof(RecordSet<1000>) == 4000, "1000 record pointers");
#endif

}  // namespace qen
