// The Lua 5.1 interface for host programs and tolua, as the base library exports them.
#pragma once
#include <lua.hpp>
#include <tolua++.h>
