// oSFXEditor: a developer's panel on the GUI layer listing every sound with
// a slider for its gain; a release over the list applies, previews and
// stores the selected rows in "sfx.ini" at once. "M" shows it; it takes
// input and redraws only in debug mode.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/qbl.h"
#include "runner/core/array.h"
#include "runner/core/value.h"

using namespace qbl;

namespace {

constexpr double kKeyM = 77, kKeyShift = 16, kKeyControl = 17;
constexpr double kLeftButton = 1;
// Drawing, hit testing and the scroll limit share this height, so they must change together.
constexpr double kRowHeight = 16;
constexpr double kNameColumn = 146;   // the slider column starts here
constexpr double kSliderCells = 20;   // cells 0..20, 7 pixels apart
constexpr double kWhite = 0xFFFFFF, kGrey = 0x808080;
constexpr double kAlignLeft = 0, kAlignRight = 2;
constexpr int kSoundsLooked = 400;

// The lower bound wins when the bounds cross: with lo 0 and hi -8, as for a panel taller than the
// display, the result is 0.
double Clamp(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Adds without looking for duplicates, so a row can stand in the selection twice. Entries at or
// past selectCount do not count as selected.
void Append(const Scope& q, double row) {
    const int n = static_cast<int>(q[v::selectCount]);
    SetAt(q.self, v::select, n, row);
    q[v::selectCount] += 1;
}

// Whether row is among the first selectCount entries of the selection.
bool Selected(const Scope& q, double row) {
    for (int n = 0; lt(n, q[v::selectCount]); ++n) {
        if (eq(GetAt(q.self, v::select, n), row)) return true;
    }
    return false;
}

// Works in the surface's own coordinates and expects Redraw to have set the target, font and right
// alignment. With scrollY 10, row 12 is drawn at 21 + 2 * 16 = 53.
void DrawRow(const Scope& q, double row) {
    q.call(f::draw_set_colour, Selected(q, row) ? kWhite : kGrey);
    const double y = 21 + (row - q[v::scrollY]) * kRowHeight;
    const double g = GetAt(q.self, v::sfxVol, static_cast<int>(row));
    for (q[v::s] = 0; le(q[v::s], kSliderCells); q[v::s] += 1) {
        const double s = q[v::s];
        double frame;
        if (eq(s, 0)) {
            frame = gt(g * 20, 0) ? 3 : 2;
        } else if (eq(s, kSliderCells)) {
            frame = eq(g * 20, 20) ? 7 : 6;
        } else {
            // Cells fill up to the gain: at 0.3, g * 20 is 6, so cells 1 to 6 take frame 5 and
            // cells 7 to 19 take frame 4.
            frame = ge(g * 20, s) ? 5 : 4;
        }
        q.call(f::draw_sprite, index(sSFXSlider), frame, kNameColumn + 7 * s, y);
    }
    // The 140 pixels are 20 cells of 7, which puts the marker on a cell: a gain of 0.3 gives 146 +
    // 42 = 188, the place of cell 6.
    q.call(f::draw_sprite, index(sSFXSlider), 0, kNameColumn + 140 * g, y);
    RValue name = GetElementValue(q.self, v::sfxIndex, static_cast<int>(row));
    q.callv(f::draw_text, 142.0, y, name);
    RValue_Free(&name);
    q.call(f::draw_text, q[v::WIDTH] - 4, y, g);
}

// Repaints the whole panel into its surface. The update flag is cleared only after a full repaint,
// so the early return below leaves it set and the next active step tries again.
void Redraw(const Scope& q) {
    if (!truth(q.call(f::surface_exists, q[v::surfSFX]))) {
        // Drawn in the next step, into the new surface.
        q[v::surfSFX] = q.call(f::surface_create, q[v::WIDTH] + 1, q[v::HEIGHT] + 1);
        return;
    }
    q.call(f::surface_set_target, q[v::surfSFX]);
    q.call(f::draw_clear_alpha, q[v::BLACK], 1);
    q.call(f::draw_set_colour, q[v::PINK]);
    q.call(f::draw_rectangle, 0, 0, q[v::WIDTH], q[v::HEIGHT], 1);
    // Fills pixel rows 0 to 15, the same 16 pixels that Step_0 treats as the title bar.
    q.call(f::draw_rectangle, 0, 0, q[v::WIDTH], 15, 0);
    q.call(f::draw_set_colour, kWhite);
    // The hover flags are 0 or 1, so adding them picks the next frame of the button under the
    // mouse.
    q.call(f::draw_sprite, index(sSFXButtons), 0 + q[v::saveHover], q[v::WIDTH] - 16, 0);
    q.call(f::draw_sprite, index(sSFXButtons), 2 + q[v::openHover], q[v::WIDTH] - 32, 0);
    q.call(f::draw_set_font, global(v::font));
    // ARRAY_INDEX_NONE asks for the array as a whole, which is then printed as text in the title
    // bar.
    RValue selection = GetElementValue(q.self, v::select, ARRAY_INDEX_NONE);
    q.callv(f::draw_text, 32.0, 4.0, selection);
    RValue_Free(&selection);
    q.call(f::draw_set_halign, kAlignRight);
    // A height of 608 gives 38 rows: from scrollY 10 the loop ends before row 48, or sooner if the
    // sounds run out.
    const double last = std::min(double(q[v::sfxCount]), q[v::scrollY] + std::floor(q[v::HEIGHT] / kRowHeight));
    for (q[v::i] = q[v::scrollY]; lt(q[v::i], last); q[v::i] += 1) DrawRow(q, q[v::i]);
    // Alignment is shared drawing state, so it is put back to left for whatever draws text next.
    q.call(f::draw_set_halign, kAlignLeft);
    q.call(f::draw_set_colour, kWhite);
    q[v::update] = 0;
    q.call(f::surface_reset_target);
}

// A press, hold or release of the left button over the list.
void ListInput(const Scope& q) {
    const double mouseX = q[v::mouseX], mouseY = q[v::mouseY];
    const double panelX = q[v::panelX];
    // Takes off the title bar and adds the scrolled rows: with panelY 32, mouseY 100 and scrollY
    // 10, (100 - 32 - 16 + 160) / 16 is 13.25, so row 13.
    const double row = Clamp(std::floor((mouseY - q[v::panelY] - 16 + q[v::scrollY] * kRowHeight) / kRowHeight), 0,
                             q[v::sfxCount]);
    if (truth(q.call(f::mouse_check_button_pressed, kLeftButton))) {
        if (truth(q.call(f::keyboard_check, kKeyShift))) {
            if (gt(q[v::selectCount], 0)) {
                // Shift extends from the last row added, which is already selected: from 5 to a
                // click on 2 it appends 4, 3 and 2. The anchor is read before the loop because
                // each Append moves the end.
                const double a = GetAt(q.self, v::select, static_cast<int>(q[v::selectCount]) - 1);
                double d = 0;
                for (q[v::t] = 0; lt(q[v::t], Abs(row - a)); q[v::t] += 1) {
                    d += Sign(row - a);
                    Append(q, a + d);
                }
            }
        } else if (truth(q.call(f::keyboard_check, kKeyControl))) {
            // A plain press on the slider column reaches none of these branches and keeps the
            // selection, which is what lets one drag set several rows.
            Append(q, row);
        } else if (lt(mouseX, panelX + kNameColumn)) {
            for (q[v::t] = 0; lt(q[v::t], q[v::selectCount]); q[v::t] += 1) {
                // The old slots are overwritten because the title bar prints the whole array, not
                // just the first selectCount entries.
                SetAt(q.self, v::select, static_cast<int>(q[v::t]), -1);
            }
            q[v::selectCount] = 0;
            Append(q, row);
        }
    }
    const bool inSlider = gt(mouseX, panelX + kNameColumn) && lt(mouseX, panelX + q[v::WIDTH]);
    if (truth(q.call(f::mouse_check_button, kLeftButton)) && inSlider) {
        // Snaps to steps of 0.05: 190 pixels into the panel gives 42 / 140 * 20 = 6, so 0.3. The
        // column runs on past the scale's end, where the value exceeds 1 until it is clamped
        // below.
        q[v::ssV] = Round((mouseX - panelX - 148) / 140 * 20) / 20;
        for (q[v::t] = 0; lt(q[v::t], q[v::selectCount]); q[v::t] += 1) {
            const int r = static_cast<int>(GetAt(q.self, v::select, static_cast<int>(q[v::t])));
            SetAt(q.self, v::sfxVol, r, Clamp(q[v::ssV], 0, 1));
        }
        q[v::update] = 1;
    }
    // Runs for a release anywhere over the list, so merely selecting a row also previews it. The
    // gain goes to the sound as it stands, without the master volume that scLoadAudioSettings
    // multiplies in.
    if (truth(q.call(f::mouse_check_button_released, kLeftButton))) {
        for (q[v::t] = 0; lt(q[v::t], q[v::selectCount]); q[v::t] += 1) {
            const double r = GetAt(q.self, v::select, static_cast<int>(q[v::t]));
            const double gain = GetAt(q.self, v::sfxVol, static_cast<int>(r));
            q.call(f::audio_sound_gain, r, gain, 0);
            // Stopping the previous preview first keeps them from overlapping; with several rows
            // selected, the last one is left playing.
            if (ne(q[v::soundCurrent], 0)) q.call(f::audio_stop_sound, q[v::soundCurrent]);
            q[v::soundCurrent] = q.call(f::audio_play_sound, r, 10, 0);
            q.callv(f::ini_open, "sfx.ini");
            RValue name = GetElementValue(q.self, v::sfxIndex, static_cast<int>(r));
            q.callv(f::ini_write_real, "SFX", name, gain);
            RValue_Free(&name);
            q.call(f::ini_close);
        }
        // Alarm_0 stops the preview after 120 steps; another release starts the count again.
        SetAt(q.self, v::alarm, 0, 120);
        q[v::update] = 1;
    }
}

}  // namespace

QBL_EVENT(oSFXEditor, Create_0) {
    q[v::debug] = 0;
    q[v::PINK] = q.call(f::make_colour_rgb, 255, 49, 105);
    q[v::BLACK] = q.call(f::make_colour_rgb, 17, 19, 25);
    q[v::scrollY] = 0;
    q[v::sfxCount] = 0;
    // Makes select an array from the start, so that Redraw can read it whole; selectCount 0 still
    // means that nothing is selected.
    SetAt(q.self, v::select, 0, 0);
    q[v::selectCount] = 0;
    q[v::mouseX] = 0;
    q[v::mouseY] = 0;
    q[v::saveHover] = 0;
    q[v::openHover] = 0;
    q[v::panelX] = 400;
    q[v::panelY] = 32;
    q[v::ssV] = 0;
    q[v::soundCurrent] = 0;
    q[v::WIDTH] = 320;
    q[v::HEIGHT] = 608;
    // One pixel larger each way, because the outline is drawn at x = WIDTH and y = HEIGHT.
    q[v::surfSFX] = q.call(f::surface_create, q[v::WIDTH] + 1, q[v::HEIGHT] + 1);
    q[v::update] = 1;
    q[v::dragIX] = 0;
    q[v::dragIY] = 0;
    q[v::dragging] = 0;
    q.callv(f::ini_open, "sfx.ini");
    for (q[v::i] = 0; lt(q[v::i], kSoundsLooked); q[v::i] += 1) {
        RValue at[] = {RealValue(q[v::i])};
        RValue name = CallBuiltinValue(q.self, q.other, f::audio_get_name, 1, at);
        const char* text = RValue_GetStringText(&name);
        if (!text || std::string_view(text) != "<undefined>") {
            const int k = static_cast<int>(q[v::sfxCount]);
            q[v::sfxCount] += 1;
            SetElement(q.self, v::sfxIndex, k, name);
            // A sound without an entry starts at 0.3, the same default that scLoadAudioSettings
            // uses.
            SetAt(q.self, v::sfxVol, k, q.callv(f::ini_read_real, "SFX", name, 0.3));
            // The row's gain is not given to sound 0 here: the sounds keep
            // what the settings gave them, master volumes included.
        }
        RValue_Free(&name);
    }
    q.call(f::ini_close);
}

// Handles the toggle, then the title bar or the list, then dragging, and repaints last so that
// changes made in this step show at once.
QBL_EVENT(oSFXEditor, Step_0) {
    if (truth(q.call(f::keyboard_check_pressed, kKeyM))) {
        q[v::debug] = b2r(!truth(q[v::debug]));
        q[v::update] = 1;
    }
    if (!land(global(v::debugMode), q[v::debug])) return;
    q[v::mouseX] = q.call(f::device_mouse_raw_x, 0);
    q[v::mouseY] = q.call(f::device_mouse_raw_y, 0);
    // Must come before the flags are reset: a hover left from the previous step forces the repaint
    // that removes the highlight once the mouse has moved off.
    if (lor(q[v::saveHover], q[v::openHover])) q[v::update] = 1;
    q[v::saveHover] = 0;
    q[v::openHover] = 0;
    const double mouseX = q[v::mouseX], mouseY = q[v::mouseY];
    const double panelX = q[v::panelX], panelY = q[v::panelY], width = q[v::WIDTH];
    const bool inside = gt(mouseY, panelY) && lt(mouseY, panelY + q[v::HEIGHT]) && gt(mouseX, panelX) &&
                        lt(mouseX, panelX + width);
    if (inside) {
        const bool pressed = truth(q.call(f::mouse_check_button_pressed, kLeftButton));
        if (lt(mouseY, panelY + 16)) {
            if (gt(mouseX, panelX + width - 16)) {
                q[v::saveHover] = 1;
                if (pressed) q.run(qbl_Script_scrSFXOpen);
                q[v::update] = 1;
            } else if (gt(mouseX, panelX + width - 32)) {
                q[v::openHover] = 1;
                if (pressed) q.run(qbl_Script_scrSFXSave);
                q[v::update] = 1;
            } else if (pressed) {
                // Keeps the panel's offset from the mouse: grabbed at 450 with panelX 400 it is
                // -50, so moving to 470 puts the panel at 420.
                q[v::dragIX] = panelX - mouseX;
                q[v::dragIY] = panelY - mouseY;
                q[v::dragging] = 1;
            }
        } else {
            // The drag flag is cleared further down, so the release that ends a drag is not taken
            // as a release over the list.
            if (!truth(q[v::dragging])) ListInput(q);
            if (truth(q.call(f::mouse_wheel_up))) {
                q[v::scrollY] = std::max(q[v::scrollY] - 3, 0.0);
                q[v::update] = 1;
            }
            if (truth(q.call(f::mouse_wheel_down))) {
                // With 200 sounds the scroll stops at 200 - 38 + 1 = 163.
                q[v::scrollY] = std::min(q[v::scrollY] + 3, q[v::sfxCount] - q[v::HEIGHT] / kRowHeight + 1);
                q[v::update] = 1;
            }
        }
    }
    // Outside the inside test, so the panel keeps following a mouse that has outrun it. It may
    // hang over the display's edge until the button is let go, when it is clamped back.
    if (truth(q[v::dragging])) {
        q[v::panelX] = q[v::dragIX] + q[v::mouseX];
        q[v::panelY] = q[v::dragIY] + q[v::mouseY];
        if (!truth(q.call(f::mouse_check_button, kLeftButton))) {
            q[v::panelX] = Clamp(q[v::panelX], 0, global(v::displayWidth) - q[v::WIDTH]);
            q[v::panelY] = Clamp(q[v::panelY], 0, global(v::displayHeight) - q[v::HEIGHT]);
            q[v::dragging] = 0;
        }
    }
    if (truth(q[v::update])) Redraw(q);
}

QBL_EVENT(oSFXEditor, Alarm_0) { q.call(f::audio_stop_sound, q[v::soundCurrent]); }

// Only places the finished surface, so moving the panel needs no repaint. The surface is checked
// because it can be lost between steps; Redraw makes the new one.
QBL_EVENT(oSFXEditor, Draw_64) {
    if (!truth(q[v::debug])) return;
    if (truth(q.call(f::surface_exists, q[v::surfSFX]))) q.call(f::draw_surface, q[v::surfSFX], q[v::panelX], q[v::panelY]);
    q.callv(f::draw_text, 5.0, 5.0, "SFX EDITOR DEBUG IS ON");
}
