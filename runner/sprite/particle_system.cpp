// The particle system table: creation of particles, the update of a system
// (age and spawn, motion, appearance, streams), emitters, and the systems'
// layer elements in the version-2 model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/core/random.h"
#include "runner/graphics/colour.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_motion.h"
#include "runner/sprite/particle_table.h"

namespace {

// Ids of destroyed systems are taken again.
ParticleTable<ParticleSystem> g_systems;

// Scales the 0 to 6 spread of the bell draws in Particle_RandomInRange down to 0 to 1. It is
// rounded to float before it is widened there, so writing 1.0 / 6.0 instead would change results
// in the last bits.
constexpr float kSixth = 1.0f / 6.0f;

// Truncation toward zero that saturates instead of overflowing.
int32_t TruncToInt32(double v) {
    // Only NaN differs from itself, and it becomes 0. The range tests must come before the cast,
    // which is undefined for a value that does not fit.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// A negative spawn number is a chance of one particle in -n.
int64_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    // For n = -4, a draw of 0.2 gives 0.8, which truncates to 0 and makes one particle; a draw of
    // 0.3 gives 1.2 and makes none. Negating after the widening to double keeps INT32_MIN from
    // overflowing.
    return std::trunc(Random_Real(1.0) * -double(n)) == 0 ? 1 : 0;
}

// Each message has its own flag, which is never reset, so a limit hit on every update prints one
// line for the whole run of the program.
void SayOnce(bool* said, const char* text) {
    if (*said) return;
    *said = true;
    dbg_csol->Output("%s", text);
}

bool g_saidCapped = false;
bool g_saidCycle = false;
bool g_saidBudget = false;

// The number of particles a system may still take of `wanted`; bigger asks are cut.
int64_t Capped(const ParticleSystem& ps, int64_t wanted) {
    // Room can be negative when g_ParticleSystemMax is set below what the system already holds;
    // the last line then turns it into 0.
    const int64_t room = g_ParticleSystemMax - ps.count;
    if (wanted <= room) return wanted;
    char text[128];
    std::snprintf(text, sizeof text, "part_particles_create :: too many particles, a system holds at most %lld\n",
                  static_cast<long long>(g_ParticleSystemMax));
    SayOnce(&g_saidCapped, text);
    return room < 0 ? 0 : room;
}

// Without an addElement hook the system's layerElement stays as it was. An element it already has
// is not removed here, so callers take that one away first or check for -1.
void GiveLayerElement(int id, ParticleSystem* ps) {
    ParticleRoomHooks& h = Particle_RoomHooks();
    if (!h.addElement) return;
    ps->layerElement = h.addElement(id, TruncToInt32(ps->depth));
}

// The value -1 marks a system with no element, which makes a second call harmless. The id is
// forgotten even when no removeElement hook is set.
void TakeLayerElement(ParticleSystem* ps) {
    if (ps->layerElement == -1) return;
    ParticleRoomHooks& h = Particle_RoomHooks();
    if (h.removeElement) h.removeElement(ps->layerElement);
    ps->layerElement = -1;
}

// Every creation ends up here. It may resize the particle vector, so pointers and references into
// ps->particles must be fetched again after a call.
void CreateAt(int system, float x, float y, int type, int64_t number, const uint32_t* colour) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        dbg_csol->Output("%s", "part_particles_create :: particle system does not exist!");
        return;
    }
    if (!ParticleType_Exists(type)) {
        dbg_csol->Output("%s", "part_particles_create :: particle type does not exist!");
        return;
    }
    if (number < 1) return;
    number = Capped(*ps, number);
    for (int64_t i = 0; i < number; ++i) {
        // The vector's size is storage and ps->count is the number of live particles, so slots
        // past count hold leftovers. Growth goes in steps of 100: with 100 slots and a count of
        // 100, the next particle makes it 200.
        if (ps->particles.size() <= size_t(ps->count)) ps->particles.resize(size_t(ps->count) + 100);
        Particle& p = ps->particles[size_t(ps->count++)];
        // The slot may still hold a removed particle, so it is reset before the type fills in its
        // fields.
        p = Particle{};
        Particle_InitFromType(x, y, type, &p);
        // This replaces the start colour after the type's own colour draws were made, so the
        // random sequence is the same with or without a given colour. Particle_UpdateColour writes
        // over it in colour modes 1 and 2 once the particle has aged.
        if (colour) p.colour = *colour;
    }
}

