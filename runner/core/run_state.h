// The run state that start-up, the frame loop and shut-down share.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/run_control.h"

struct RunState {
    uint8_t running = 0;         // 1 while the frame loop runs
    uint8_t debuggerPaused = 0;
    int roomTransitionKind = 0;
    int score = 0;
    bool showScore = true;
    int lives = -1;
    bool showLives = false;
    double health = 100.0;
    bool showHealth = false;
    int cursorSprite = -1;
    bool drawEvents = true;
    int gameId = 0;
    int cursorFrame = 0;         // the image the cursor sprite is drawn with
    int loadedVersion = 0;       // the format version of the last saved game read
    std::string captionScore;    // "Score: '" made at start-up, left unset as the caption
    std::string captionLives;
    std::string captionHealth;
    bool captionScoreSet = false;
    bool captionLivesSet = false;
    bool captionHealthSet = false;
};

extern RunState g_Run;
