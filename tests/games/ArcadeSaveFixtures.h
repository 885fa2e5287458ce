// Helpers of the arcade save tests: payload bytes from JSON, the restore gate over a table of edits, and the
// save-and-continue check.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "games/GameSession.h"
#include "games/arcade/ArcadeJson.h"
#include "games/arcade/ArcadeSnapshot.h"

namespace lumetto::testing {

inline files::Bytes payloadBytes(const nlohmann::json& json) {
    const std::string text = json.dump();
    return files::Bytes(text.begin(), text.end());
}

inline files::Bytes payloadBytes(const std::string& text) { return files::Bytes(text.begin(), text.end()); }

// One edit of a saved payload and whether the restore must still accept it.
struct GateCase {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    bool restores;
};

template <ArcadeSnapshot T>
void expectRestoreGate(const nlohmann::json& saved, const std::vector<GateCase>& cases) {
    ASSERT_NO_THROW(decodeArcadeSave<T>(payloadBytes(saved))) << "the unedited save restores";
    for (const GateCase& c : cases) {
        nlohmann::json payload = saved;
        c.edit(payload);
        if (c.restores) {
            EXPECT_NO_THROW(decodeArcadeSave<T>(payloadBytes(payload))) << c.name;
        } else {
            EXPECT_THROW(decodeArcadeSave<T>(payloadBytes(payload)), ArcadeRestoreError) << c.name;
        }
    }
}

// Sets one value at a JSON pointer such as "/court/0".
inline std::function<void(nlohmann::json&)> set(const std::string& pointer, nlohmann::json value) {
    return [pointer, value](nlohmann::json& j) { j[nlohmann::json::json_pointer(pointer)] = value; };
}

// Plays `frames` frames of 1/60 s on both sessions with the same input for each frame, and expects the same
// save bytes after every `every` frames.
template <class Session>
void expectSameContinuation(Session& original, Session& restored, int frames, int every,
                            const std::function<void(Session&, int)>& input) {
    for (int frame = 1; frame <= frames; ++frame) {
        input(original, frame);
        input(restored, frame);
        original.tick(1.0 / 60, true);
        restored.tick(1.0 / 60, true);
        if (frame % every == 0) {
            ASSERT_EQ(original.saveData(), restored.saveData()) << "frame " << frame;
        }
    }
}

inline KeyEvent keyDownEvent(keys::KeyCode code, bool repeat = false) {
    KeyEvent e;
    e.type = KeyEvent::Type::keyDown;
    e.keyCode = code;
    e.isRepeat = repeat;
    return e;
}

inline KeyEvent keyUpEvent(keys::KeyCode code) {
    KeyEvent e;
    e.type = KeyEvent::Type::keyUp;
    e.keyCode = code;
    return e;
}

}  // namespace lumetto::testing