// Spawns of one update pass. Particles made in the pass are visited by it
// too, so a cycle of step or death types would never end: a particle made in
// the pass carries its generation, and a generation beyond the number of
// type slots (which only a cycle reaches) spawns nothing more. Generations
// alone still let a cycle double its particles each generation, so what the
// particles made in the pass may spawn is bounded as a whole as well: by the
// particles the system held when the pass began, and at least kPassSpawns.
class SpawnPass {
public:
    static constexpr int64_t kPassSpawns = 65536;

    // Must be built before the walk starts, since the count at this moment divides the particles
    // that were there from those made in the pass.
    explicit SpawnPass(const ParticleSystem& ps)
        : m_start(ps.count),
          m_limit(ParticleType_SlotCount() > 0 ? ParticleType_SlotCount() : 1),
          m_budget(std::max<int64_t>(kPassSpawns, ps.count)) {}

    void Spawn(int system, ParticleSystem* ps, int index, int type, int64_t n) {
        // The index is the particle's place before compaction. The walk only writes survivors to
        // places at or before the one it is visiting, so the places of particles still to be
        // visited, and their entries in m_generations, stay matched.
        const bool madeInPass = index >= m_start;
        const int generation = madeInPass ? m_generations[size_t(index - m_start)] : 0;
        // With 10 type slots, particles from before the pass are generation 0 and those they spawn
        // are 1; generation 10 can still be made but spawns nothing.
        if (generation >= m_limit) {
            char text[192];
            std::snprintf(text, sizeof text,
                          "Particle spawning cut short: step or death types form a cycle (at most %d generations in one "
                          "update)\n",
                          m_limit);
            SayOnce(&g_saidCycle, text);
            return;
        }
        // Only particles made in the pass draw on the budget. A system that began with 100
        // particles has a budget of 65536, one that began with 100000 has 100000. At a budget of
        // 0, n becomes 0 and the spawn ends below.
        if (madeInPass && n > m_budget) {
            char text[192];
            std::snprintf(text, sizeof text,
                          "Particle spawning cut short: particles made in one update may spawn at most %lld more\n",
                          static_cast<long long>(std::max<int64_t>(kPassSpawns, m_start)));
            SayOnce(&g_saidBudget, text);
            n = m_budget;
        }
        if (n < 1) return;
        // The position is copied out because CreateAt may move the particle storage.
        const float x = ps->particles[size_t(index)].x, y = ps->particles[size_t(index)].y;
        const int before = ps->count;
        CreateAt(system, x, y, type, n, nullptr);
        // Fewer than n may be made, at the system's limit or for a missing type. The budget and
        // the generation list follow the real number, or later generations would be read from the
        // wrong entries.
        const int made = ps->count - before;
        if (madeInPass) m_budget -= made;
        m_generations.resize(m_generations.size() + size_t(made), generation + 1);
    }

private:
    int m_start;
    int m_limit;
    int64_t m_budget;  // what particles made in this pass may still spawn
    std::vector<int> m_generations;  // of particles m_start and on
};

