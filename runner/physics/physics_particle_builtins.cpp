// The particle builtins: single particles, groups from the pending
// definition, deleting by region, the system's parameters, drawing with a
// sprite and particle data into buffers.
#include <cmath>
#include <cstdio>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtin_args.h"
#include "runner/library/ds_list.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_families.h"
#include "runner/physics/physics_particles.h"
#include "runner/physics/physics_world.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

namespace {

// Shared by the builtins that turn degrees into radians and back: 90 degrees * kPi / 180 gives
// about 1.5708, and the getters multiply by 180 / kPi.
constexpr float kPi = 3.14159265358979f;

// Data flags of the buffer builtins.
enum : uint32_t { kDataFlags = 1, kDataPosition = 2, kDataVelocity = 4, kDataColour = 8, kDataCategory = 16 };

// Arguments a call did not pass read as 0: some builtins are registered
// with more arguments than they read, one with fewer.
struct Args {
    // The number of arguments the call passed; each getter tests its index against this before it
    // touches the array.
    int argc;
    // Borrowed from the caller for the length of the builtin, so an Args must not outlive the call
    // it was made in.
    RValue* args;
    // The test comes before the fetch, so a short call never reads past the array: with argc 2,
    // F(1) is fetched and F(2) is 0 without args being looked at. A negative n is not tested for;
    // callers pass constants.
    float F(int n) const { return n < argc ? ZZGF(args, n) : 0.0f; }
    int32_t I(int n) const { return n < argc ? ZZGI32(args, n) : 0; }
    uint32_t U(int n) const { return n < argc ? ZZGU32(args, n) : 0u; }
};

// The world, or the prefixed report of its absence.
CPhysicsWorld* World(const char* prefix) {
    // Asked for on each call and not kept, so a builtin works on whichever world is current at
    // that moment.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        // Put together only on the failing path. The string must stay a named local until the
        // report returns, since the report is handed a pointer into it.
        const std::string text = std::string(prefix) + " The current room does not have a physics world representation";
        Error_ReportScript(text.c_str(), false);
    }
    // Null goes back to the macro that asked, which returns at once; that is why the builtin
    // bodies below use world without testing it.
    return world;
}

// Builtins answering a value give -1 without a world; the others nothing.
#define QB_VALUE(name, prefix, ...)                                                       \
    void name(RValue* result, [[maybe_unused]] CInstance* self, CInstance*, int argc, RValue* args) { \
        [[maybe_unused]] const Args a{argc, args};                                        \
        CPhysicsWorld* world = World(prefix);                                              \
        if (!world) return RValue_SetReal(result, -1);                                     \
        [[maybe_unused]] PhysicsParticleSystem& ps = world->Particles();                   \
        __VA_ARGS__                                                                         \
    }
// The body arrives through __VA_ARGS__ because braces do not shield commas from the preprocessor:
// a body with "float hw = ..., hh = ..." would otherwise be split into several macro arguments. A
// return inside a body leaves the whole builtin, and result is left as the caller set it.
#define QB_ACTION(name, prefix, ...)                                                      \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, CInstance*, int argc, RValue* args) { \
        [[maybe_unused]] const Args a{argc, args};                                        \
        CPhysicsWorld* world = World(prefix);                                              \
        if (!world) return;                                                                \
        [[maybe_unused]] PhysicsParticleSystem& ps = world->Particles();                   \
        __VA_ARGS__                                                                         \
    }

// Unpacks a colour with red in the lowest byte and blue in the third, so 0x0000FF is full red;
// bits 24 and up are ignored because alpha comes separately. DrawParticles packs in the same
// order, and the two must agree or red and blue swap on screen.
PhysicsParticleColour ColourOf(uint32_t colour, float alpha) {
    PhysicsParticleColour c;
    c.r = uint8_t(colour & 255);
    c.g = uint8_t((colour >> 8) & 255);
    c.b = uint8_t((colour >> 16) & 255);
    // Alpha runs from 0 to 1 and is cut, not rounded, to a byte: 0.5 gives 127.5 and is stored as
    // 127.
    const float a = alpha * 255.0f;
    // The range is settled before the cast, since turning a float outside int's range into an int
    // is undefined. NaN fails both comparisons and ends as 0, fully transparent.
    c.a = uint8_t(a >= 255.0f ? 255 : a > 0.0f ? int(a) : 0);
    return c;
}

