// Gives this singleton an empty constructor and destructor.
#define CTRL_SOURCE "..\\Src\\CloseToPlayerMgr"
#include "CloseToPlayerMgr.h"

CloseToPlayerMgr::CloseToPlayerMgr() = default;

CloseToPlayerMgr::~CloseToPlayerMgr() = default;