// The age step and the removal of the dead, then motion and appearance.
// Motion and appearance draw no random number and read no other particle,
// and a particle spawns from where it stood before it moved, so moving runs
// of survivors a little behind the walk changes nothing; particles spawned
// in the walk are appended behind it, which reaches them too.
void UpdateParticles(int system, ParticleSystem* ps) {
    SpawnPass pass(*ps);
    // A lastType of -1 agrees with the step the walk starts on, the entry for no type, so a
    // particle of type -1 needs no lookup.
    int kept = 0, lastType = -1;
    // Each type's step is worked out the first time a walk meets it; no
    // type is made or destroyed during a walk. Particles of an id with no
    // type share the last entry.
    static std::vector<ParticleTypeStep> steps;
    // The walk number marks which entries are fresh: one whose pass differs is worked out again.
    // The table is shared by the updates of all systems, so two updates must not overlap.
    static uint64_t walk = 0;
    ++walk;
    // Growth has to happen here, before the loop, because step and runStep point into this vector
    // throughout the walk.
    if (steps.size() < size_t(ParticleType_SlotCount()) + 1) steps.resize(size_t(ParticleType_SlotCount()) + 1);
    const size_t none = size_t(ParticleType_SlotCount());
    steps[none].Set(nullptr, walk);
    const ParticleTypeStep* step = &steps[none];
    int runStart = 0, runType = -1;
    const ParticleTypeStep* runStep = step;
    // The count is read again each round since spawns raise it, which is how the walk reaches
    // particles made during it.
    for (int i = 0; i < ps->count; ++i) {
        Particle* p = &ps->particles[size_t(i)];
        if (p->type != lastType) {
            lastType = p->type;
            ParticleTypeStep& s = p->type >= 0 && size_t(p->type) < none ? steps[size_t(p->type)] : steps[none];
            if (s.pass != walk) s.Set(ParticleType_Get(p->type), walk);
            step = &s;
        }
        const ParticleTypeStep& k = *step;
        const ParticleType* t = k.t;
        ++p->age;
        // Age is raised before the test, so a particle with life 10 survives nine updates and is
        // removed in the tenth. A life of 0 or less ends at the first.
        if (p->age >= p->life) {
            p->alive = false;
            if (t) {
                const int64_t n = SpawnCount(t->deathNumber);
                if (n >= 1) pass.Spawn(system, ps, i, t->deathType, n);
                // The spawn may have moved the storage, so p is taken again before it is read.
                p = &ps->particles[size_t(i)];
            }
        }
        // The type pointer is not tested here, so this relies on spawns being false in a step set
        // for no type.
        if (p->alive && k.spawns) {
            const int64_t n = SpawnCount(t->stepNumber);
            if (n >= 1) {
                // A step spawn of the particle's own type is refused and reported. Death spawns
                // have no such test and are held back only by the limits in SpawnPass.
                if (t->stepType == p->type) {
                    Error_ReportScript("Error: a particle cannot spawn another of the same type", false);
                } else {
                    pass.Spawn(system, ps, i, t->stepType, n);
                    p = &ps->particles[size_t(i)];
                }
            }
        }
        if (!p->alive) continue;
        // A run of survivors of one type is moved once it is full, or when
        // the next survivor is of another type, while it is still in cache.
        if (kept - runStart == kParticleRun || (kept > runStart && p->type != runType)) {
            if (runStep->t) ParticleMotion_Run(&ps->particles[size_t(runStart)], kept - runStart, *runStep);
            runStart = kept;
        }
        runStep = step;
        runType = p->type;
        // Survivors are packed toward the front in their old order, so the oldest stay first.
        if (kept != i) ps->particles[size_t(kept)] = *p;
        ++kept;
    }
    // The last run has no newcomer to trigger its move. Leaving this out would freeze the final
    // particles of each update.
    if (kept > runStart && runStep->t) ParticleMotion_Run(&ps->particles[size_t(runStart)], kept - runStart, *runStep);
    ps->count = kept;
}

// A point of the emitter's region by its distribution and shape.
void EmitterPoint(const ParticleEmitter& e, float* x, float* y) {
    float rx, ry;
    for (;;) {
        rx = Particle_RandomInRange(0, 1, e.distribution);
        ry = Particle_RandomInRange(0, 1, e.distribution);
        // Distribution 2 puts both draws near 0 or 1, which would crowd the corners. Redrawing one
        // of them evenly spreads the points along the edges instead. Shape 3 uses only rx and
        // needs no such step.
        if (e.distribution == 2 && e.shape != 3) {
            if (Random_Real(1.0) < 0.5) {
                rx = float(Random_Real(1.0));
            } else {
                ry = float(Random_Real(1.0));
            }
        }
        if (e.shape == 1) {
            // Accepts points in the circle of radius 0.5 around the middle of the unit square,
            // which the region stretches to an ellipse. The point (0.9, 0.9) gives 0.32, above
            // 0.25, and is drawn again.
            if ((rx - 0.5f) * (rx - 0.5f) + (ry - 0.5f) * (ry - 0.5f) <= 0.25f) break;
        } else if (e.shape == 2) {
            // Accepts a diamond touching the middle of each side: (0.8, 0.4) gives 0.4 and passes,
            // (0.9, 0.7) gives 0.6 and is drawn again.
            if (std::fabs(rx - 0.5f) + std::fabs(ry - 0.5f) <= 0.5f) break;
        } else {
            break;
        }
    }
    *x = e.xMin + (e.xMax - e.xMin) * rx;
    *y = e.yMin + (e.yMax - e.yMin) * (e.shape == 3 ? rx : ry);
}

