// A puzzle room for the trigger tests: a floor of oWall cells with tops at
// y 256, a floor button standing on it at (160, 256), and a control block
// (the presser) that a test moves onto the button and off it between frames.
// Receivers and other triggers are placed by the test before Start and linked
// after it, as creation code links them. A recorder stands in for the sound
// builtins (every node alive, each play a new voice, a choice takes the first).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"

namespace game_test {

class PuzzleRoom {
public:
    static constexpr int32_t kFloor = 256;
    static constexpr int32_t kButtonX = 160;
    // Where a block stands on the button (its bottom row 4 px above the button's origin) and on the floor away from it.
    static constexpr int32_t kOnButtonY = kFloor - 19;
    static constexpr int32_t kAwayX = 560, kAwayY = kFloor - 16;

    explicit PuzzleRoom(CompiledGameFillFn fill = Game_FillDescriptor) : room(fill) {
        for (int32_t x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
        button = room.Place("oTriggerButton", kButtonX, kFloor);
        presser = room.Place("oControlBlock", kAwayX, kAwayY);
    }
    // Starts the room; the sounds are recorded from here on.
    void Start() {
        room.Start();
        sounds = std::make_unique<BuiltinRecorder>(
            std::initializer_list<const char*>{"audio_emitter_exists", "audio_play_sound_on", "choose"});
        sounds->Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        sounds->Answer("choose", [](const BuiltinCall& c) { return c.args[0]; });
        sounds->Answer("audio_play_sound_on", [this](const BuiltinCall& c) {
            voices.push_back({c.args.at(1), 500000.0 + double(voices.size())});
            return voices.back().second;
        });
    }
    // The voice the last play of a sound gave.
    double LastVoice(const char* sound) const {
        double voice = -1;
        for (const auto& [s, v] : voices) {
            if (s == GameRoom::SoundIndex(sound)) voice = v;
        }
        return voice;
    }
    // A receiver or chained trigger linked as its creation code would link it.
    void Link(int32_t receiver, int32_t trigger) const { room.Set(receiver, "targetTrigger", trigger); }
    void Press() const { Move(presser, kButtonX, kOnButtonY); }
    void Release() const { Move(presser, kAwayX, kAwayY); }
    void Move(int32_t unit, double x, double y) const {
        room.Set(unit, "x", x);
        room.Set(unit, "y", y);
    }
    // The sounds of these names played since the last call, by name, in order.
    std::vector<std::string> Played(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const BuiltinCall& c : sounds->Of("audio_play_sound_on")) {
            for (const std::string& name : names) {
                if (c.args.size() > 1 && c.args[1] == GameRoom::SoundIndex(name)) out.push_back(name);
            }
        }
        sounds->Clear();
        return out;
    }

    GameRoom room;
    int32_t button = -1, presser = -1;
    std::unique_ptr<BuiltinRecorder> sounds;
    // Every play's sound and the voice it was given.
    std::vector<std::pair<double, double>> voices;
};

inline const std::vector<std::string> kButtonSounds = {"soButton_Press", "soButton_Unpress"};
inline const std::vector<std::string> kLockSounds = {"soLockBlock_Lock_1",   "soLockBlock_Lock_2",
                                                     "soLockBlock_Lock_3",   "soLockBlock_Unlock_1",
                                                     "soLockBlock_Unlock_2", "soLockBlock_Unlock_3"};

}  // namespace game_test
