// The frame: scene begin and end, clears and the present with its own pacing.
#pragma once

#include <cstdint>

struct GR_FrameState {
    int64_t lastPresentTime = -1;      // microseconds; -1 until the first paced present
    int64_t previousPresentTime = -1;
    int64_t syncError = 0;             // kept within one refresh period either way
    int64_t presentDuration = 0;       // time spent in the last present
    int64_t lastPacingWait = 0;        // the wait before the last paced present
    double targetFrameRate = 60.0;     // the frame loop's rate
};
extern GR_FrameState g_Frame;

bool GR_D3D_BeginScene();
bool GR_D3D_EndScene();
bool GR_D3D_Present();
// colour: script colour 0xAABBGGRR; flags: 1 colour, 2 depth, 4 stencil.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void GR_SetTargetFrameRate(double framesPerSecond);
// The wait of the alternate sync method before a present, in microseconds.
int64_t GR_Frame_PacingWait(int64_t framePeriod, int64_t refreshPeriod, int64_t now, int64_t lastPresent, int64_t syncError);