// Gives null for a null system, an index out of range or a slot whose emitter was destroyed. The
// pointer holds only until the emitters vector is resized or cleared.
ParticleEmitter* LiveEmitter(ParticleSystem* ps, int emitter) {
    if (!ps || emitter < 0 || size_t(emitter) >= ps->emitters.size()) return nullptr;
    ParticleEmitter& e = ps->emitters[size_t(emitter)];
    return e.used ? &e : nullptr;
}

}  // namespace

int64_t g_ParticleSystemMax = int64_t(1) << 22;

ParticleRoomHooks& Particle_RoomHooks() {
    static ParticleRoomHooks hooks;
    return hooks;
}

float Particle_RandomInRange(float min, float max, int distribution) {
    const float d = max - min;
    // An empty or reversed range gives min without drawing a random number.
    if (d <= 0) return min;
    if (distribution == 1 || distribution == 2) {
        float x;
        do {
            // Rejection sampling of a bell curve cut off at -3 and 3: a candidate x is kept with
            // chance exp(-x*x/2), so 0 nearly always passes and 2 about one time in seven.
            x = float((Random_Real(1.0) - 0.5) * 6.0);
        } while (!(double(std::exp(-x * x / 2)) > Random_Real(1.0)));
        // Distribution 1 peaks in the middle of the range. Distribution 2 wraps the negative half
        // around so that it peaks at both ends: x = 0.6 lands at 0.1 of the range and x = -0.6 at
        // 0.9.
        const float t = distribution == 1 ? x + 3 : (x < 0 ? x + 6 : x);
        return float(double(min) + double(t) * double(kSixth) * double(d));
    }
    return min + float(Random_Real(1.0)) * d;
}

void Particle_UpdateColour(Particle* p, const ParticleType& t) {
    // An aged particle takes this branch, where modes 1 and 2 follow age and the other modes keep
    // the colour drawn at birth. Without the return, random modes would flicker with new draws.
    if (p->age > 0 && p->life > 0) {
        if (t.colourMode == 1) {
            float f = float(p->age) / float(p->life);
            if (f > 1) f = 1;
            p->colour = GR_Colour_Merge(t.colour[0], t.colour[1], f);
        } else if (t.colourMode == 2) {
            // The life is split in two halves: at age 15 of 20, f is 1.5, which is halfway from
            // the second colour to the third.
            float f = 2.0f * float(p->age) / float(p->life);
            if (f > 2) f = 2;
            p->colour = f < 1 ? GR_Colour_Merge(t.colour[0], t.colour[1], f) : GR_Colour_Merge(t.colour[1], t.colour[2], f - 1);
        }
        return;
    }
    // In modes 3 and 4 the colour entries are not colours but pairs of lower and upper bounds, one
    // pair for each channel, starting at entries 0, 2 and 4.
    auto channel = [&](int first) {
        return uint8_t(uint32_t(TruncToInt32(Particle_RandomInRange(float(t.colour[first]), float(t.colour[first + 1]), 0))) &
                       0xFF);
    };
    switch (t.colourMode) {
        case 0: case 1: case 2: p->colour = t.colour[0]; break;
        case 3: {
            const uint8_t r = channel(0), g = channel(2), b = channel(4);
            HSVTriple c;
            GR_RGB_SetBGR(&c, r, g, b);
            p->colour = GR_RGB_Pack(c);
            break;
        }
        case 4: {
            const uint8_t h = channel(0), s = channel(2), v = channel(4);
            HSVTriple c;
            GR_RGB_Set(&c, h, s, v);
            p->colour = GR_Colour_FromHSV(c);
            break;
        }
        case 5: p->colour = GR_Colour_Merge(t.colour[0], t.colour[1], float(Random_Real(1.0))); break;
        default: break;
    }
}

