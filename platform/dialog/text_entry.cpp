/*
 * Runs a small modal window in which the user types into one or more fields. The prompt is wrapped
 * before the window is made, since the number of lines sets its height; the loop then redraws when
 * something has changed and waits for one event at a time. Drawing and wrapping measure text with
 * the same lazily loaded font, so they agree on widths. Typing changes the caller's strings in
 * place, so they hold the edits even when the result is false. Only Enter makes it true.
 */
#include "platform/dialog/text_entry.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/font/font_library.h"

namespace {

constexpr int kWidth = 480, kPad = 12, kLine = 20, kFieldHeight = 24, kLabelWidth = 90;
constexpr int kPixelSize = 14;
constexpr size_t kMaxPromptLines = 30;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file's bytes stay beside the face opened on them; the static in TheFont keeps both until the
// program ends.
struct Font {
    std::vector<uint8_t> bytes;
    FontFace* face = nullptr;
    int ascender = 0;
};

// The font is optional: without it the window still takes typing, unlabelled.
Font* TheFont() {
    static Font font;
    static bool tried = false;
    if (tried) return font.face ? &font : nullptr;
    // Set before the attempt, so a failure is final. TheFont is called for each measured character
    // and would otherwise try the file again every time.
    tried = true;
    if (FontLibrary_Init() != 0) return nullptr;
    FILE* f = std::fopen(kFontFile, "rb");
    if (!f) return nullptr;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) font.bytes.insert(font.bytes.end(), chunk, chunk + n);
    std::fclose(f);
    int error = 0;
    font.face = FontFace_OpenMemory(font.bytes.data(), font.bytes.size(), &error);
    if (!font.face) return nullptr;
    FontFace_SelectUnicode(font.face);
    // Turns 14 pixels into 64ths of a point at 96 dots per inch: 14 * 64 * 72 / 96 = 672, or 10.5
    // points. The metrics come back in 64ths of a pixel, hence the divisions by 64.
    FontFace_SetCharSize(font.face, kPixelSize * 64 * 72 / 96);
    font.ascender = FontFace_SizeMetrics(font.face).ascender / 64;
    return &font;
}

// Decodes one UTF-8 character and moves *i past it, always by at least one byte, so the loops that
// call it end. The bytes C3 A9 give 3 from the first (mask 0x1F) and 0x29 from the second: 3 * 64
// + 0x29 = 0xE9. A sequence cut off by the end of the string stops there.
uint32_t NextCodepoint(const std::string& s, size_t* i) {
    const uint8_t c = uint8_t(s[(*i)++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    uint32_t cp = c & (0x3F >> extra);
    while (extra-- > 0 && *i < s.size()) cp = (cp << 6) | (uint8_t(s[(*i)++]) & 0x3F);
    return cp;
}

// Draws dark text with its top at y; clipped to the surface.
void DrawText(SDL_Surface* surface, int x, int y, const std::string& text) {
    Font* font = TheFont();
    if (!font) return;
    const int baseline = y + font->ascender;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodepoint(text, &i);
        FontGlyphMetrics m;
        // A glyph that cannot be loaded is skipped without moving x, just as Advance counts it as
        // 0. One that loads but has no mode 2 bitmap draws nothing yet still takes its width.
        if (FontFace_LoadGlyph(font->face, FontFace_CharIndex(font->face, cp), &m) != 0) continue;
        FontBitmap bitmap;
        if (FontFace_RenderGlyph(font->face, &bitmap) == 0 && bitmap.pixelMode == 2) {
            const int left = x + m.bearingX / 64, top = baseline - m.bearingY / 64;
            for (int r = 0; r < bitmap.rows; ++r) {
                for (int c = 0; c < bitmap.width; ++c) {
                    const int px = left + c, py = top + r;
                    if (px < 0 || py < 0 || px >= surface->w || py >= surface->h) continue;
                    const uint8_t a = bitmap.buffer[r * bitmap.pitch + c];
                    // pitch counts bytes per row, while px steps in 32-bit pixels, so this relies
                    // on a surface with four bytes per pixel.
                    Uint32* p = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surface->pixels) + py * surface->pitch) + px;
                    Uint8 br, bg, bb;
                    SDL_GetRGB(*p, surface->format, &br, &bg, &bb);
                    // Darkens the background by the glyph's coverage: gray 236 with a = 128
                    // becomes 236 * 127 / 255 = 117. Red stands for all three channels, which fits
                    // the gray and white the window is filled with.
                    const int v = (br * (255 - a)) / 255;
                    *p = SDL_MapRGB(surface->format, Uint8(v), Uint8(v), Uint8(v));
                }
            }
        }
        x += m.advance / 64;
    }
}

