// Gives the hero-death singleton an empty constructor and destructor.
#define CTRL_SOURCE "..\\Src\\HeroDieController"
#include "HeroDieController.h"

HeroDieController::HeroDieController() = default;

HeroDieController::~HeroDieController() = default;
