#include "host/app/ClientRun.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "IFormManager.h"
#include "host/app/MainHost.h"
#include "host/app/Road.h"
#include "host/app/Transcript.h"
#include "host/morvek/StandIn.h"

namespace headless {
int ClientRun::run() {
    Transcript::start(options_.verbose);
    // The program reads no profiler samples; kept, they would only grow.
    standin::setProfilerRecording(false);
    int rc = 0;
    std::size_t leftovers = 0;
    long frames = 0;
    {
        MainHost host(clientFolder_);
        road::prepareScreens(host);
        road::Road road(host, &Transcript::say);
        road.setAccount(target_.account(), target_.password().str());
        target_.forgetPassword();
        void* library = dlopen(options_.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "headless_host: cannot load %s: %s\n", options_.library.c_str(), dlerror());
            Transcript::stop();
            return 1;
        }
        using CreateFn = IFormManager* (*)();
        auto create = reinterpret_cast<CreateFn>(dlsym(library, "CreateFormManager"));
        IFormManager* manager = create ? create() : nullptr;
        if (!create) {
            std::fprintf(stderr, "headless_host: %s has no CreateFormManager\n", options_.library.c_str());
            rc = 1;
        } else if (!manager) {
            std::fprintf(stderr, "headless_host: CreateFormManager returned null\n");
            rc = 1;
        } else {
            road.openHostFunctions();
            if (!road.runScripts(options_.scripts)) {
                rc = 1;
            } else {
                manager->switchToLoginForm();
                road::Road::Limits limits;
                limits.maxFrames = options_.frames;
                const auto afterFrame = [&] {
                    target_.serverLines().flush();
                    // Printed already: keep the records from growing over a long run.
                    standin::clearRecords();
                    host.clearRecords();
                };
                const auto sayNotWithin = [&](const char* what, road::Road::Result stopped) {
                    const std::string limit = stopped == road::Road::Result::FrameLimit
                                                  ? std::to_string(options_.frames) + " frames"
                                                  : std::to_string(limits.maxClockMs / 1000) + " s of the manual clock";
                    std::fprintf(stderr, "headless_host: %s within %s\n", what, limit.c_str());
                };
                const road::Road::Result result = road.run(manager, limits, afterFrame);
                frames = road.frames();
                target_.serverLines().flush();
                if (result == road::Road::Result::InGame) {
                    Transcript::say("== game form: in the game");
                    // The world script stays a few seconds of the host's clock, then leaves.
                    const road::Road::Result played = road.play(manager, limits, afterFrame);
                    frames += road.frames();
                    target_.serverLines().flush();
                    if (played == road::Road::Result::Left) {
                        Transcript::say("== left the game");
                    } else {
                        sayNotWithin("the game was not left", played);
                        rc = 1;
                    }
                } else {
                    sayNotWithin("the game form was not reached", result);
                    rc = 1;
                }
            }
            // The gateway client lives until the library is unloaded, and this
            // process cannot unload it (the host's script bindings link it), so
            // the host closes the current form first, which also stops the
            // gateway, as it does on leaving the game; then it releases.
            manager->closeCurrentForm();
            manager->release();
        }
        dlclose(library);
        const auto left = host.leftoverRegistrations();
        leftovers = left.size();
        if (leftovers && rc == 0) rc = 3;
        for (const std::string& l : left) std::printf("leftover registration: %s\n", l.c_str());
        std::printf("headless_host: %s, %ld frames, %zu leftover registrations, clock %u ms\n",
                    rc == 0 ? "ok" : "failed", frames, leftovers, standin::tickMs());
    }
    Transcript::stop();
    return rc;
}
}  // namespace headless
