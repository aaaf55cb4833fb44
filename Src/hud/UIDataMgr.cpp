// Instantiates the exported singleton registration that the header declares extern.
#define CTRL_SOURCE "..\\Src\\UIDataMgr"
#include "UIDataMgr.h"

template class qen::SingletonEx<UIDataMgr>;

UIDataMgr::UIDataMgr() = default;

UIDataMgr::~UIDataMgr() = default;
