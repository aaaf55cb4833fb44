// Gives the singleton its constructor and destructor, both without work.
#define CTRL_SOURCE "..\\Src\\PressMove"
#include "PressMove.h"

PressMove::PressMove() = default;

PressMove::~PressMove() = default;
