// The room redraw: one frame of the current room through its views, its
// layers or the legacy depth order of backgrounds, instances, tiles and
// particle systems, with the draw events, the application surface and the GUI.
#pragma once

#include <cstdint>

#include "runner/sprite/sprite_record.h"

class CInstance;
class CRoom;
struct CLayer;
struct CLayerElement;

// view_current: the view being drawn.
extern int32_t g_ViewCurrent;

// The particle systems' depth queries the legacy merge and the layer walk
// draw them by. They start as the particle layer's own; tests put fakes here.
struct RoomDrawParticles {
    double (*maxDepth)();
    double (*nextDepth)(double depth);
    void (*drawAtDepth)(double depth);
    void (*drawIfAutomatic)(int system);
};
RoomDrawParticles& RoomDraw_Particles();
void RoomDraw_ResetParticles();

void DrawRoom();
void DrawTheRoom(const RectI& rect);
void GR_Room_DrawLayers(const RectI& rect);
void GR_Room_DrawByDepth(const RectI& rect);
void GR_Room_DrawInstancesParticles();
void GR_Room_DrawInstancesOnly();
void GR_Room_DrawInstance(const RectI& rect, CLayer* layer, CLayerElement* element);
void GR_Draw_PerformDrawEvent(const RectI& rect, int type, int number);
// True when the current target was cleared, just before the first event ran.
bool GR_Draw_PerformPreDraw(const RectI& rect, int type, int number, bool clearFirst);
// A layer's begin or end script, with the event variables telling which sub-event.
void GR_RunDrawScript(int32_t eventObject, int32_t script, int type, int number);

// The element drawers of the layer walk.
void GR_Layer_DrawBackgroundElement(const RectI& rect, CLayer* layer, CLayerElement* element);
void GR_Layer_DrawSpriteElement(const RectI& rect, CLayer* layer, CLayerElement* element);
void GR_Layer_DrawTileElement(const RectI& rect, CLayer* layer, CLayerElement* element);
// A tilemap element: at the layer's offset and the drawing depth when a layer
// is given, else at (x, y) and depth.
void GR_Tilemap_Draw(const RectI& rect, CLayer* layer, CLayerElement* element, float x, float y, float depth);

// draw_enable_drawevent.
void RoomDraw_RegisterBuiltins();
// The legacy tile builtins (tile_*).
void Tile_RegisterFunctions();
