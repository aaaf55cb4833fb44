// headless_host --server-only: the loopback login server alone, with the demo
// account and a password from the environment or the terminal, until SIGINT
// or SIGTERM.
#pragma once
#include "host/app/HeadlessOptions.h"

namespace headless {
int runServerOnly(const HeadlessOptions& options);
}  // namespace headless