int Advance(uint32_t codepoint) {
    Font* font = TheFont();
    FontGlyphMetrics m;
    // Without the font every width is 0, so PromptLines breaks only at the prompt's own line
    // breaks.
    if (!font || FontFace_LoadGlyph(font->face, FontFace_CharIndex(font->face, codepoint), &m) != 0) return 0;
    return m.advance / 64;
}

int TextWidth(const std::string& text) {
    int width = 0;
    for (size_t i = 0; i < text.size();) width += Advance(NextCodepoint(text, &i));
    return width;
}

// The prompt cut at its line breaks, and long lines wrapped at spaces (or
// anywhere, for a word wider than the window): the window grows taller,
// never wider.
std::vector<std::string> PromptLines(const char* prompt, int width) {
    std::vector<std::string> pieces(1);
    for (const char* p = prompt; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            // A CR LF pair is one break. Two breaks in a row leave an empty piece, which later
            // becomes a blank line.
            if (*p == '\r' && p[1] == '\n') ++p;
            pieces.emplace_back();
        } else {
            pieces.back() += *p;
        }
    }
    // An empty prompt gives no lines at all, so it adds no height to the window.
    if (pieces.size() == 1 && pieces[0].empty()) return {};
    std::vector<std::string> lines;
    for (const std::string& piece : pieces) {
        std::string line;
        int lineWidth = 0;
        for (size_t i = 0; i < piece.size();) {
            size_t next = i;
            const int advance = Advance(NextCodepoint(piece, &next));
            // The test for an empty line lets a character wider than the window through; without
            // it the loop would never get past that character.
            if (!line.empty() && lineWidth + advance > width) {
                const size_t space = line.rfind(' ');
                // Cuts at the last space and drops it. If the line is "save the fi" and the next
                // letter does not fit, the space at 8 gives "save the" and "fi" starts the new
                // line. A space at position 0 is not used, as it would only produce an empty line.
                if (space != std::string::npos && space > 0) {
                    lines.push_back(line.substr(0, space));
                    line = line.substr(space + 1);
                } else {
                    lines.push_back(line);
                    line.clear();
                }
                lineWidth = TextWidth(line);
                // i has not moved, so the same character is tried again on the shortened line.
                continue;
            }
            // Whole characters are copied, so a wrap cannot split a UTF-8 sequence.
            line.append(piece, i, next - i);
            lineWidth += advance;
            i = next;
        }
        lines.push_back(line);
    }
    // The window stays on the screen: a very long prompt is cut.
    if (lines.size() > kMaxPromptLines) {
        // Leaves 29 lines of text and the dots as the thirtieth.
        lines.resize(kMaxPromptLines);
        lines.back() = "...";
    }
    return lines;
}

