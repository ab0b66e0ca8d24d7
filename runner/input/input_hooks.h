// What input needs of the window and the graphics device, which sit beside it:
// the run fills these at start-up. An empty entry means the service is not
// there (no cursor query, no GUI transform, no overlay drawing).
#pragma once

#include <cstdint>

// One vertex of the overlay's triangle lists (24 bytes).
struct OverlayVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(OverlayVertex) == 24);

constexpr int kPrimitiveTriangleList = 4;
constexpr int kNoTexture = -1;

struct InputHooks {
    // The system cursor in screen coordinates; false when it could not be read.
    bool (*cursorPosition)(int* x, int* y) = nullptr;
    // Window pixels to GUI units: a 4 x 4 row-major matrix, translation in the
    // last row. Empty: the identity.
    void (*guiTransform)(float m[16]) = nullptr;
    // The GUI layer's size, -1 for each side that is unset. Empty: unset.
    void (*guiSize)(int* width, int* height) = nullptr;
    void (*backBufferSize)(int* width, int* height) = nullptr;
    void (*windowSize)(int* width, int* height) = nullptr;
    // The application surface's place inside the window. Empty: at the origin.
    void (*appSurfaceRect)(int* x, int* y, int* width, int* height) = nullptr;
    // Screen-space drawing over the finished frame.
    void (*beginOverlay)() = nullptr;
    void (*endOverlay)() = nullptr;
    // Room for count vertices in the current vertex batch; null when there is none.
    OverlayVertex* (*batchAlloc)(int primitive, int texture, int vertexSize, int count) = nullptr;
    // Runs the window's pending messages through the handlers. Empty: none come.
    void (*pumpMessages)() = nullptr;
    // Whether the window has the input focus (pads 4 to 11 read nothing
    // without it). Empty: it has.
    bool (*windowFocused)() = nullptr;
};

InputHooks& IO_Hooks();
