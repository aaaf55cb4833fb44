// The cell code comes from the base library's header; its reports name it.
#define CTRL_SOURCE "..\\include\\XlsValue"
#include "XlsValue.h"

#include <cstring>
#include <limits>

#include "FailurePolicy.h"
#include "Log.h"
#include "RecordSet.h"

namespace qen {

void xlsAssertFailed(const char* expression, uint32_t line, bool* ignore) noexcept {
    ctrlAssertFailed(expression, CTRL_SOURCE, line, ignore);
}

// Setters release first, while type_ still names the old kind: release chooses how to free the
// payload by it, so setting type_ earlier would leak a string or an array.
void XlsValue::setInt(int32_t value) noexcept {
    release();
    type_ = _int;
    payload_.intValue = value;
}

// text must not point into this cell's own string, which is freed before text is read.
bool XlsValue::setString(const char* text) noexcept {
    release();
    type_ = _string;
    if (!text || !*text) return true;
    void* memory = allocate(sizeof(std::string));
    if (!memory) return false;
    // The pointer reaches the payload after the string is built, so a failed construction leaves
    // the payload null and just the raw block to give back, with no destructor to run.
    if (!CTRL_BEST_EFFORT("XlsValue::setString",
                          [this, memory, text] { payload_.text = ::new (memory) std::string(text); })) {
        deallocate(memory);
        return false;
    }
    return true;
}

bool XlsValue::setIntArray(const int32_t* values, int32_t count) noexcept {
    release();
    type_ = _int_array;
    if (count < 1 || !values) return true;
    // An array takes two blocks, the header and its values. The payload gets the header once both
    // are filled, so release can rely on finding both.
    auto* array = static_cast<XlsIntArray*>(allocate(sizeof(XlsIntArray)));
    if (!array) return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(int32_t);
    array->values = static_cast<int32_t*>(allocate(bytes));
    if (!array->values) {
        deallocate(array);
        return false;
    }
    std::memcpy(array->values, values, bytes);
    array->count = static_cast<uint32_t>(count);
    payload_.array = array;
    return true;
}

int32_t XlsValue::getInt() const noexcept {
    const int32_t type = type_;
    CTRL_ASSERT(type == _int, return 0);
    return payload_.intValue;
}

// The reference points into the cell and ends with its next set or release.
const std::string& XlsValue::getString() const noexcept {
    const int32_t type = type_;
    CTRL_ASSERT(type == _string, return s_emptyString);
    return payload_.text ? *payload_.text : s_emptyString;
}

const XlsIntArray& XlsValue::getIntArray() const noexcept {
    const int32_t type = type_;
    CTRL_ASSERT(type == _int_array, return s_emptyIntArray);
    return payload_.array ? *payload_.array : s_emptyIntArray;
}

namespace {
bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal value of [first, last) in the manner of atoi, but bounded by the
// piece and saturating at the i32 range instead of overflowing.
int32_t convertPiece(const char* first, const char* last) noexcept {
    while (first != last && isBlank(*first)) ++first;
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // Accumulate the magnitude up to one past INT32_MAX (the size of INT32_MIN).
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    // Capping at 2147483648 after each digit keeps the next multiplication by ten far inside 64
    // bits. "-2147483648" thus comes out exact, while "2147483648" becomes 2147483647.
    int64_t magnitude = 0;
    for (; first != last && *first >= '0' && *first <= '9'; ++first) {
        magnitude = magnitude * 10 + (*first - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}
}  // namespace

// With ',' as separator, "7,,x,-2," gives 7, 0, 0, -2 and returns 4: an empty piece inside counts
// as 0, the one after the last separator is dropped.
int32_t XlsValue::parseIntArray(const char* text, int32_t* out, int32_t maxCount, char separator) noexcept {
    int32_t* arr = out;
    const int32_t count = maxCount;
    CTRL_ASSERT(arr != NULL && count > 0, return 0);
    if (!text) return 0;
    int32_t n = 0;
    const char* piece = text;
    const char* p = text;
    for (; *p; ++p) {
        if (*p != separator) continue;
        out[n++] = convertPiece(piece, p);
        // Leaving here keeps n below maxCount after the loop, so the last piece still has room.
        if (n >= maxCount) return n;
        piece = p + 1;
    }
    if (p != piece) out[n++] = convertPiece(piece, p);
    return n;
}

}  // namespace qen
