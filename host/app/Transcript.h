// The headless client's transcript on standard output: its own lines and the
// library's trace lines (level 8 always, every level with --verbose).
#pragma once
#include <string>

#include "host/morvek/StandIn.h"

namespace headless {
class Transcript {
public:
    // One line, UTF-8, without its line end.
    static void say(const std::string& line);
    // Echoes the library's trace lines from now on; stop() ends it.
    static void start(bool verbose);
    static void stop();

private:
    static void echo(const standin::TraceLine& line);
    static bool verbose_;
};
}  // namespace headless
