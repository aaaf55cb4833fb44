// One typed cell of a CSV-backed table. Its 8-byte layout (i32 type, 32-bit
// payload) is shared with the host's skill client and the base library, which
// hand out and keep cells of their own; keep it that way.
//
// What the base library's copy of this header compiles on its side (its
// shared empty cell) is inline here: construction, destruction and release.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include "morvek/Memory.h"
#include "morvek/XlsShared.h"

namespace qen {

class XlsValue {
public:
    enum Type : int32_t {
        _empty = -1,
        _int = 0,
        _string = 2,
        _int_array = 3,
        // Accepted by release as an int array; nothing here creates it.
        _int_array_alt = 4,
    };

    // Shared empty values of the base library.
    static inline const std::string& s_emptyString = xlsEmptyString;
    static inline const XlsIntArray& s_emptyIntArray = xlsEmptyIntArray;

    constexpr XlsValue() noexcept : type_(_empty), payload_{} {}
    ~XlsValue() { release(); }
    // A cell owns its payload: copying one would free it twice.
    XlsValue(const XlsValue&) = delete;
    XlsValue& operator=(const XlsValue&) = delete;

    // Cells live in heap arrays of their rows: the base library's allocator.
    static void* operator new(std::size_t size) noexcept { return allocate(size); }
    static void* operator new[](std::size_t size) noexcept { return allocate(size); }
    static void operator delete(void* p) noexcept { deallocate(p); }
    static void operator delete[](void* p) noexcept { deallocate(p); }

    int32_t type() const noexcept { return type_; }

    // Exchanges type and payload (a row moving its cells into a larger array).
    void swap(XlsValue& other) noexcept {
        const int32_t type = type_;
        const Payload payload = payload_;
        type_ = other.type_;
        payload_ = other.payload_;
        other.type_ = type;
        other.payload_ = payload;
    }

    void setInt(int32_t value) noexcept;
    // An absent or empty text leaves the payload null. False when the text
    // could not be stored (no memory); the cell then reads as an empty text.
    bool setString(const char* text) noexcept;
    // No values (count < 1 or none given) leave the payload null. False when
    // the values could not be stored (no memory); the cell then reads empty.
    bool setIntArray(const int32_t* values, int32_t count) noexcept;

    // Each getter asserts on a cell of another type and gives the neutral value.
    int32_t getInt() const noexcept;
    const std::string& getString() const noexcept;
    const XlsIntArray& getIntArray() const noexcept;

    // Splits text at every separator and converts each piece as a decimal
    // number (leading blanks, optional sign, digits up to the first other
    // character; no digits give 0; a value past the i32 range saturates).
    // Writes at most maxCount values and gives the number written; an empty
    // last piece is not counted.
    static int32_t parseIntArray(const char* text, int32_t* out, int32_t maxCount, char separator) noexcept;

    // Frees the payload; the type stays, so releasing twice is harmless.
    void release() noexcept {
        switch (type_) {
            case _string:
                if (payload_.text) {
                    std::string* text = payload_.text;
                    text->~basic_string();
                    deallocate(text);
                }
                break;
            case _int_array:
            case _int_array_alt:
                if (payload_.array) {
                    deallocate(payload_.array->values);
                    deallocate(payload_.array);
                }
                break;
            default:
                break;
        }
        payload_.raw = nullptr;
    }

private:
    union Payload {
        void* raw;
        int32_t intValue;
        std::string* text;
        XlsIntArray* array;
    };

    int32_t type_;
    Payload payload_;
};

static_assert(sizeof(XlsValue) == sizeof(XlsCellLayout) && alignof(XlsValue) == alignof(XlsCellLayout) &&
                  std::is_standard_layout_v<XlsValue>,
              "a cell has the base library's layout");

// The base library's empty cell, seen as a cell: same layout, never written.
// Its fields are read through fields of the same types, which the aliasing
// rules allow; the optimiser's warning sees only the cast of the whole.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-aliasing"
inline const XlsValue& sharedEmptyValue() noexcept { return *reinterpret_cast<const XlsValue*>(&xlsEmptyValue); }
#pragma GCC diagnostic pop

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(XlsValue) == 8, "a cell is 8 bytes: shared with the host and the base library");
#endif

}  // namespace qen