// Turns a script's id into a group. Negative ids, ids past the table and freed slots all answer
// null, so each caller has one test to make and a stale id does nothing.
PhysicsParticleGroup* Group(CPhysicsWorld* world, int32_t id) {
    // The sign is tested first, so the cast to size_t sees only ids from 0 up.
    if (id < 0 || size_t(id) >= world->groups.size()) return nullptr;
    // A slot within the table may itself be null: joining and deleting clear slots without
    // shrinking the table, so the other ids keep their meaning.
    return world->groups[size_t(id)];
}

// ---- single particles ----

QB_VALUE(F_ParticleCreate, "physics_particle_create()", {
    const float s = world->scale;
    PhysicsParticleDef def;
    def.flags = a.U(0);
    def.position.Set(a.F(1) * s, a.F(2) * s);
    def.velocity.Set(a.F(3) * s, a.F(4) * s);
    def.colour = ColourOf(a.U(5), a.F(6));
    def.userData = a.I(7);
    RValue_SetReal(result, ps.CreateParticle(def));
})

QB_ACTION(F_ParticleDelete, "physics_particle_delete()", { ps.DestroyParticle(a.I(0)); })

QB_ACTION(F_ParticleDeleteRegionCircle, "physics_particle_delete_region_circle()", {
    const float s = world->scale;
    b2CircleShape circle;
    circle.m_radius = std::fabs(a.F(2) * s);
    ps.DestroyParticlesInShape(circle, b2Transform(b2Vec2(a.F(0) * s, a.F(1) * s), b2Rot(0)));
})

QB_ACTION(F_ParticleDeleteRegionBox, "physics_particle_delete_region_box()", {
    const float s = world->scale;
    // The library's box set-up takes any extents: a mirrored box holds nothing.
    b2PolygonShape box;
    box.SetAsBox(a.F(2) * s, a.F(3) * s);
    ps.DestroyParticlesInShape(box, b2Transform(b2Vec2(a.F(0) * s, a.F(1) * s), b2Rot(0)));
})

QB_ACTION(F_ParticleDeleteRegionPoly, "physics_particle_delete_region_poly()", {
    CDS_List* list = DS_Lists().Get(a.I(0));
    if (!list) return ds_builtin::ReportMissing();
    const int32_t n = std::min(list->Size() / 2, int32_t(b2_maxPolygonVertices));
    if (list->Size() == 0) return;
    b2Vec2 points[b2_maxPolygonVertices];
    for (int32_t i = 0; i < n; ++i) {
        // The list alternates x and y, so point i sits at entries 2i and 2i + 1. Halving the size
        // drops an odd last entry (7 entries make 3 points), and the cap on n keeps a long list
        // from overrunning the fixed array; points past the cap are ignored.
        points[i].Set(float(RValue_ToReal(list->GetValue(2 * i))) * world->scale,
                      float(RValue_ToReal(list->GetValue(2 * i + 1))) * world->scale);
    }
    // Fewer than three points, or points that make no hull, would trip the library.
    if (!PhysicsCheck(n >= 3, L"3 <= count && count <= b2_maxPolygonVertices") || !PhysicsCheck_Polygon(points, n)) return;
    b2PolygonShape polygon;
    polygon.Set(points, n);
    ps.DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
})

QB_ACTION(F_ParticleSetFlags, "physics_particle_set_flags()", {
    const int32_t index = a.I(0);
    if (index >= 0 && index < ps.Count()) ps.SetFlags(index, a.U(1));
})

