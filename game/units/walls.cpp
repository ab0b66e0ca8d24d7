// Walls: the solid parents, one-way walls, the auto-tiled walls and their
// inner corners, the player-only wall, crate, invisible strip and the aligner.
#include "game/qbl.h"

using namespace qbl;

// ---- the solid parents -------------------------------------------------------

QBL_EVENT(oParSolid, Create_0) { q.inherited(); }
QBL_EMPTY_EVENT(oParSolid, Step_0)
QBL_EVENT(oParWall, Create_0) { q.inherited(); }
QBL_EMPTY_EVENT(oParWall, Step_0)

// ---- one-way walls --------------------------------------------------------------

QBL_SCRIPT(scOneWayWallSetup) {
    // The four side numbers live on each instance so that a one-way wall can be compared against
    // its own copies. A wallDir of -1 equals none of them, and a wall left like that is skipped by
    // scOneWayWallCheckCol.
    q[v::UP] = 0;
    q[v::DOWN] = 1;
    q[v::LEFT] = 2;
    q[v::RIGHT] = 3;
    q[v::wallDir] = -1;
    q[v::phyMaterial] = 0;
    q[v::image_speed] = 0;
}

// Whether a one-way wall stops the calling mover at (checkX, checkY), judged
// from where it was before its move; also left in the mover's `out`.
QBL_SCRIPT(scOneWayWallCheckCol) {
    const double checkX = Arg(argc, argv, 0), checkY = Arg(argc, argv, 1);
    const double prevX = Arg(argc, argv, 2), prevY = Arg(argc, argv, 3);
    const double moveX = Arg(argc, argv, 4), moveY = Arg(argc, argv, 5);
    // The answer starts at 0, so a mover that meets no one-way wall, or only walls without a side,
    // gets 0 back.
    q[v::out] = 0;
    q.with(index(oParOneWayWall), [&](const Scope& w) {
        // Swaps the roles inside the loop: m has the mover as self and the wall as other, so
        // place_meeting and mask_index below belong to the mover while w stays the wall.
        const Scope m{w.other, w.self};
        const double dir = w[v::wallDir];
        auto meets = [&] { return truth(m.call(f::place_meeting, checkX, checkY, w[v::id])); };
        auto mask = [&](const CompiledFunctionRef& fn) { return m.call(fn, m[v::mask_index]); };
        bool stops;
        if (eq(dir, w[v::UP])) {
            // Stops a mover whose mask bottom was at or above the wall's y before the move. With a
            // height of 32, a y offset of 16 and prevY 100 the bottom is 116: a wall at y 116 or
            // more can stop it, one at y 110 lets it through. Using the previous position is what
            // lets a mover already partly inside pass.
            stops = meets() && le(prevY + mask(f::sprite_get_height) - mask(f::sprite_get_yoffset), w[v::y]);
        } else if (eq(dir, w[v::DOWN])) {
            // The mirror case: the mask's top edge must have been at or below the wall's y, and
            // the mover must be going up. With moveY 0 this side does not stop it.
            stops = meets() && lt(moveY, 0) && ge(prevY - mask(f::sprite_get_yoffset), w[v::y]);
        } else if (eq(dir, w[v::LEFT])) {
            stops = meets() && le(prevX + mask(f::sprite_get_width) - mask(f::sprite_get_xoffset), w[v::x]);
        } else if (eq(dir, w[v::RIGHT])) {
            stops = meets() && lt(moveX, 0) && ge(prevX - mask(f::sprite_get_xoffset), w[v::x]);
        } else {
            return true;  // no side yet: passed over
        }
        m[v::out] = b2r(stops);
        // Returning false ends the loop at the first wall that stops the mover. Going on would let
        // a later wall write 0 over the 1 in out.
        return !stops;
    });
    Return(result, q[v::out]);
}

QBL_EVENT(oParOneWayWall, Create_0) {
    q.inherited();
    q.run(qbl_Script_scOneWayWallSetup);
}
QBL_EVENT(oParOneWayWall, Draw_0) { q.call(f::draw_self); }

namespace {

// The inherited create has to come first: it supplies the side numbers that q[side] reads, and it
// sets wallDir to -1, which would undo the side if it ran afterwards. The room's design then picks
// a still frame, held by image_speed 0.
void OneWaySide(const Scope& q, const CompiledVariableRef& side) {
    q.inherited();
    q[v::wallDir] = q[side];
    q[v::image_speed] = 0;
    q[v::image_index] = global(v::roomDesign);
}

}  // namespace

QBL_EVENT(oOneWayWall_Up, Create_0) { OneWaySide(q, v::UP); }
QBL_EVENT(oOneWayWall_Down, Create_0) { OneWaySide(q, v::DOWN); }
QBL_EVENT(oOneWayWall_Left, Create_0) { OneWaySide(q, v::LEFT); }
QBL_EVENT(oOneWayWall_Right, Create_0) { OneWaySide(q, v::RIGHT); }

