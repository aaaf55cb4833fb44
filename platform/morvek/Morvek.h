// Everything of the base library.
#pragma once
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Connection.h"
#include "morvek/IniFile.h"
#include "morvek/Memory.h"
#include "morvek/Singleton.h"
#include "morvek/Stream.h"
#include "morvek/Text.h"
#include "morvek/Timer.h"
#include "morvek/Trace.h"