// With no such type the particle is left untouched. The order of the draws matters: moving one
// changes every later value for the same random seed.
void Particle_InitFromType(float x, float y, int type, Particle* p) {
    const ParticleType* t = ParticleType_Get(type);
    if (!t) return;
    p->alive = true;
    p->type = type;
    p->x = x;
    p->y = y;
    p->speed = Particle_RandomInRange(t->speedMin, t->speedMax, 0);
    p->direction = Particle_RandomInRange(t->directionMin, t->directionMax, 0);
    p->orientation = Particle_RandomInRange(t->orientationMin, t->orientationMax, 0);
    p->life = TruncToInt32(Particle_RandomInRange(float(t->lifeMin), float(t->lifeMax), 0));
    // Age must be 0 before the colour is set, so that Particle_UpdateColour picks a start colour
    // instead of blending by age.
    p->age = 0;
    Particle_UpdateColour(p, *t);
    p->alpha = t->alpha1;
    p->size = Particle_RandomInRange(t->sizeMin, t->sizeMax, 0);
    p->frameOffset = t->randomFrame ? int32_t(Random_Int(10000)) : 0;
    p->seed = int32_t(Random_Int(100000));
}

ParticleSystem* ParticleSystem_Get(int system) { return g_systems.Get(system); }

int ParticleSystem_SlotCount() { return g_systems.SlotCount(); }

bool ParticleSystem_Exists(int system) { return ParticleSystem_Get(system) != nullptr; }

int ParticleSystem_Create() {
    const int id = g_systems.Add();
    // Clearing comes first because it takes away any layer element and resets the depth that the
    // new element is made with.
    ParticleSystem_Clear(id);
    if (g_Header.version2) GiveLayerElement(id, g_systems.Get(id));
    return id;
}

void ParticleSystem_Destroy(int system) {
    if (!ParticleSystem_Exists(system)) return;
    ParticleSystem_Clear(system);
    g_systems.Remove(system);
}

// Also used by Create and Destroy. In the version-2 model the system is left without a layer
// element until ParticleSystem_Depth or ParticleSystem_AddLayerElements gives it one.
void ParticleSystem_Clear(int system) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    ParticleSystem_ClearParticles(system);
    ps->emitters.clear();
    ps->emitters.shrink_to_fit();
    ps->oldestFirst = true;
    ps->depth = 0;
    ps->x = ps->y = 0;
    ps->automaticUpdate = ps->automaticDraw = true;
    if (g_Header.version2) TakeLayerElement(ps);
}

void ParticleSystem_DrawOrder(int system, bool oldestFirst) {
    if (ParticleSystem* ps = ParticleSystem_Get(system)) ps->oldestFirst = oldestFirst;
}

void ParticleSystem_Depth(int system, float depth) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    ps->depth = depth;
    if (!g_Header.version2) return;
    // The depth is passed on only when an element is added, so a change of depth replaces the
    // element.
    TakeLayerElement(ps);
    GiveLayerElement(system, ps);
}

void ParticleSystem_Position(int system, float x, float y) {
    if (ParticleSystem* ps = ParticleSystem_Get(system)) ps->x = x, ps->y = y;
}

void ParticleSystem_AutomaticUpdate(int system, bool on) {
    if (ParticleSystem* ps = ParticleSystem_Get(system)) ps->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int system, bool on) {
    if (ParticleSystem* ps = ParticleSystem_Get(system)) ps->automaticDraw = on;
}

void ParticleSystem_CreateParticles(int system, float x, float y, int type, int64_t number) {
    CreateAt(system, x, y, type, number, nullptr);
}

void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, uint32_t colour, int64_t number) {
    CreateAt(system, x, y, type, number, &colour);
}

void ParticleSystem_ClearParticles(int system) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    ps->particles.clear();
    ps->particles.shrink_to_fit();
    ps->count = 0;
}

int ParticleSystem_ParticleCount(int system) {
    const ParticleSystem* ps = ParticleSystem_Get(system);
    return ps ? ps->count : 0;
}

