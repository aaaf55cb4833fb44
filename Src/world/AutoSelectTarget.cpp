// Gives the targeting singleton its constructor and destructor; the black list starts empty.
#define CTRL_SOURCE "..\\Src\\AutoSelectTarget"
#include "AutoSelectTarget.h"

AutoSelectTarget::AutoSelectTarget() = default;

AutoSelectTarget::~AutoSelectTarget() = default;
