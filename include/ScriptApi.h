// The exported script functions: plain functions that the host's script layer
// binds by name and signature. The library registers nothing with Lua itself.
#pragma once
#include <cstdint>
#include <string>
#include "Export.h"

// Subscribes the script function of that (possibly dotted) global name to the
// named event of the form manager's event set; the subscription stays.
// Nothing happens without a form manager.
CTRL_API void SubscriberScriptEvent(const std::string& event, const std::string& function);
