// Script colours (0x00BBGGRR) and device colours (ARGB), the global draw
// colour and alpha, HSV conversions, merging, and the colour, blend-mode,
// colour-mask and alpha-test builtins.
//
// Invariant: bits 24-31 of the draw colour always equal the draw alpha.
#pragma once

#include <cstdint>

struct GR_DrawColourState {
    uint32_t colour = 0xFF000000u;  // ARGB
    uint32_t alpha = 255;
};
extern GR_DrawColourState g_DrawColour;

struct HSVTriple {
    uint8_t b[3];
};

uint32_t GR_Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue);
int32_t GR_Colour_Make(int32_t red, int32_t green, int32_t blue);
uint32_t GR_Colour_AlphaToByte(float alpha);
uint32_t GR_Colour_ScriptToARGB(uint32_t colour, uint32_t alphaByte);
uint32_t GR_Colour_SetAlphaByte(uint32_t argb, uint32_t alphaByte);
uint32_t GR_Colour_Merge(uint32_t c1, uint32_t c2, float amount);
uint32_t GR_Colour_MergeARGB(uint32_t c1, uint32_t c2, float amount);
HSVTriple GR_Colour_ToHSV(uint32_t colour);
uint32_t GR_Colour_FromHSV(const HSVTriple& hsv);
HSVTriple GR_Colour_RGBToHSV(uint32_t rgb);
HSVTriple GR_Colour_HSVToRGB(const HSVTriple& hsv);  // memory order blue, green, red
void GR_RGB_Set(HSVTriple* t, uint8_t a, uint8_t b, uint8_t c);
void GR_RGB_SetBGR(HSVTriple* t, uint8_t a, uint8_t b, uint8_t c);
uint32_t GR_RGB_Pack(const HSVTriple& t);

void GR_Draw_SetColor(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColor();
float GR_Draw_GetAlpha();
void GR_Draw_SetBlendMode(int mode);
void GR_Colour_RegisterBuiltins();
