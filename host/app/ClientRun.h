// One headless run of the client: the controller library loaded as the
// client program loads it, the bundled GUI scripts, and the frame loop of the
// road up to the game form; then the release and the check that nothing is
// left registered with the host.
#pragma once
#include <string>

#include "host/app/HeadlessOptions.h"
#include "host/app/LoginTarget.h"

namespace headless {
class ClientRun {
public:
    // clientFolder: the folder the run works in, already pointed at the target's server.
    ClientRun(const HeadlessOptions& options, const std::string& clientFolder, LoginTarget& target)
        : options_(options), clientFolder_(clientFolder), target_(target) {}

    // The exit code: 0 in the game with nothing left registered, 1 on a
    // failure, 3 when the road ended well but registrations were left.
    int run();

private:
    const HeadlessOptions& options_;
    std::string clientFolder_;
    LoginTarget& target_;
};
}  // namespace headless
