// The stand-in host of the headless client: its one server connection is real
// TCP, seen through the transcript.
#pragma once
#include <optional>
#include <string>

#include "host/app/Transcript.h"
#include "host/app/WatchedConnection.h"
#include "host/sim/StandInHost.h"

namespace headless {
class MainHost : public standin::StandInHost {
public:
    explicit MainHost(const std::string& clientRoot) : StandInHost(clientRoot) {
        useRealNetwork();
        watched_.emplace(*StandInHost::getNetConnection(),
                         [](const std::string& line) { Transcript::say("   " + line); });
    }
    INetConnection* getNetConnection() override { return &*watched_; }

private:
    std::optional<WatchedConnection> watched_;
};
}  // namespace headless
