// Route seeking across maps.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class SeekTileData : public qen::SingletonEx<SeekTileData>, public ModuleAlloc {
public:
    SeekTileData();
    ~SeekTileData();
    SeekTileData(const SeekTileData&) = delete;
    SeekTileData& operator=(const SeekTileData&) = delete;
};
