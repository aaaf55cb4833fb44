// Item auto-use settings: the rows of the player's "AutoUseItem.csv" (kept per
// character under "UserData\<database id>\", else the game's default table).
// The rows are kept but nothing acts on them yet: the per-frame update is empty.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "ModuleAlloc.h"
#include "client/ISchemeEngine.h"
#include "morvek/Singleton.h"

// One row of the table; columns 0 to 5 in order.
struct AutoUseItemRecord {
    int32_t c0 = 0;
    int32_t c1 = 0;
    int32_t c2 = 0;
    int32_t c3 = 0;
    int32_t c4 = 0;
    bool c5 = false;
};

class AutoUseItem final : public qen::ISchemeUpdateSink, public qen::Singleton<AutoUseItem, 1>, public ModuleAlloc {
public:
    // The game's default table, read when the character has no file of its own.
    static constexpr const char* kDefaultFile = "Scp\\AutoUseItem.csv";
    // More rows than this and the file is taken as corrupt.
    static constexpr int32_t kMaxRows = 4096;

    using Rows = std::vector<AutoUseItemRecord, ModuleAllocator<AutoUseItemRecord>>;

    AutoUseItem();
    ~AutoUseItem();
    AutoUseItem(const AutoUseItem&) = delete;
    AutoUseItem& operator=(const AutoUseItem&) = delete;

    // --- qen::ISchemeUpdateSink
    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override;
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override;
    // Reloads go through load(), never through the engine.
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override;
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override;

    // Reads the hero's own file, else the default table. Without a hero, or
    // when neither file can be read, the rows stay as they were.
    void load() noexcept;
    // Called every frame by the game form; the settings are not acted on.
    void update() noexcept {}

    int32_t getRowCount() const noexcept { return static_cast<int32_t>(rows_.size()); }
    // Null when index is negative or not below the row count.
    const AutoUseItemRecord* getRow(int32_t index) const noexcept;

    // The library path of a character's own file, from the work directory and
    // the character's database id ("" when it cannot be built).
    static std::string userFilePath(int32_t databaseId);

private:
    Rows rows_;
};
