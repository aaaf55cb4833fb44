#define CTRL_SOURCE "..\\Src\\SeekTileData"
#include "SeekTileData.h"

#include "ShellLog.h"

SeekTileData::SeekTileData() { shellLogRecord("SeekTileData created"); }

SeekTileData::~SeekTileData() { shellLogRecord("SeekTileData released"); }
