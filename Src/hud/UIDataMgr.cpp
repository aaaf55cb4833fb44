#define CTRL_SOURCE "..\\Src\\UIDataMgr"
#include "UIDataMgr.h"

UIDataMgr::UIDataMgr() = default;

UIDataMgr::~UIDataMgr() = default;
