// Supplies only a defaulted constructor and destructor, with no behaviour added.
#define CTRL_SOURCE "..\\Src\\VisitPersonHelperMgr"
#include "VisitPersonHelperMgr.h"

VisitPersonHelperMgr::VisitPersonHelperMgr() = default;

VisitPersonHelperMgr::~VisitPersonHelperMgr() = default;