QB_ACTION(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags()", {
    const int32_t category = a.I(0);
    const uint32_t flags = a.U(1);
    for (int32_t i = 0; i < ps.Count(); ++i) {
        // Category 0 matches every particle; any other value is compared with the user data the
        // particle was created with. A particle whose own user data is 0 can therefore be reached
        // only together with all the others.
        if (category == 0 || ps.UserData()[i] == category) ps.SetFlags(i, flags);
    }
})

QB_VALUE(F_ParticleCount, "physics_particle_count()", { RValue_SetReal(result, ps.Count()); })

// ---- drawing ----

void DrawParticles(const Args& a, CPhysicsWorld* world, bool ext) {
    // Both draw builtins share this walk, and ext chooses where size, angle and colour come from.
    // The system is only read here, so drawing cannot disturb the next step.
    const PhysicsParticleSystem& ps = world->Particles();
    // A mask of particle flags, tested below bit by bit; it is not compared as a whole.
    const uint32_t typeFlags = a.U(0);
    const int32_t category = a.I(1);
    CSprite* sprite = Sprite_Data(a.I(2));
    // Without a sprite or without particles there is nothing to draw, and the call ends with no
    // report.
    if (!sprite || ps.Count() == 0) return;
    const int32_t frame = a.I(3);
    // The plain form never reads arguments 4 to 6, so extra arguments passed to it change nothing.
    const float xs = ext ? a.F(4) : 1.0f, ys = ext ? a.F(5) : 1.0f, angle = ext ? a.F(6) : 0.0f;
    // Positions are kept in world units, which are room units times the scale. With a scale of 0.1
    // the inverse is 10, and a particle at 2.5 is drawn at 25.
    const float inv = 1.0f / world->scale;
    // Particles are drawn in index order, so a removal or a group join that reorders the arrays
    // also changes which one is drawn later.
    for (int32_t i = 0; i < ps.Count(); ++i) {
        const uint32_t f = ps.Flags()[i];
        // A particle without flags passes whatever the mask; the others need one bit in common
        // with it. Flags 6 with mask 2 is drawn, flags 6 with mask 1 is not, and mask 0 leaves
        // only the flagless ones.
        if (f != 0 && !(f & typeFlags)) continue;
        // Category 0 again means all, as in the category flags builtin.
        if (category != 0 && ps.UserData()[i] != category) continue;
        const b2Vec2& p = ps.Positions()[i];
        if (ext) {
            // The extended form takes one colour and alpha from the call for all particles and
            // leaves their own colours out.
            sprite->Draw(frame, p.x * inv, p.y * inv, xs, ys, angle, a.U(7), a.F(8));
        } else {
            // The plain form uses the particle's own colour, packed with red lowest as ColourOf
            // unpacked it. For an alpha byte of 128 the value passed is 128.5 / 255, which times
            // 255 cuts back to 128 and not to 127.
            const PhysicsParticleColour& c = ps.Colours()[i];
            // The half step keeps the alpha byte exact through the drawing's truncation.
            sprite->Draw(frame, p.x * inv, p.y * inv, 1, 1, 0, uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r,
                         (float(c.a) + 0.5f) / 255.0f);
        }
    }
}

// Both wrappers hand on the Args whole; the last argument tells the shared walk whether arguments
// 4 to 8 are to be read.
QB_ACTION(F_ParticleDraw, "physics_particles_draw()", { DrawParticles(a, world, false); })
QB_ACTION(F_ParticleDrawExt, "physics_particles_draw()", { DrawParticles(a, world, true); })

// ---- particle data into buffers ----