// Removes trailing bytes of the form 10xxxxxx and then the byte before them, so C3 A9 goes with
// one press. An empty string stays empty.
void EraseLastCharacter(std::string& s) {
    while (!s.empty() && (uint8_t(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
}

}  // namespace

bool TextEntry_Run(const char* caption, const char* prompt, TextEntryField* fields, int count) {
    // At least one field is needed, since focus indexes the array and Tab takes a remainder by
    // count.
    if (count < 1) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The window is drawn in software: without this SDL first makes an OpenGL
    // window and context only to read the driver's vendor (and Mesa's
    // software driver leaks a block of that context when it goes).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const std::vector<std::string> lines = PromptLines(prompt ? prompt : "", kWidth - 2 * kPad);
    // Taller for a longer prompt, never wider.
    const int height = kPad * 3 + int(lines.size()) * kLine + count * (kFieldHeight + 6) + kLine;
    SDL_Window* window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, height, SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window) return false;
    const Uint32 id = SDL_GetWindowID(window);
    for (int i = 0; i < count; ++i) fields[i].value->reserve(kTextEntryMaxBytes + 1);
    SDL_StartTextInput();
    int focus = 0;
    bool done = false, ok = false, redraw = true;
    while (!done) {
        if (redraw) {
            SDL_Surface* s = SDL_GetWindowSurface(window);
            if (!s) break;
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 236, 236, 236));
            int y = kPad;
            for (const std::string& line : lines) DrawText(s, kPad, y, line), y += kLine;
            y += kPad / 2;
            for (int i = 0; i < count; ++i) {
                const bool labelled = fields[i].label && *fields[i].label;
                const int left = labelled ? kPad + kLabelWidth : kPad;
                if (labelled) DrawText(s, kPad, y + 3, fields[i].label);
                SDL_Rect frame{left, y, kWidth - kPad - left, kFieldHeight};
                // The border is the outer rectangle left visible around a white one a pixel
                // smaller on each side; blue marks the field that receives typing.
                SDL_FillRect(s, &frame, SDL_MapRGB(s->format, i == focus ? 40 : 150, i == focus ? 90 : 150, i == focus ? 200 : 150));
                SDL_Rect inside{frame.x + 1, frame.y + 1, frame.w - 2, frame.h - 2};
                SDL_FillRect(s, &inside, SDL_MapRGB(s->format, 255, 255, 255));
                // A hidden field shows eight stars for any length, so the length is not given
                // away, and none when empty.
                const std::string shown = fields[i].hidden ? std::string(fields[i].value->size() ? 8 : 0, '*') : *fields[i].value;
                // The bar always stands at the end of the text, where typing, pasting and
                // Backspace act.
                DrawText(s, frame.x + 4, y + 3, shown + (i == focus ? "|" : ""));
                y += kFieldHeight + 6;
            }
            DrawText(s, kPad, y + kPad / 2, "Enter: OK    Escape: Cancel");
            SDL_UpdateWindowSurface(window);
            redraw = false;
        }
        SDL_Event e;
        // Waits without using the processor. If waiting fails, the loop ends with ok still false,
        // the same as a cancel.
        if (!SDL_WaitEvent(&e)) break;
        switch (e.type) {
            case SDL_QUIT:
                SDL_PushEvent(&e);  // the game's own quit, left for its loop
                done = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) break;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
                redraw = true;
                break;
            case SDL_TEXTINPUT:
                if (e.text.windowID != id) break;
                // Input that would pass the limit is refused whole, never cut partway through a
                // character.
                if (fields[focus].value->size() + SDL_strlen(e.text.text) <= kTextEntryMaxBytes) *fields[focus].value += e.text.text;
                redraw = true;
                break;
            case SDL_KEYDOWN:
                if (e.key.windowID != id) break;
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) ok = done = true;
                if (e.key.keysym.sym == SDLK_ESCAPE) done = true;
                if (e.key.keysym.sym == SDLK_BACKSPACE) EraseLastCharacter(*fields[focus].value);
                if (e.key.keysym.sym == SDLK_TAB) focus = (focus + 1) % count;
                if ((e.key.keysym.mod & KMOD_CTRL) && e.key.keysym.sym == SDLK_v && SDL_HasClipboardText()) {
                    char* pasted = SDL_GetClipboardText();
                    // Line breaks are left out because a field is one line: pasting "ab", a line
                    // break and "cd" adds "abcd".
                    for (char* p = pasted; *p && fields[focus].value->size() < kTextEntryMaxBytes; ++p)
                        if (*p != '\r' && *p != '\n') *fields[focus].value += *p;
                    SDL_free(pasted);
                }
                redraw = true;
                break;
            default:
                break;
        }
    }
    // Breaking out after a failed surface or wait also lands here, so text input is stopped and
    // the window destroyed on each way out of the loop.
    SDL_StopTextInput();
    SDL_DestroyWindow(window);
    return ok;
}
