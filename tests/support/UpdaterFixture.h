// What the updater's tests share: an installed old program in a temporary install folder, a staging folder, a
// signed release on the loopback service and a manual main queue the test drains while the worker answers.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/MainQueue.h"
#include "platform/updater/SoftwareUpdater.h"
#include "support/LoopbackService.h"
#include "support/TempDir.h"
#include "support/UpdateFeedRoutes.h"

namespace lumetto::test {

inline const std::string oldProgram = "#!/bin/sh\necho 0.1.0\n";

struct UpdaterFixture {
    TempDir temp;
    ManualClock clock;
    ManualQueue queue{clock};
    LoopbackService server;
    SigningKey key;
    std::filesystem::path program = temp.path() / "install" / "lumetto";
    std::filesystem::path staging = temp.path() / "staging";
    int terminations = 0;
    std::vector<std::filesystem::path> relaunches;

    UpdaterFixture() { files::writeAtomically(program, oldProgram, 0755); }

    updater::SoftwareUpdater::Configuration configuration() {
        updater::SoftwareUpdater::Configuration c;
        c.feedUrl = feedUrl(server);
        c.publicKey = key.publicKeyBase64();
        c.currentVersion = "0.1.0";
        c.program = program;
        c.stagingFolder = staging;
        c.terminateApplication = [this] { ++terminations; };
        c.relaunch = [this](const std::filesystem::path& path) { relaunches.push_back(path); };
        return c;
    }

    // Drains the queue until `condition` holds; false after ten seconds of real time.
    bool drainUntil(const std::function<bool()>& condition) {
        return LoopbackService::waitFor([&] {
            queue.drain();
            return condition();
        });
    }

    std::string installed() const {
        std::ifstream in(program, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::vector<std::string> stagedFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace lumetto::test