// ---- auto-tiled walls -------------------------------------------------------------

namespace {

// A name's place in the list is its frame number, so the order must match the frames of the tile
// sprites: LRUD is 0, LD is 9, R is 15. The capital names are frames, while the small l, r, u and
// d hold neighbour ids. Frames 16 to 19 are left to the corner overlays in scAutoTileWallDraw.
void FrameConstants(const Scope& q) {
    const CompiledVariableRef* names[] = {&v::LRUD, &v::NONE, &v::LR, &v::UD, &v::LRD, &v::LUD, &v::LRU, &v::RUD,
                                          &v::RD,   &v::LD,   &v::LU, &v::RU, &v::D,   &v::L,   &v::U,   &v::R};
    for (int n = 0; n < 16; ++n) q[*names[n]] = n;
}

bool Present(double neighbour) { return ne(neighbour, noone); }

}  // namespace

// Leaves init at 1 as a request for the corner pass, which TileWallStep carries out and then
// clears.
QBL_SCRIPT(scAutoTileWall) {
    q[v::image_speed] = 0;
    q[v::sprite_index] = Arg(argc, argv, 0);
    q[v::image_index] = q.run(qbl_Script_scAutoTileWallSpriteAssign);
    q[v::init] = 1;
}

QBL_SCRIPT(scAutoTileWallSpriteAssign) {
    FrameConstants(q);
    q[v::img] = -1;
    const double self = q[v::object_index];
    // The probes hit the middle of the four adjoining 32-pixel cells, taking x, y as the top left
    // corner. A wall at (64, 96) looks at (48, 112), (112, 112), (80, 80) and (80, 144). Searching
    // by its own object_index means a grass wall does not join a plain oWall; the last argument
    // leaves the wall itself out.
    q[v::l] = q.call(f::collision_point, q[v::x] - 16, q[v::y] + 16, self, 1, 1);
    q[v::r] = q.call(f::collision_point, q[v::x] + 48, q[v::y] + 16, self, 1, 1);
    q[v::u] = q.call(f::collision_point, q[v::x] + 16, q[v::y] - 16, self, 1, 1);
    q[v::d] = q.call(f::collision_point, q[v::x] + 16, q[v::y] + 48, self, 1, 1);
    const bool l = Present(q[v::l]), r = Present(q[v::r]), u = Present(q[v::u]), d = Present(q[v::d]);
    // Each pattern of present sides, in the order they are tested.
    const struct {
        bool l, r, u, d;
        const CompiledVariableRef& frame;
    } patterns[] = {
        {true, true, true, true, v::LRUD},    {false, false, false, false, v::NONE}, {true, true, false, false, v::LR},
        {false, false, true, true, v::UD},    {true, true, false, true, v::LRD},     {true, false, true, true, v::LUD},
        {true, true, true, false, v::LRU},    {false, true, true, true, v::RUD},     {false, true, false, true, v::RD},
        {true, false, false, true, v::LD},    {true, false, true, false, v::LU},     {false, true, true, false, v::RU},
        {false, false, false, true, v::D},    {true, false, false, false, v::L},     {false, false, true, false, v::U},
        {false, true, false, false, v::R},
    };
    // The 16 patterns cover each combination of four sides once, so exactly one matches and the -1
    // in img is replaced. Left and down present, for example, gives LD, frame 9.
    for (const auto& p : patterns) {
        if (p.l == l && p.r == r && p.u == u && p.d == d) q[v::img] = q[p.frame];
    }
    Return(result, q[v::img]);
}

QBL_SCRIPT(scAutoTileWallCorners) {
    FrameConstants(q);
    q[v::cornerLU] = 0;
    q[v::cornerRU] = 0;
    q[v::cornerRD] = 0;
    q[v::cornerLD] = 0;
    const double l = q[v::l], r = q[v::r], u = q[v::u], d = q[v::d];
    // An inner corner shows where two sides are filled but the cell diagonally between them is
    // empty. That cell is found through the neighbour: if the wall on the left has nothing above
    // it, the upper left cell is open. This reads the u and d that the neighbours stored in
    // scAutoTileWallSpriteAssign, so they must have run it first. Testing Present(l) first keeps
    // of() from being asked about noone.
    if (Present(l) && Present(u) && !Present(of(l, v::u))) q[v::cornerLU] = 1;
    if (Present(r) && Present(u) && !Present(of(r, v::u))) q[v::cornerRU] = 1;
    if (Present(r) && Present(d) && !Present(of(r, v::d))) q[v::cornerRD] = 1;
    if (Present(l) && Present(d) && !Present(of(l, v::d))) q[v::cornerLD] = 1;
}

