// Holds just the defaulted constructor and destructor of a memberless singleton.
#define CTRL_SOURCE "..\\Src\\VisitorFactory"
#include "VisitorFactory.h"

VisitorFactory::VisitorFactory() = default;

VisitorFactory::~VisitorFactory() = default;
