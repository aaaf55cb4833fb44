// What the program is made of: every object the form manager creates, every
// step of its creation, what its release ends, and what only an unload of the
// library ends. Creation, release and the process-wide reset all run from
// this one table.
#pragma once
#include <cstddef>
#include <cstdint>

class FormManager;

struct CompositionEntry {
    enum class Kind : uint8_t {
        Manager,       // a singleton the creation step builds and release deletes
        Form,          // a form of the form list
        Step,          // a step of the creation or of the release
        FirstUse,      // made on first use; only an unload ends it
        ProcessValue,  // a value kept for the process; only an unload forgets it
    };
    static constexpr int16_t kNone = -1;

    const char* name;
    Kind kind;
    int16_t createRank;   // place in the creation step, or kNone
    int16_t releaseRank;  // place in release, or kNone
    // Creation: false ends the creation step (a table that did not load).
    bool (*make)(FormManager& manager);
    // Release (for Manager, Form and release steps) or unload.
    void (*end)(FormManager* manager);
};

class Composition {
public:
    static const CompositionEntry* entries(std::size_t* count) noexcept;

    // The creation step: every entry with a creation rank, in rank order;
    // false as soon as one answers false.
    static bool create(FormManager& manager);
    // Everything release ends, in release order (the manager is not deleted).
    static void release(FormManager& manager) noexcept;
    // An unload of the library: a form manager still alive is released, then
    // every object made on first use and every process value goes.
    static void unload() noexcept;
};
