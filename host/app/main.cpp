// The headless host: loads the controller library as the client program does,
// drives it through start-up, the login form, some frames and release, and
// prints every trace line as UTF-8.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <string>
#include "IFormManager.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

#ifndef CTRL_LIBRARY_PATH
#define CTRL_LIBRARY_PATH "libcontroller.so"
#endif
#ifndef CTRL_CLIENT_DIR
#define CTRL_CLIENT_DIR "client"
#endif

namespace {
struct Options {
    std::string client = CTRL_CLIENT_DIR;
    std::string library = CTRL_LIBRARY_PATH;
    long frames = 30;
    bool inPlace = false;
};

void usage() {
    std::fprintf(stderr, "usage: headless_host [--client DIR] [--in-place] [--library PATH] [--frames N]\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--client") {
            if (!value(v)) return false;
            o.client = v;
        } else if (arg == "--in-place") {
            o.inPlace = true;
        } else if (arg == "--library") {
            if (!value(v)) return false;
            o.library = v;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (end == v || *end != 0 || n < 0 || n > 1000000) return false;
            o.frames = n;
        } else {
            return false;
        }
    }
    return true;
}

unsigned long gTraceCount = 0;

void echo(const standin::TraceLine& line) {
    ++gTraceCount;
    std::string text = standin::gbkToUtf8(line.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::printf("[%u] %s:%u %s\n", line.level, standin::gbkToUtf8(line.source).c_str(), line.line, text.c_str());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }

    // The run writes into its client folder ("config.ini" and the player's
    // files), so by default it works on a fresh copy and the source stays clean.
    std::filesystem::path workCopy;
    if (!options.inPlace) {
        std::error_code ec;
        char pattern[] = "/tmp/headless-client-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "headless_host: cannot make a temporary folder\n");
            return 1;
        }
        workCopy = pattern;
        std::filesystem::copy(options.client, workCopy, std::filesystem::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "headless_host: cannot copy %s: %s\n", options.client.c_str(), ec.message().c_str());
            std::filesystem::remove_all(workCopy, ec);
            return 1;
        }
        options.client = workCopy.string();
    }
    struct RemoveCopy {
        std::filesystem::path path;
        ~RemoveCopy() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } removeCopy{workCopy};

    standin::setTraceLevel(1 | 2 | 4 | 8 | 16);
    standin::setTraceEcho(echo);
    int rc = 0;
    long framesRun = 0;
    std::size_t leftovers = 0;
    {
        standin::StandInHost host(options.client);
        void* library = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "headless_host: cannot load %s: %s\n", options.library.c_str(), dlerror());
            standin::setTraceEcho(nullptr);
            return 1;
        }
        using CreateFn = IFormManager* (*)();
        auto create = reinterpret_cast<CreateFn>(dlsym(library, "CreateFormManager"));
        IFormManager* manager = create ? create() : nullptr;
        if (!create) {
            std::fprintf(stderr, "headless_host: %s has no CreateFormManager\n", options.library.c_str());
            rc = 1;
        } else if (!manager) {
            std::fprintf(stderr, "headless_host: CreateFormManager returned null\n");
            rc = 1;
        } else {
            manager->switchToLoginForm();
            using Clock = std::chrono::steady_clock;
            auto last = Clock::now();
            for (; framesRun < options.frames; ++framesRun) {
                // The manual clock follows the real one, at least one 60 Hz frame per frame.
                auto now = Clock::now();
                auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
                last = now;
                host.advance(static_cast<uint32_t>(elapsed > 16 ? elapsed : 16));
                manager->update();
                manager->render(host.getRenderSystem());
                // Printed already: keep the records from growing over a long run.
                standin::clearRecords();
                host.clearRecords();
            }
            manager->release();
        }
        dlclose(library);
        const auto left = host.leftoverRegistrations();
        leftovers = left.size();
        if (leftovers && rc == 0) rc = 3;
        for (const std::string& l : left) std::printf("leftover registration: %s\n", l.c_str());
        std::printf("headless_host: %s, %ld frames, %lu trace lines, %zu leftover registrations, clock %u ms\n",
                    rc == 0 ? "ok" : "failed", framesRun, gTraceCount, leftovers, standin::tickMs());
    }
    standin::setTraceEcho(nullptr);
    return rc;
}
