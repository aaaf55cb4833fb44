// The Lua 5.1 interface for host programs and tolua, as the base library exports them.
#pragma once
#include <tolua++.h>
#include <lua.hpp>
