// Large triangle draws split into screen bands, each band set up on a thread
// and GL context of its own. The software renderer transforms and sets up a
// draw's triangles on the thread that makes the draw while its raster
// threads wait; bands spread that work. Each band is whole rows of the
// renderer's 64-pixel tiles, scissored, and takes every triangle that may
// reach it in the draw's order, so each pixel is drawn by one context
// exactly as one context would draw it.
#pragma once

#include <cstdint>
#include <memory>

struct GlFunctions;

struct GpuBandDraw {
    uint32_t target = 0;        // GL name of the single colour target
    bool renderbuffer = false;  // else a 2-D texture
    const uint8_t* vertices = nullptr;  // vertices of 24 bytes: position, colour, texture coordinates
    const uint8_t* indices = nullptr;   // a triangle list
    uint32_t indexSize = 2;
    uint32_t count = 0;   // indices
    int32_t baseVertex = 0;
    double rowMap[4] = {};  // row = rowMap[0] * x + rowMap[1] * y + rowMap[2] * z + rowMap[3], rows down
    int top = 0, bottom = 0;  // rows the draw may reach
};

class GpuBands {
public:
    // Band contexts sharing the current context's objects; null where that
    // context is not an EGL one or a band context cannot be made.
    static std::unique_ptr<GpuBands> Create(const GlFunctions& gl, int bands);
    ~GpuBands();
    // Draws through the bands with the current context's state (program,
    // texture of unit 0, blend, colour mask, cull, viewport, scissor) and
    // returns once every band has finished. False when nothing was drawn.
    bool Draw(const GlFunctions& gl, const GpuBandDraw& draw);
    int Count() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