void WriteData(IBuffer* buffer, const PhysicsParticleSystem& ps, float scale, int64_t first, int64_t end, uint32_t flags) {
    // The range is half open and must begin at an existing particle. With 10 particles 0 to 10 is
    // taken; 10 to 10, -1 to 0 and 9 to 11 write nothing. An empty system or an empty group at the
    // end of the arrays is turned away by the same test.
    if (first < 0 || first >= ps.Count() || end < first || end > ps.Count()) return;
    // Writing moves the buffer's cursor, so its place is noted here to be put back at the end.
    const int32_t start = buffer->m_position;
    // One value is reused for every write and released once after the loop.
    RValue v{};
    // Passes each number through a double, which holds every uint32_t, int32_t and float exactly,
    // so nothing is rounded before the buffer converts it to the asked type.
    auto put = [&](int32_t type, double d) {
        RValue_SetReal(&v, d);
        buffer->Write(type, &v);
    };
    // Both ends were checked against the count, an int32_t, so narrowing them cannot lose
    // anything.
    for (int32_t i = int32_t(first); i < int32_t(end); ++i) {
        // The order within a particle's record is fixed: flags, position, velocity, colour,
        // category. A mask only leaves entries out, so a reader must step by the same mask; all
        // five bits together (31) give seven values a particle.
        if (flags & kDataFlags) put(BUFFER_U32, ps.Flags()[i]);
        if (flags & kDataPosition) {
            // Divided by the scale, positions come out in room units, the same units the create
            // builtin takes.
            put(BUFFER_F32, ps.Positions()[i].x / scale);
            put(BUFFER_F32, ps.Positions()[i].y / scale);
        }
        if (flags & kDataVelocity) {
            // Velocities are scaled like positions and so come out as room units per second.
            put(BUFFER_F32, ps.Velocities()[i].x / scale);
            put(BUFFER_F32, ps.Velocities()[i].y / scale);
        }
        if (flags & kDataColour) {
            // The byte order differs from the drawing one: alpha highest, then red, green and blue
            // lowest, so r 1, g 2, b 3, a 4 is written as 0x04010203.
            const PhysicsParticleColour& c = ps.Colours()[i];
            // Alpha is widened to uint32_t before the shift, since 255 shifted by 24 would not fit
            // a signed int. Going on to double from unsigned keeps values above 0x7FFFFFFF
            // positive.
            put(BUFFER_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        // User data is signed, so it is written as a signed type and negative categories survive.
        if (flags & kDataCategory) put(BUFFER_S32, ps.UserData()[i]);
    }
    RValue_Free(&v);
    // The cursor ends where it began, so the script can read the data straight away, and a second
    // call writes over the first.
    buffer->m_position = start;
}

// A bad index is reported here and still answers null, so callers must test the result before
// writing.
IBuffer* BufferOf(int32_t index) {
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) Error_ReportScript("Illegal Buffer Index", false);
    return buffer;
}

// Covers the run from 0 to the full count. With no particles WriteData refuses the range, and the
// buffer stays as it was.
QB_ACTION(F_ParticleGetData, "physics_particle_data()", {
    if (IBuffer* buffer = BufferOf(a.I(0))) WriteData(buffer, ps, world->scale, 0, ps.Count(), a.U(1));
})

QB_ACTION(F_ParticleGetDataParticle, "physics_particle_get_data_particle()", {
    // Registered with two arguments but reads three: without the flags none are written.
    if (a.argc < 3) {
        // Static, so the notice appears once in the whole run however often the builtin is called.
        // The call itself carries on: the missing flags read as 0 and no entry is written.
        static bool said = false;
        if (!said) {
            said = true;
            dbg_csol->Output("physics_particle_get_data_particle: no data flags given, so no data is written\n");
        }
    }
    // The one index as a run of one, its end in 64 bits (the largest index has none after it).
    const int64_t index = a.I(0);
    if (IBuffer* buffer = BufferOf(a.I(1))) WriteData(buffer, ps, world->scale, index, index + 1, a.U(2));
})

QB_ACTION(F_ParticleGroupGetData, "physics_particle_group_get_data()", {
    IBuffer* buffer = BufferOf(a.I(1));
    const PhysicsParticleGroup* g = Group(world, a.I(0));
    if (buffer && g) WriteData(buffer, ps, world->scale, g->First(), g->Last(), a.U(2));
})

// ---- groups ----

QB_ACTION(F_GroupBegin, "physics_particle_group_begin()", {
    const float s = world->scale;
    PhysicsParticleGroupDef& d = world->pendingGroup;
    d.flags = a.U(0);
    d.groupFlags = a.U(1);
    d.position.Set(a.F(2) * s, a.F(3) * s);
    d.angle = -a.F(4) * kPi / 180.0f;
    d.linearVelocity.Set(a.F(5) * s, a.F(6) * s);
    d.angularVelocity = a.F(7) * kPi / 180.0f;
    d.colour = ColourOf(a.U(8), a.F(9));
    d.strength = a.F(10);
    d.destroyAutomatically = true;
    d.userData = a.I(11);
})

QB_ACTION(F_GroupCircle, "physics_particle_group_circle()", {
    world->pendingShape = CPhysicsWorld::kPendingCircle;
    world->pendingCircle.m_p.SetZero();
    world->pendingCircle.m_radius = std::fabs(a.F(0) * world->scale);
})

QB_ACTION(F_GroupBox, "physics_particle_group_box()", {
    float hw = a.F(0) * world->scale, hh = a.F(1) * world->scale;
    if (hw == 0.0f) hw = 1.0f;
    if (hh == 0.0f) hh = 1.0f;
    world->pendingShape = CPhysicsWorld::kPendingBox;
    world->pendingBox.SetAsBox(hw, hh);
})

QB_ACTION(F_GroupPolygon, "physics_particle_group_polygon()", {
    world->pendingShape = CPhysicsWorld::kPendingPolygon;
    world->pendingPointCount = 0;
})

QB_ACTION(F_GroupAddPoint, "physics_particle_group_add_point()", {
    if (world->pendingShape != CPhysicsWorld::kPendingPolygon || world->pendingPointCount >= b2_maxPolygonVertices) return;
    world->pendingPoints[world->pendingPointCount++].Set(a.F(0) * world->scale, a.F(1) * world->scale);
})

// The entered group's id: the first free slot, the table grown when none is.
int32_t Enter(CPhysicsWorld* world, PhysicsParticleGroup* group) {
    // A reference, since the growth below must act on the world's own table.
    std::vector<PhysicsParticleGroup*>& table = world->groups;
    for (size_t i = 0; i < table.size(); ++i) {
        // The lowest empty slot is taken first, so ids are reused: once group 0 is deleted, the
        // next group is 0 again. An id is good only as long as its group is.
        if (!table[i]) {
            table[i] = group;
            return int32_t(i);
        }
    }
    // With no free slot found, the old size is the index of the first slot the growth adds.
    const size_t first = table.size();
    // Grows by about half and always by at least one slot, even from nothing: 0, 1, 3, 6, 10. The
    // new slots are null, which is what marks them free.
    table.resize((table.size() * 3 + 3) / 2, nullptr);
    table[first] = group;
    return int32_t(first);
}

// Builds a group from what the begin and shape builtins left in the world. The result is set to -1
// first, so each early return answers failure. The pending definition is copied and not cleared,
// so calling this again builds another group from the same settings.
QB_VALUE(F_GroupEnd, "physics_particle_group_end()", {
    RValue_SetReal(result, -1);
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;
    switch (world->pendingShape) {
        // The pending circle is centred on the origin; the group's position and angle are applied
        // later, when its particles are placed.
        case CPhysicsWorld::kPendingCircle:
            shape = &world->pendingCircle;
            break;
        case CPhysicsWorld::kPendingBox:
            shape = &world->pendingBox;
            break;
        // A polygon's points arrive one call at a time, so they can be judged as a whole only
        // here.
        case CPhysicsWorld::kPendingPolygon:
            // Too few points, or points without a hull, would trip the library's set-up.
            if (!PhysicsCheck(world->pendingPointCount >= 3, L"3 <= count && count <= b2_maxPolygonVertices") ||
                !PhysicsCheck_Polygon(world->pendingPoints, world->pendingPointCount)) {
                return;
            }
            // The hull goes into a local, to which the group definition points only until
            // CreateGroup returns.
            polygon.Set(world->pendingPoints, world->pendingPointCount);
            shape = &polygon;
            break;
        // Reached when no shape was chosen before the end call; the check reports it and the
        // result stays -1.
        default:
            PhysicsCheck(false, L"groupDef.shape");
            return;
    }
    PhysicsParticleGroupDef def = world->pendingGroup;
    def.shape = shape;
    PhysicsParticleGroup* group = ps.CreateGroup(def);
    if (!group) return;
    RValue_SetReal(result, Enter(world, group));
})

QB_ACTION(F_GroupJoin, "physics_particle_group_join()", {
    const int32_t ia = a.I(0), ib = a.I(1);
    PhysicsParticleGroup* ga = Group(world, ia);
    PhysicsParticleGroup* gb = Group(world, ib);
    if (!ga || !gb || ga == gb) return;
    world->groups[size_t(ib)] = nullptr;
    ps.JoinGroups(ga, gb);
})

QB_ACTION(F_GroupDelete, "physics_particle_group_delete()", {
    const int32_t id = a.I(0);
    if (PhysicsParticleGroup* g = Group(world, id)) {
        // The particles are only marked here and leave at the start of the next step, so the
        // system's count still includes them until then.
        ps.DestroyParticlesInGroup(g);
        // The id stops working at once, ahead of the particles themselves, and a new group may
        // take the slot before the next step.
        world->groups[size_t(id)] = nullptr;
    }
})

QB_VALUE(F_GroupCount, "physics_particle_group_count()", {
    const PhysicsParticleGroup* g = Group(world, a.I(0));
    RValue_SetReal(result, g ? g->Count() : 0);
})

#define QB_GROUP_GET(name, prefix, ...)                       \
    QB_VALUE(name, prefix, {                                         \
        const PhysicsParticleGroup* g = Group(world, a.I(0));        \
        const float s = world->scale;                                \
        (void)s;                                                     \
        RValue_SetReal(result, g ? double(__VA_ARGS__) : 0.0);        \
    })
QB_GROUP_GET(F_GroupGetMass, "physics_particle_group_get_mass()", g->Mass())
QB_GROUP_GET(F_GroupGetInertia, "physics_particle_group_get_inertia()", g->Inertia())
QB_GROUP_GET(F_GroupGetCentreX, "physics_particle_group_get_centre_x()", g->Centre().x / s)
QB_GROUP_GET(F_GroupGetCentreY, "physics_particle_group_get_centre_y()", g->Centre().y / s)
QB_GROUP_GET(F_GroupGetVelX, "physics_particle_group_get_vel_x()", g->LinearVelocity().x / s)
QB_GROUP_GET(F_GroupGetVelY, "physics_particle_group_get_vel_y()", g->LinearVelocity().y / s)
QB_GROUP_GET(F_GroupGetAngVel, "physics_particle_group_get_ang_vel()", g->AngularVelocity() * 180.0f / kPi)
QB_GROUP_GET(F_GroupGetX, "physics_particle_group_get_x()", g->Transform().p.x / s)
QB_GROUP_GET(F_GroupGetY, "physics_particle_group_get_y()", g->Transform().p.y / s)
QB_GROUP_GET(F_GroupGetAngle, "physics_particle_group_get_angle()", g->Transform().q.GetAngle() * 180.0f / kPi)
QB_GROUP_GET(F_GetGroupFlags, "physics_particle_get_group_flags()", g->GroupFlags())

QB_ACTION(F_SetGroupFlags, "physics_particle_set_group_flags()", {
    if (PhysicsParticleGroup* g = Group(world, a.I(0))) g->SetGroupFlags(a.U(1));
})

// ---- the system's parameters ----

QB_VALUE(F_GetMaxCount, "physics_particle_max_count()", { RValue_SetReal(result, ps.MaxCount()); })
QB_VALUE(F_GetRadius, "physics_particle_radius()", { RValue_SetReal(result, ps.Radius() / world->scale); })
QB_VALUE(F_GetDensity, "physics_particle_density()", { RValue_SetReal(result, ps.Density()); })
QB_VALUE(F_GetDamping, "physics_particle_damping()", { RValue_SetReal(result, ps.Damping()); })
QB_VALUE(F_GetGravityScale, "physics_particle_gravity_scale()", { RValue_SetReal(result, ps.GravityScale()); })
QB_ACTION(F_SetMaxCount, "physics_particle_set_max_count()", {
    PhysicsCheck(ps.SetMaxCount(a.I(0)), L"m_count <= count");
})
QB_ACTION(F_SetRadius, "physics_particle_set_radius()", {
    PhysicsCheck(ps.SetRadius(a.F(0) * world->scale), L"radius > 0");
})
QB_ACTION(F_SetDensity, "physics_particle_set_density()", { ps.SetDensity(a.F(0)); })
QB_ACTION(F_SetDamping, "physics_particle_set_damping()", { ps.SetDamping(a.F(0)); })
QB_ACTION(F_SetGravityScale, "physics_particle_set_gravity_scale()", { ps.SetGravityScale(a.F(0)); })

const PhysicsRegistration kParticles[] = {
    {"physics_particle_create", F_ParticleCreate, 8, true},
    {"physics_particle_delete", F_ParticleDelete, 1, true},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3, false},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4, false},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1, false},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2, false},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, false},
    {"physics_particle_draw", F_ParticleDraw, 4, true},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9, true},
    {"physics_particle_count", F_ParticleCount, 0, true},
    {"physics_particle_get_data", F_ParticleGetData, 2, true},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 2, true},
    {"physics_particle_group_begin", F_GroupBegin, 12, true},
    {"physics_particle_group_circle", F_GroupCircle, 2, true},
    {"physics_particle_group_box", F_GroupBox, 3, true},
    {"physics_particle_group_polygon", F_GroupPolygon, 1, true},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3, true},
    {"physics_particle_group_end", F_GroupEnd, 0, true},
    {"physics_particle_group_join", F_GroupJoin, 2, true},
    {"physics_particle_group_delete", F_GroupDelete, 1, true},
    {"physics_particle_group_count", F_GroupCount, 1, true},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3, true},
    {"physics_particle_group_get_mass", F_GroupGetMass, 1, false},
    {"physics_particle_group_get_inertia", F_GroupGetInertia, 1, false},
    {"physics_particle_group_get_centre_x", F_GroupGetCentreX, 1, false},
    {"physics_particle_group_get_centre_y", F_GroupGetCentreY, 1, false},
    {"physics_particle_group_get_vel_x", F_GroupGetVelX, 1, false},
    {"physics_particle_group_get_vel_y", F_GroupGetVelY, 1, false},
    {"physics_particle_group_get_ang_vel", F_GroupGetAngVel, 1, false},
    {"physics_particle_group_get_x", F_GroupGetX, 1, false},
    {"physics_particle_group_get_y", F_GroupGetY, 1, false},
    {"physics_particle_group_get_angle", F_GroupGetAngle, 1, false},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2, false},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1, false},
    {"physics_particle_get_max_count", F_GetMaxCount, 0, false},
    {"physics_particle_get_radius", F_GetRadius, 0, false},
    {"physics_particle_get_density", F_GetDensity, 0, false},
    {"physics_particle_get_damping", F_GetDamping, 0, false},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0, false},
    {"physics_particle_set_max_count", F_SetMaxCount, 1, false},
    {"physics_particle_set_radius", F_SetRadius, 1, false},
    {"physics_particle_set_density", F_SetDensity, 1, false},
    {"physics_particle_set_damping", F_SetDamping, 1, false},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1, false},
};

}  // namespace

// The count is worked out from the table itself, so an entry added to it is registered with no
// other change. Without this call none of the names above reach the script side.
void PhysicsParticle_RegisterFunctions() { Physics_Register(kParticles, sizeof kParticles / sizeof kParticles[0]); }
