// Supplies a defaulted constructor and destructor for the singleton.
#define CTRL_SOURCE "..\\Src\\SeekTileData"
#include "SeekTileData.h"

SeekTileData::SeekTileData() = default;

SeekTileData::~SeekTileData() = default;
