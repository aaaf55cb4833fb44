#define CTRL_SOURCE "..\\Src\\SeekTileData"
#include "world/SeekTileData.h"

#include "core/ShellLog.h"

SeekTileData::SeekTileData() { shellLogRecord("SeekTileData created"); }

SeekTileData::~SeekTileData() { shellLogRecord("SeekTileData released"); }
