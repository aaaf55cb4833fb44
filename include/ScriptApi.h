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

// Logs in with the account and password while the login form is current
// (the flag is not read); false, and nothing done, on any other form.
CTRL_API bool UserLogin(const char* user, const char* password, bool flag = false);
// Logs in through the partner plug-in (partner 0: with the account and
// password given; otherwise the plug-in's own dialog of that mode) while the
// login form is current; false, and nothing done, on any other form.
CTRL_API bool Login_Vellmar(uint32_t partner, const char* user, const char* password, bool flag = false);