void ParticleSystem_Update(int system) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return;
    // Particles move before the emitters stream, so newly streamed ones keep their emission point
    // and age 0 until the next update.
    UpdateParticles(system, ps);
    for (size_t e = 0; e < ps->emitters.size(); ++e) {
        const ParticleEmitter& em = ps->emitters[e];
        if (em.used && em.streamNumber != 0) ParticleEmitter_Burst(system, int(e), em.streamType, em.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    ProfilerSection section(kSectionParticleSystemUpdateAll);
    for (int i = 0; i < g_systems.SlotCount(); ++i) {
        const ParticleSystem* ps = g_systems.Get(i);
        if (ps && ps->automaticUpdate) ParticleSystem_Update(i);
    }
}

void ParticleSystem_DestroyAll() {
    // Systems are destroyed one by one before the table is emptied, so that their layer elements
    // are removed through the hook.
    for (int i = 0; i < g_systems.SlotCount(); ++i) ParticleSystem_Destroy(i);
    g_systems.Empty();
}

void ParticleSystem_AddLayerElements() {
    if (!g_Header.version2) return;
    for (int i = 0; i < g_systems.SlotCount(); ++i) {
        ParticleSystem* ps = g_systems.Get(i);
        if (ps && ps->layerElement == -1) GiveLayerElement(i, ps);
    }
}

void ParticleSystem_RemoveLayerElements() {
    if (!g_Header.version2) return;
    for (int i = 0; i < g_systems.SlotCount(); ++i) {
        if (ParticleSystem* ps = g_systems.Get(i)) TakeLayerElement(ps);
    }
}

int ParticleEmitter_Create(int system) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) return -1;
    size_t slot = 0;
    while (slot < ps->emitters.size() && ps->emitters[slot].used) ++slot;
    if (slot == ps->emitters.size()) ps->emitters.emplace_back();
    // A reused slot still holds the settings of its destroyed emitter, so it is reset before it is
    // marked used.
    ps->emitters[slot] = ParticleEmitter();
    ps->emitters[slot].used = true;
    return int(slot);
}

void ParticleEmitter_Destroy(int system, int emitter) {
    // The slot stays in place, which keeps the indices of the other emitters valid.
    if (ParticleEmitter* e = LiveEmitter(ParticleSystem_Get(system), emitter)) e->used = false;
}

void ParticleEmitter_DestroyAll(int system) {
    if (ParticleSystem* ps = ParticleSystem_Get(system)) {
        ps->emitters.clear();
        ps->emitters.shrink_to_fit();
    }
}

bool ParticleEmitter_Exists(int system, int emitter) { return LiveEmitter(ParticleSystem_Get(system), emitter) != nullptr; }

void ParticleEmitter_Clear(int system, int emitter) {
    if (ParticleEmitter* e = LiveEmitter(ParticleSystem_Get(system), emitter)) {
        *e = ParticleEmitter();
        // The assignment above resets the flag too, and without this line the emitter would count
        // as destroyed.
        e->used = true;
    }
}

void ParticleEmitter_Region(int system, int emitter, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution) {
    if (ParticleEmitter* e = LiveEmitter(ParticleSystem_Get(system), emitter)) {
        e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_Stream(int system, int emitter, int type, int number) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        dbg_csol->Output("%s", "part_emitter_stream :: particle system does not exist!");
        return;
    }
    if (emitter < 0 || size_t(emitter) >= ps->emitters.size()) {
        dbg_csol->Output("%s", "part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // The used flag is not looked at: a destroyed emitter keeps settings it never streams.
    ps->emitters[size_t(emitter)].streamType = type;
    ps->emitters[size_t(emitter)].streamNumber = number;
}

void ParticleEmitter_Burst(int system, int emitter, int type, int64_t number) {
    ParticleSystem* ps = ParticleSystem_Get(system);
    const ParticleEmitter* live = LiveEmitter(ps, emitter);
    if (!live) return;
    const ParticleEmitter e = *live;  // creating particles never touches emitters, but a copy costs nothing
    if (number < 0) {
        // A negative number makes one particle when the draw is 0 and none otherwise. The clamp
        // keeps the narrowing to 32 bits in range.
        if (Random_Int(number < INT32_MIN ? INT32_MIN : int32_t(number)) != 0) return;
        number = 1;
    }
    if (number == 0) return;
    number = Capped(*ps, number);
    // Makes room for the whole burst at once: with a count of 10, 100 slots and 200 asked for, the
    // vector grows to 210, and CreateAt never has to grow it in the loop.
    if (int64_t(ps->particles.size()) <= ps->count + number) ps->particles.resize(size_t(ps->count + number));
    for (int64_t i = 0; i < number; ++i) {
        float x, y;
        EmitterPoint(e, &x, &y);
        CreateAt(system, x, y, type, 1, nullptr);
    }
}

void Particle_Init() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_Free() {
    for (int i = 0; i < g_systems.SlotCount(); ++i) {
        ParticleSystem_ClearParticles(i);
        ParticleEmitter_DestroyAll(i);
    }
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    // Particle_Init drops the types and systems as well, but the shape textures are released only
    // here.
    Particle_FreeShapeTextures();
}
