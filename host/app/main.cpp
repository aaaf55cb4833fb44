// The headless client: the main job. It loads the controller library as the
// client program does and walks the road of one login against the loopback
// login server (started in-process on an ephemeral 127.0.0.1 port) or
// against another server: the bundled GUI scripts log in, create an actor
// when the account has none and enter the game, while a readable transcript
// shows the forms, the events, the requests and answers, the queue and the
// map loading, up to the game form. Then it releases the library.
//
// The parts: the command line (HeadlessOptions), the account and its server
// (LoginTarget), the folder the run works in (ClientFolder) and the run with
// its frame loop (ClientRun); --server-only runs the server alone (ServerOnly).
#include <cstdio>
#include <string>

#include "host/app/ClientFolder.h"
#include "host/app/ClientRun.h"
#include "host/app/HeadlessOptions.h"
#include "host/app/LoginTarget.h"
#include "host/app/ServerOnly.h"
#include "host/app/Transcript.h"

int main(int argc, char** argv) {
    headless::HeadlessOptions options;
    if (!options.parse(argc, argv)) {
        headless::HeadlessOptions::printUsage();
        return 2;
    }
    if (options.serverOnly) return headless::runServerOnly(options);

    headless::LoginTarget target;
    if (const int rc = target.start(options)) return rc;

    headless::ClientFolder folder;
    std::string error;
    if (!folder.open(options.client, options.inPlace, error) || !folder.pointAt(target.ip(), target.port(), error)) {
        std::fprintf(stderr, "headless_host: %s\n", error.c_str());
        return 1;
    }
    headless::Transcript::say("headless client: client folder " + folder.path());
    if (target.inProcess())
        headless::Transcript::say("loopback login server on 127.0.0.1:" + std::to_string(target.port()) + ", account " +
                                  target.account() + " (password made for this run)");
    else
        headless::Transcript::say("login server " + target.ip() + ":" + std::to_string(target.port()) + ", account " +
                                  target.account());

    return headless::ClientRun(options, folder.path(), target).run();
}