QBL_SCRIPT(scAutoTileWallDraw) {
    q.call(f::draw_sprite, q[v::sprite_index], q[v::image_index], q[v::x], q[v::y]);
    const struct {
        const CompiledVariableRef& corner;
        int frame;
    } corners[] = {{v::cornerLU, 16}, {v::cornerRU, 17}, {v::cornerRD, 18}, {v::cornerLD, 19}};
    // Overlays go on top of the base frame and can add up: a wall with four neighbours and no
    // diagonal ones draws all four.
    for (const auto& c : corners) {
        if (truth(q[c.corner])) q.call(f::draw_sprite, q[v::sprite_index], c.frame, q[v::x], q[v::y]);
    }
}

namespace {

// The parent's create runs before the tiling and the material, so its defaults cannot replace
// them.
void TileWallCreate(const Scope& q, double sprite, double material) {
    q.inherited();
    q.run(qbl_Script_scAutoTileWall, sprite);
    q[v::phyMaterial] = material;
}

// The corner pass, once, in the wall's first step, when every wall has its neighbours.
void TileWallStep(const Scope& q) {
    q.inherited();
    // Here init 1 means work is waiting; in oPlayerOnlyWall the same variable means the opposite,
    // with 1 for done.
    if (truth(q[v::init])) {
        q.run(qbl_Script_scAutoTileWallCorners);
        q[v::init] = 0;
    }
}

// Each wall draws its own variant at random. Joining goes by object and not by sprite, so mixed
// variants still connect.
double StoneTiles(const Scope& q) {
    return q.call(f::choose, index(sWall_Tiles_1), index(sWall_Tiles_2), index(sWall_Tiles_3));
}

}  // namespace

QBL_EVENT(oWall, Create_0) { TileWallCreate(q, StoneTiles(q), 0); }
QBL_EVENT(oWall, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }
QBL_EVENT(oWall2, Create_0) { TileWallCreate(q, StoneTiles(q), 0); }
QBL_EVENT(oWall2, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall2, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }
QBL_EVENT(oWall_Grass, Create_0) {
    TileWallCreate(q, q.call(f::choose, index(sWall_Tiles_Grass), index(sWall_Tiles_Grass_2)), 2);
}
QBL_EVENT(oWall_Grass, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall_Grass, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }
QBL_EVENT(oWall_Library, Create_0) {
    // Design 3 has one fixed tile set; the other designs pick one of two at random for each wall.
    const double tiles = eq(global(v::roomDesign), 3)
                             ? index(sWall_Tiles_Library2)
                             : q.call(f::choose, index(sWall_Tiles_Library), index(sWall_Tiles_Library_2));
    TileWallCreate(q, tiles, 1);
}
QBL_EVENT(oWall_Library, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall_Library, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }
QBL_EVENT(oWall_Spikes, Create_0) { TileWallCreate(q, index(sWall_Tiles_Spikes), 0); }
QBL_EVENT(oWall_Spikes, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall_Spikes, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }
QBL_EVENT(oWall_Spikes_Grass, Create_0) { TileWallCreate(q, index(sWall_Tiles_Spikes2), 2); }
QBL_EVENT(oWall_Spikes_Grass, Step_0) { TileWallStep(q); }
QBL_EVENT(oWall_Spikes_Grass, Draw_0) { q.run(qbl_Script_scAutoTileWallDraw); }

// ---- special walls and the aligner -------------------------------------------------

QBL_EVENT(oPlayerOnlyWall, Create_0) {
    q.inherited();
    q[v::init] = 0;
    q[v::phyMaterial] = 0;
    q[v::myDesign] = global(v::roomDesign);
}

// The design's sprite, chosen once, in the first step.
QBL_EVENT(oPlayerOnlyWall, Step_0) {
    if (truth(q[v::init])) return;
    const CompiledAssetRef* designs[] = {&sPlayerOnlySewer, &sPlayerOnlyGrass, &sPlayerOnlyLibrary, &sPlayerOnlyLibrary2};
    // A fractional design is cut to a whole index, 2.9 becoming 2. A value outside 0 to 3 leaves
    // the sprite as it was, and init is still set, so the choice is not tried again.
    const double design = std::trunc(q[v::myDesign]);
    if (design >= 0 && design <= 3) q[v::sprite_index] = index(*designs[static_cast<int>(design)]);
    q[v::init] = 1;
}

QBL_EVENT(oWallCrate, Create_0) {
    q.inherited();
    q[v::phyMaterial] = 1;
}
QBL_EVENT(oWallCrate, Step_0) { q.inherited(); }
QBL_EVENT(oWallInvis, Create_0) {
    q.inherited();
    q[v::phyMaterial] = 0;
}

QBL_EVENT(oAligner, Create_0) {
    q[v::doX] = 1;
    q[v::doY] = 1;
    q[v::rate] = 0.1;
    q[v::distance] = 6;
}
