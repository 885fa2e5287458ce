// The interface sounds on SDL's disk driver: every cue reaches the device as its own samples, the device closes
// when quiet and opens for the next cue, and a driver that cannot open leaves the service silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "platform/audio/SdlSoundOutput.h"
#include "platform/sound/SoundService.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace lumetto {
namespace {

std::vector<float> readFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

bool contains(const std::vector<float>& haystack, const std::vector<float>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(SdlSoundOutput, EachCueWritesItsSamplesThroughTheDiskDriver) {
    TempDir dir;
    const auto file = dir.path() / "cues.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv target("SDL_DISKAUDIOFILE", file.string());
    {
        SoundService service(std::make_unique<SdlSoundOutput>(), [] { return true; });
        for (SoundCue cue : allSoundCues) service.play(cue);
        bool all = false;
        for (int i = 0; i < 200 && !all; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto written = readFloats(file);
            all = std::all_of(allSoundCues.begin(), allSoundCues.end(),
                              [&](SoundCue cue) { return contains(written, renderSoundCue(cue)); });
        }
        EXPECT_TRUE(all) << "every cue's samples, unchanged, in the device's stream";
    }
    // Between and after the cues the device writes silence, never a stray sound.
    const auto written = readFloats(file);
    std::size_t loud = 0;
    for (float s : written) loud += s != 0;
    std::size_t expected = 0;
    for (SoundCue cue : allSoundCues) {
        for (float s : renderSoundCue(cue)) expected += s != 0;
    }
    EXPECT_EQ(loud, expected);
}

// Polls every 20 ms for up to five seconds.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 250; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

TEST(SdlSoundOutput, TheDeviceClosesWhenQuietAndOpensForTheNextCue) {
    TempDir dir;
    const auto file = dir.path() / "cue.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv target("SDL_DISKAUDIOFILE", file.string());
    SdlSoundOutput output;
    ASSERT_TRUE(output.start());
    output.play(renderSoundCue(SoundCue::click));
    EXPECT_TRUE(output.isOpen());
    EXPECT_TRUE(eventually([&] { return !output.isOpen(); }));
    const auto select = renderSoundCue(SoundCue::select);
    output.play(select);
    EXPECT_TRUE(output.isOpen());
    EXPECT_TRUE(eventually([&] { return contains(readFloats(file), select); }));
}

TEST(SdlSoundOutput, NoDeviceMeansSilenceAndAnotherTry) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SdlSoundOutput output;
    EXPECT_FALSE(output.start());
    output.play(renderSoundCue(SoundCue::click));  // nothing to play on; no crash
    EXPECT_FALSE(output.start());
}

}  // namespace
}  // namespace lumetto
