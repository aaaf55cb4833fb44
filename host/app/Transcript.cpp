/*
 * Prints the transcript to standard output, where the program's own lines and the library's echoed
 * trace lines share one stream in the order they are made.
 */
#include "host/app/Transcript.h"

#include <cstdio>

namespace headless {
bool Transcript::verbose_ = false;

void Transcript::say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed per line, so output shows at once even through a pipe.
    std::fflush(stdout);
}

void Transcript::start(bool verbose) {
    verbose_ = verbose;
    standin::setTraceLevel(verbose ? 31u : 8u);
    standin::setTraceEcho(&Transcript::echo);
}

void Transcript::stop() { standin::setTraceEcho(nullptr); }

void Transcript::echo(const standin::TraceLine& line) {
    if (!verbose_ && line.level != 8) return;
    // Trace text arrives in the client's code page.
    std::string text = standin::gbkToUtf8(line.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::printf("  trace [%u] %s:%u %s\n", line.level, standin::gbkToUtf8(line.source).c_str(), line.line,
                text.c_str());
    std::fflush(stdout);
}
}  // namespace headless
