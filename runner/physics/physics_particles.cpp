/*
 * Simulates a fluid of particles kept in parallel arrays, where one index names the same particle
 * in each, and groups that each own an unbroken run of indices. Creating appends, destroying only
 * marks, and Solve drops the marked ones first, so indices hold still between steps unless groups
 * are joined. A step sorts particles into a grid, finds contacts and weights from it, lets each
 * solver change velocities in turn, limits them, stops them at fixtures and only then moves
 * positions. Contacts name particles by index, so they must be found again after each reordering.
 */
#include "runner/physics/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "runner/physics/physics_checks.h"

namespace {

// Lattice spacing of groups, in diameters.
constexpr float kStride = 0.75f;
// Contact weights: pressure starts above the weight of a particle's own
// lattice neighbours and stops growing at the most it can have.
constexpr float kMinWeight = 1.0f;
// With the minimum of 1 this leaves 0 to 4 units of weight that build pressure: weight 3 counts as
// 2, weight 7 as 4.
constexpr float kMaxWeight = 5.0f;
// The share of density times the squared speed of one diameter per step that each counted unit of
// weight adds as pressure.
constexpr float kPressureStrength = 0.05f;
// At weight 1 each side of a contact takes a quarter of the velocity difference, which halves it.
constexpr float kViscousStrength = 0.25f;
// Multiplies the speed of one diameter per step for each unit of weight above the powder's
// threshold.
constexpr float kPowderStrength = 0.5f;
constexpr float kSpringStrength = 0.25f;
// Scales the part of the tension that depends on how crowded the two particles are; the constant
// after it scales the part that depends on the surface's direction.
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
constexpr int32_t kColourMixing = 128;  // of 256
// A particle of a solid group whose contacts inside the group weigh less
// than this lies on its surface; particles of other groups are pushed out
// of a solid group by this much of their depth in it a step.
constexpr float kSurfaceWeight = 0.8f;
constexpr float kEjectionStrength = 0.5f;
// Spring partners of a new group: lattice neighbours across and diagonally.
constexpr float kPairReach = 1.5f * kStride;

// Added to a signed cell number, this keeps its order once unsigned: -1 becomes 0x7FFFFFFF and 0
// becomes 0x80000000, so negative cells sort before positive ones.
constexpr uint32_t kCellBias = 0x80000000u;

// The cell of a coordinate already divided by the cell size. The limits stay well inside int32_t,
// so callers can add or subtract 1 for a neighbouring cell without overflow.
int32_t Cell(float v) {
    // NaN lands in cell 0 and far values in the outermost cells, so no
    // position makes the conversion undefined.
    if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
    if (v > 1.0e9f) return 1000000000;
    // Floor and not a plain cast: -0.5 belongs to cell -1, and truncation would fold it into cell
    // 0 and make that cell twice as wide.
    return int32_t(std::floor(v));
}

// The distance from a single of magnitude m to the next one out; infinite
// past the largest single (and for NaN).
double SingleSpacing(double m) {
    // Written as a negated comparison so that NaN takes this branch too.
    if (!(m < double(b2_maxFloat))) return INFINITY;
    // Near 1 the spacing is about 0.00000012, at 16777216 it is 2; CreateGroup compares it with
    // the lattice stride.
    const float f = float(m);
    return double(std::nextafter(f, INFINITY)) - double(f);
}

// The row fills the high half and the column the low half, so sorted keys run row by row and the
// cells of a row from x0 to x1 form one unbroken stretch. The range searches below depend on that
// order.
uint64_t Key(int32_t cx, int32_t cy) {
    return uint64_t(uint32_t(cy) + kCellBias) << 32 | uint64_t(uint32_t(cx) + kCellBias);
}

// Projects p onto the line and holds the result within the segment. For a segment from (0,0) to
// (4,0) and p at (5,3), t is 20 / 16, clamped to 1, and the answer is the end (4,0).
b2Vec2 ClosestOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b) {
    const b2Vec2 e = b - a;
    const float ee = b2Dot(e, e);
    // A segment of no length would divide zero by zero; t is 0 then and the answer is a.
    const float t = ee > 0.0f ? b2Clamp(b2Dot(p - a, e) / ee, 0.0f, 1.0f) : 0.0f;
    return a + t * e;
}

// Separation and outward normal of point p from a segment, the normal turned
// out of the segment when p lies on it.
void FromSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float* distance, b2Vec2* normal) {
    // The normal runs from the nearest point towards p, so it faces whichever side p is on.
    const b2Vec2 c = ClosestOnSegment(p, a, b);
    const b2Vec2 d = p - c;
    const float len = d.Length();
    *distance = len;
    // Below this length the direction is mostly rounding error and the division could blow up, so
    // the segment's own normal is used.
    if (len > b2_epsilon) {
        *normal = (1.0f / len) * d;
    } else {
        // The segment's right-hand side: from (0,0) to (4,0) it is (0,-1). Box2D keeps polygon
        // vertices anticlockwise, so for a polygon's edge this points outwards.
        b2Vec2 n = b2Cross(b - a, 1.0f);
        n.Normalize();
        *normal = n;
    }
}

}  // namespace

// ---- groups ----

void PhysicsParticleGroup::SetGroupFlags(uint32_t flags) {
    // The exclusive or picks out a changed solid bit, whichever way it went: becoming solid needs
    // depths worked out, ceasing to be solid needs them put back to 0. Other bits leave the depths
    // as they are.
    if ((m_groupFlags ^ flags) & kParticleGroupSolid) m_needsDepth = true;
    m_groupFlags = flags;
}

// Works the figures out afresh from the particles in two passes and stores nothing, so they always
// match the current arrays. The particles weigh the same, so the centre is their plain average.
PhysicsParticleGroup::Statistics PhysicsParticleGroup::Compute() const {
    Statistics s;
    const int32_t n = Count();
    // An empty group would divide by zero below; it gets the default statistics.
    if (n <= 0 || !m_system) return s;
    const float m = m_system->ParticleMass();
    const b2Vec2* p = m_system->m_position.data();
    const b2Vec2* v = m_system->m_velocity.data();
    b2Vec2 centre(0, 0), velocity(0, 0);
    for (int32_t i = m_first; i < m_last; ++i) {
        centre += p[i];
        velocity += v[i];
    }
    s.mass = m * float(n);
    s.centre = (1.0f / float(n)) * centre;
    s.linearVelocity = (1.0f / float(n)) * velocity;
    // A second pass, since both sums need the finished centre and mean velocity.
    float inertia = 0, angular = 0;
    for (int32_t i = m_first; i < m_last; ++i) {
        const b2Vec2 r = p[i] - s.centre;
        inertia += m * b2Dot(r, r);
        // The mean velocity is taken off first, so a group that only slides shows no spin.
        angular += m * b2Cross(r, v[i] - s.linearVelocity);
    }
    s.inertia = inertia;
    // A single particle sits on its own centre and has no inertia, so its spin is given as 0 and
    // not divided out.
    s.angularVelocity = inertia > 0.0f ? angular / inertia : 0.0f;
    return s;
}

// Each of these getters walks the whole group again, so code that needs several figures should
// call Compute once, as SolveRigid does.
float PhysicsParticleGroup::Mass() const { return Compute().mass; }
float PhysicsParticleGroup::Inertia() const { return Compute().inertia; }
b2Vec2 PhysicsParticleGroup::Centre() const { return Compute().centre; }
b2Vec2 PhysicsParticleGroup::LinearVelocity() const { return Compute().linearVelocity; }
float PhysicsParticleGroup::AngularVelocity() const { return Compute().angularVelocity; }

// ---- the system ----

PhysicsParticleSystem::PhysicsParticleSystem(b2World* world) : m_world(world) {}

// The system owns its groups. They are deleted directly here, not through FreeGroup, so the
// group-freed callback is not called at this point.
PhysicsParticleSystem::~PhysicsParticleSystem() {
    for (PhysicsParticleGroup* g : m_groups) delete g;
}

// 0 means no limit and is always accepted. Otherwise the limit may not fall below what exists:
// with 50 particles 50 is taken and 40 is refused, the old limit staying. Marked particles still
// count.
bool PhysicsParticleSystem::SetMaxCount(int32_t count) {
    if (count < 0 || (count > 0 && count < Count())) return false;
    m_maxCount = count;
    return true;
}

// The negated comparison refuses NaN along with zero and negatives, and infinity is refused too;
// the old radius then stays. The diameter is the cell size and a divisor throughout, so it must be
// finite and above zero.
bool PhysicsParticleSystem::SetRadius(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) return false;
    m_diameter = 2.0f * radius;
    // Kept beside the diameter so the grid can multiply; the two must change together or cells and
    // contact distances disagree.
    m_invDiameter = 1.0f / m_diameter;
    return true;
}

float PhysicsParticleSystem::Stride() const { return kStride * m_diameter; }
// The density spread over the square of lattice each particle stands for: radius 1 gives diameter
// 2, stride 1.5 and a mass of 2.25 times the density.
float PhysicsParticleSystem::ParticleMass() const {
    const float stride = Stride();
    return m_density * stride * stride;
}

// The one place where particles are added. Each per-particle array must grow here together; one
// left out would shift its values onto the wrong particles.
void PhysicsParticleSystem::Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group) {
    m_flags.push_back(def.flags);
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_colour.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_group.push_back(group);
    m_depth.push_back(0.0f);
    // The union of all flags lets Solve skip whole solvers. It may hold bits that no particle has
    // any more until RemoveZombies rebuilds it.
    m_allFlags |= def.flags;
}

// Answers the new index, or -1 at the limit. The index holds until a step removes particles or a
// join reorders them.
int32_t PhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def) {
    // Marked particles are still counted, so deleting one does not make room for another until the
    // next step.
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    Append(def, nullptr);
    return Count() - 1;
}

// Only marks the particle, which keeps indices steady for callers that destroy while walking the
// arrays. Marking twice is harmless, and an index out of range is ignored.
void PhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count()) return;
    m_flags[size_t(index)] |= kParticleZombie;
    // The union must learn of the mark too, or RemoveZombies would return early and the particle
    // would stay.
    m_allFlags |= kParticleZombie;
}

int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    // Only particles inside the shape's box are tested: a shape placed where
    // its own point test turns to NaN (past the largest single) holds none.
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    int32_t marked = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const b2Vec2& p = m_position[size_t(i)];
        // Stated as "not inside" so that a NaN in the position or in the box skips the particle.
        if (!(p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y && p.y <= box.upperBound.y)) {
            continue;
        }
        if (!shape.TestPoint(xf, p)) continue;
        DestroyParticle(i);
        // A particle marked earlier but not yet removed is counted again here.
        ++marked;
    }
    return marked;
}

// Fills the shape with particles on a square lattice in the shape's own space, then turns and
// moves each into place. The refusals come before anything is allocated or added, so a null answer
// leaves the system unchanged.
PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def) {
    if (!def.shape) return nullptr;
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2AABB box;
    def.shape->ComputeAABB(&box, identity, 0);
    const float stride = Stride();
    // Worked in doubles, as the bounds may be too large for a float's difference. The 2 extra
    // cover the floor at the start and a part step at the end: a width of 3 at stride 1.5 gives 4.
    const double spanX = (double(box.upperBound.x) - double(box.lowerBound.x)) / stride + 2;
    const double spanY = (double(box.upperBound.y) - double(box.lowerBound.y)) / stride + 2;
    // What the walk may cost (a NaN span is refused too).
    if (!PhysicsCheck(spanX * spanY <= double(kLatticeCeiling), L"particle group: more than 4194304 lattice points")) {
        return nullptr;
    }
    // Far out, neighbouring singles lie further apart than the stride: the
    // lattice would stall or heap its points on one place.
    const double corner = std::max(std::max(std::fabs(double(box.lowerBound.x)), std::fabs(double(box.upperBound.x))),
                                   std::max(std::fabs(double(box.lowerBound.y)), std::fabs(double(box.upperBound.y))));
    // The furthest coordinate a particle could have: turning can carry a corner out to about 1.41
    // times its larger coordinate, and 2 covers that.
    const double place = std::max(std::fabs(double(def.position.x)), std::fabs(double(def.position.y))) + 2.0 * corner;
    if (!PhysicsCheck(SingleSpacing(place) <= double(stride), L"particle group: too far out for its lattice stride")) {
        return nullptr;
    }

    // From here on nothing refuses the group, so it cannot leak before m_groups takes ownership
    // below.
    auto* group = new PhysicsParticleGroup();
    group->m_system = this;
    group->m_groupFlags = def.groupFlags;
    group->m_strength = def.strength;
    group->m_userData = def.userData;
    group->m_destroyAutomatically = def.destroyAutomatically;
    group->m_needsDepth = (def.groupFlags & kParticleGroupSolid) != 0;
    group->m_transform.Set(def.position, def.angle);
    // An empty run at the end of the arrays; the particles appended below extend it.
    group->m_first = group->m_last = Count();
    m_groups.push_back(group);

    // The shared settings are filled in once; only position and velocity change from point to
    // point.
    PhysicsParticleDef pd;
    pd.flags = def.flags;
    pd.colour = def.colour;
    pd.userData = def.userData;
    // Integer indices bound the walk; the coordinates step as singles, which
    // the spacing check above keeps moving.
    const int64_t columns = int64_t(spanX) + 1, rows = int64_t(spanY) + 1;
    // The lattice lies on multiples of the stride and not on the box's edge: with stride 0.75 and
    // a lower bound of -1 it starts at -1.5. The origin of the shape is thus a lattice point.
    float y = std::floor(box.lowerBound.y / stride) * stride;
    for (int64_t row = 0; row < rows && y < box.upperBound.y; ++row, y += stride) {
        float x = std::floor(box.lowerBound.x / stride) * stride;
        for (int64_t column = 0; column < columns && x < box.upperBound.x; ++column, x += stride) {
            // The box is only a frame; this test gives the group the shape's real outline.
            if (!def.shape->TestPoint(identity, b2Vec2(x, y))) continue;
            // Leaves this row only, and later rows stop at their first inside point in the same
            // way. The group keeps the particles that fitted.
            if (m_maxCount > 0 && Count() >= m_maxCount) break;
            pd.position = b2Mul(group->m_transform, b2Vec2(x, y));
            // Adds the speed that comes from turning about the group's position: at 2 radians a
            // second a particle at (1,0) from it gains (0,2).
            pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
            Append(pd, group);
        }
    }
    // Only this group's particles were appended since the run began, so the run is unbroken as the
    // rest of the code requires.
    group->m_last = Count();

    if (def.flags & (kParticleSpring | kParticleElastic)) {
        // Springs between lattice neighbours hold the group's shape.
        const float reach2 = (kPairReach * m_diameter) * (kPairReach * m_diameter);
        const int32_t first = group->m_first, last = group->m_last;
        // A cell as wide as the reach puts all partners in the same or a touching cell. The reach
        // is 1.125 diameters: neighbours at 0.75 and diagonals at about 1.06 are tied, those two
        // strides off at 1.5 are not.
        const float cell = kPairReach * m_diameter;
        std::vector<Proxy> local;
        local.reserve(size_t(last - first));
        for (int32_t i = first; i < last; ++i) {
            const b2Vec2& p = m_position[size_t(i)];
            local.push_back({Key(Cell(p.x / cell), Cell(p.y / cell)), i});
        }
        // The binary searches below need the proxies in key order.
        std::sort(local.begin(), local.end());
        for (size_t k = 0; k < local.size(); ++k) {
            const int32_t a = local[k].index;
            const b2Vec2& pa = m_position[size_t(a)];
            const int32_t cx = Cell(pa.x / cell), cy = Cell(pa.y / cell);
            // Only this row and the next are searched; a partner in the row before has already
            // found this particle from its own side.
            for (int32_t dy = 0; dy <= 1; ++dy) {
                // In its own row the search starts at the particle's cell and goes right; in the
                // next row it covers three cells. Each pair of cells is thus looked at from one
                // side only.
                const uint64_t lo = Key(dy == 0 ? cx : cx - 1, cy + dy), hi = Key(cx + 1, cy + dy);
                auto it = std::lower_bound(local.begin(), local.end(), Proxy{lo, 0});
                for (; it != local.end() && it->key <= hi; ++it) {
                    const int32_t b = it->index;
                    // Within one cell both particles would find each other, so only the higher
                    // index is taken. This also keeps a particle from being tied to itself.
                    if (dy == 0 && it->key == local[k].key && b <= a) continue;
                    const float d2 = b2DistanceSquared(pa, m_position[size_t(b)]);
                    // The distance at creation becomes the spring's rest length, so the group
                    // tends back to the form it was built in.
                    if (d2 < reach2) m_pairs.push_back({a, b, def.strength, std::sqrt(d2)});
                }
            }
        }
    }
    return group;
}

// Derives each group's run from the m_group array. It records only a first and a last member, so
// the members must already lie side by side; creation, joining and removal keep them so.
void PhysicsParticleSystem::RecomputeRuns() {
    // -1 marks a group of which no member has been met yet.
    for (PhysicsParticleGroup* g : m_groups) g->m_first = g->m_last = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        PhysicsParticleGroup* g = m_group[size_t(i)];
        if (!g) continue;
        if (g->m_first < 0) g->m_first = i;
        // The end is one past the last member, so the count is last minus first.
        g->m_last = i + 1;
    }
    // An empty group sits where its run would begin: at the end.
    for (PhysicsParticleGroup* g : m_groups) {
        if (g->m_first < 0) g->m_first = g->m_last = Count();
    }
}

// Reorders every array so that new place k holds old particle from[k]; an old index missing from
// the list is dropped. With three particles and from {2, 0}, old 2 becomes 0, old 0 becomes 1 and
// old 1 is gone.
void PhysicsParticleSystem::Permute(const std::vector<int32_t>& from) {
    const size_t n = from.size();
    std::vector<int32_t> to(m_flags.size(), -1);
    // The reverse map, from old index to new, with -1 for dropped particles; the pairs need it.
    for (size_t k = 0; k < n; ++k) to[size_t(from[k])] = int32_t(k);
    auto apply = [&](auto& v) {
        std::remove_reference_t<decltype(v)> out;
        out.reserve(n);
        for (int32_t f : from) out.push_back(v[size_t(f)]);
        v.swap(out);
    };
    // All arrays that outlive a step must be listed here. The weights and accumulations are not,
    // since Solve fills them anew.
    apply(m_flags);
    apply(m_position);
    apply(m_velocity);
    apply(m_colour);
    apply(m_userData);
    apply(m_group);
    apply(m_depth);
    std::vector<Pair> pairs;
    pairs.reserve(m_pairs.size());
    for (Pair p : m_pairs) {
        const int32_t a = to[size_t(p.a)], b = to[size_t(p.b)];
        // A spring that lost an end goes with it; kept, it would pull on an unrelated particle.
        if (a < 0 || b < 0) continue;
        p.a = a;
        p.b = b;
        pairs.push_back(p);
    }
    m_pairs.swap(pairs);
    // Indices have moved, so the groups' old runs are void.
    RecomputeRuns();
}

// Makes b's particles part of a and frees b. Their runs may lie far apart, so the arrays are
// reordered to keep a's run unbroken. The caller must drop its pointer to b.
void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
    if (!a || !b || a == b) return;
    // a's run, then b's, then everything else in its order.
    std::vector<int32_t> from;
    from.reserve(m_flags.size());
    // Nothing before the earlier run has to move. With a at 5 to 7 and b at 2 to 3 in nine
    // particles, the new order is 0, 1, 5, 6, 7, 2, 3, 4, 8.
    const int32_t start = std::min(a->m_first, b->m_first);
    for (int32_t i = 0; i < start; ++i) from.push_back(i);
    for (int32_t i = a->m_first; i < a->m_last; ++i) from.push_back(i);
    for (int32_t i = b->m_first; i < b->m_last; ++i) from.push_back(i);
    for (int32_t i = start; i < Count(); ++i) {
        if (m_group[size_t(i)] != a && m_group[size_t(i)] != b) from.push_back(i);
    }
    // Done before Permute, which carries the owners along and derives the runs from them; a then
    // comes out with both sets of particles.
    for (int32_t i = b->m_first; i < b->m_last; ++i) m_group[size_t(i)] = a;
    a->m_groupFlags |= b->m_groupFlags;
    // Particles that lay on the seam may now be inside, so the old depths no longer hold.
    a->m_needsDepth = true;
    Permute(from);
    // Last, when no particle names b any more.
    FreeGroup(b);
}

// Marks the members only. The group object stays until RemoveZombies finds it empty, and then goes
// only if it is set to be destroyed automatically.
void PhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group) {
    if (!group) return;
    for (int32_t i = group->m_first; i < group->m_last; ++i) DestroyParticle(i);
}

// The one way a group leaves a living system.
void PhysicsParticleSystem::FreeGroup(PhysicsParticleGroup* group) {
    // Called while the group still exists, so the listener can look up and clear its own pointers
    // to it.
    if (m_groupFreed) m_groupFreed(group, m_groupFreedContext);
    for (int32_t i = 0; i < Count(); ++i) {
        // Members that remain become loose particles and do not keep a pointer to freed memory.
        if (m_group[size_t(i)] == group) m_group[size_t(i)] = nullptr;
    }
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
    delete group;
}

// Packs the arrays without the marked particles, then frees groups that are left empty. It runs at
// the start of a step, before any contact is stored, as it changes indices.
void PhysicsParticleSystem::RemoveZombies() {
    if (!(m_allFlags & kParticleZombie)) return;
    std::vector<int32_t> from;
    from.reserve(m_flags.size());
    // Rebuilt from the survivors alone, so a solver whose last flagged particle has gone is
    // skipped again.
    uint32_t all = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_flags[size_t(i)] & kParticleZombie) {
            // A group that loses particles has a new surface.
            if (PhysicsParticleGroup* g = m_group[size_t(i)]) g->m_needsDepth = true;
            continue;
        }
        from.push_back(i);
        all |= m_flags[size_t(i)];
    }
    m_allFlags = all;
    // Must come before the groups are examined, since their counts follow from the runs it
    // recomputes.
    Permute(from);
    // Gathered first, because FreeGroup erases from the very list this loop walks.
    std::vector<PhysicsParticleGroup*> emptied;
    for (PhysicsParticleGroup* g : m_groups) {
        if (g->Count() == 0 && g->m_destroyAutomatically) emptied.push_back(g);
    }
    for (PhysicsParticleGroup* g : emptied) FreeGroup(g);
}

// ---- the neighbour grid ----

uint64_t PhysicsParticleSystem::KeyOf(const b2Vec2& p) const {
    // Cells are one diameter wide, so two particles near enough to touch are always in the same or
    // in adjoining cells.
    return Key(Cell(p.x * m_invDiameter), Cell(p.y * m_invDiameter));
}

// One proxy a particle, in key order. Positions change only at the very end of Solve, so the order
// made here serves every search of the step.
void PhysicsParticleSystem::SortProxies() {
    m_proxies.resize(m_flags.size());
    for (int32_t i = 0; i < Count(); ++i) m_proxies[size_t(i)] = {KeyOf(m_position[size_t(i)]), i};
    std::sort(m_proxies.begin(), m_proxies.end());
}

// Visits the particles whose cells the box touches. Whole cells are taken, so the visitor can be
// given particles slightly outside the box and must make its own exact test.
template <typename Visit>
void PhysicsParticleSystem::ForParticlesIn(const b2AABB& box, Visit visit) const {
    const int32_t x0 = Cell(box.lowerBound.x * m_invDiameter), x1 = Cell(box.upperBound.x * m_invDiameter);
    const int32_t y0 = Cell(box.lowerBound.y * m_invDiameter), y1 = Cell(box.upperBound.y * m_invDiameter);
    // A very tall box would cost one search for each row, most of them empty: with 50 particles
    // and 1000 rows, testing 50 positions is cheaper.
    if (int64_t(y1) - y0 > int64_t(m_proxies.size())) {
        // Taller than there are particles: walk them all instead of the rows.
        for (const Proxy& p : m_proxies) {
            const b2Vec2& q = m_position[size_t(p.index)];
            if (q.x >= box.lowerBound.x && q.x <= box.upperBound.x && q.y >= box.lowerBound.y && q.y <= box.upperBound.y) {
                visit(p.index);
            }
        }
        return;
    }
    // A row's cells are one stretch of keys, so one search finds its start and the walk ends at
    // the first key past x1.
    for (int32_t y = y0; y <= y1; ++y) {
        const uint64_t hi = Key(x1, y);
        auto it = std::lower_bound(m_proxies.begin(), m_proxies.end(), Proxy{Key(x0, y), 0});
        for (; it != m_proxies.end() && it->key <= hi; ++it) visit(it->index);
    }
}

// Finds each pair of particles closer than a diameter once, by looking only at cells that come
// later in key order.
void PhysicsParticleSystem::UpdateContacts() {
    m_contacts.clear();
    const float d2max = m_diameter * m_diameter;
    const size_t n = m_proxies.size();
    for (size_t k = 0; k < n; ++k) {
        const Proxy& pa = m_proxies[k];
        const int32_t a = pa.index;
        const b2Vec2 p = m_position[size_t(a)];
        // Takes the cell back out of the key by undoing the bias; the low half is the column, the
        // high half the row. Unsigned arithmetic wraps, so negative cells come out right once
        // cast.
        const uint32_t cx = uint32_t(pa.key) - kCellBias;
        const uint32_t cy = uint32_t(pa.key >> 32) - kCellBias;
        auto consider = [&](int32_t b) {
            const b2Vec2 d = m_position[size_t(b)] - p;
            const float d2 = b2Dot(d, d);
            if (d2 >= d2max) return;
            // Two particles in exactly the same place have no direction between them. They get a
            // zero normal and full weight, so they still count towards each other's weight but are
            // not pushed.
            const float inv = d2 > 0.0f ? 1.0f / std::sqrt(d2) : 0.0f;
            // The weight is 1 minus the distance in diameters: 1 when coincident, 0.5 at half a
            // diameter, towards 0 at a full one. The normal points from a to b, and the solvers'
            // signs rely on that.
            m_contacts.push_back({a, b, 1.0f - d2 * inv * m_invDiameter, inv * d});
        };
        // Limits how many candidates one particle may examine, so many particles heaped in one
        // cell do not cost the square of their number. Pairs past the limit are left out for this
        // step.
        int32_t budget = kPairsConsidered;
        // The rest of this cell and the next cell of the row...
        const uint64_t rowEnd = Key(int32_t(cx + 1), int32_t(cy));
        // Starting after k skips the particle itself and those before it, which have already
        // looked this way.
        for (size_t j = k + 1; j < n && budget > 0 && m_proxies[j].key <= rowEnd; ++j, --budget) {
            consider(m_proxies[j].index);
        }
        // The row below shares the same allowance; once that is spent, its search is saved as
        // well.
        if (budget == 0) continue;
        // ...and the three cells of the row below.
        const uint64_t lo = Key(int32_t(cx - 1), int32_t(cy + 1)), hi = Key(int32_t(cx + 1), int32_t(cy + 1));
        // The next row's keys are all larger than this one's, so the search can begin at k.
        auto it = std::lower_bound(m_proxies.begin() + ptrdiff_t(k), m_proxies.end(), Proxy{lo, 0});
        for (; it != m_proxies.end() && budget > 0 && it->key <= hi; ++it, --budget) consider(it->index);
    }
}

// Gives the signed distance from a fixture's surface and the outward normal there, negative inside
// a circle or polygon. The outputs are to be used only when it answers true, that is, when the
// surface is nearer than the limit.
bool PhysicsParticleSystem::Nearest(const b2Fixture* fixture, const b2Vec2& p, float limit, float* separation,
                                    b2Vec2* normal) {
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    float distance = 0;
    // The normal that remains when a particle sits on a circle's centre and no direction can be
    // found.
    b2Vec2 n(0, -1);
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 d = p - b2Mul(xf, c->m_p);
            const float len = d.Length();
            if (len > b2_epsilon) n = (1.0f / len) * d;
            distance = len;
            break;
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            // The point is brought into the polygon's space, so the stored vertices and normals
            // serve unchanged.
            const b2Vec2 local = b2MulT(xf, p);
            // The largest distance from any face's line: above zero the point is outside,
            // otherwise inside and that face is the nearest. In a box of half width 1, a point at
            // (0.5, 0) gives -0.5 through the right face.
            float most = -b2_maxFloat;
            int32 edge = 0;
            for (int32 i = 0; i < poly->m_count; ++i) {
                const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
                if (s > most) {
                    most = s;
                    edge = i;
                }
            }
            // The true distance is never less than this one, so a far point is turned away before
            // the dearer walk over the edges.
            if (most - shape->m_radius > limit) return false;
            b2Vec2 ln = poly->m_normals[edge];
            if (most <= 0.0f) {
                distance = most;  // inside: out through the nearest face
            } else {
                // Outside near a corner the distance to a face's line is too short, so the nearest
                // point is sought over all the edges, corners included.
                distance = b2_maxFloat;
                for (int32 i = 0; i < poly->m_count; ++i) {
                    float dist;
                    b2Vec2 en;
                    FromSegment(local, poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count], &dist, &en);
                    if (dist < distance) {
                        distance = dist;
                        ln = en;
                    }
                }
            }
            // A normal is a direction: it is turned with the body but not moved.
            n = b2Mul(xf.q, ln);
            break;
        }
        case b2Shape::e_edge:
        case b2Shape::e_chain: {
            // Edges and chains have no inside. The nearest segment wins and its normal faces the
            // particle, so both sides push away.
            distance = b2_maxFloat;
            for (int32 child = 0; child < shape->GetChildCount(); ++child) {
                b2EdgeShape e;
                if (shape->GetType() == b2Shape::e_chain) {
                    // A chain makes its segments on request, while an edge shape is its own single
                    // segment.
                    static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
                } else {
                    e = *static_cast<const b2EdgeShape*>(shape);
                }
                float dist;
                b2Vec2 en;
                FromSegment(p, b2Mul(xf, e.m_vertex1), b2Mul(xf, e.m_vertex2), &dist, &en);
                if (dist < distance) {
                    distance = dist;
                    n = en;
                }
            }
            break;
        }
        default:
            // Other shape types get no contact.
            return false;
    }
    *separation = distance - shape->m_radius;
    *normal = n;
    // The comparison is made after the shape's skin radius has been taken off, so the limit counts
    // from the skin.
    return *separation < limit;
}

// The box around all particles, widened by the margin. It answers false for no particles and for
// bounds that are not finite, and the callers then skip their world query.
bool PhysicsParticleSystem::ParticleBounds(b2AABB* box, float margin) const {
    if (Count() == 0) return false;
    // Begins inside out, so the first particle sets both corners.
    b2Vec2 lo(b2_maxFloat, b2_maxFloat), hi(-b2_maxFloat, -b2_maxFloat);
    for (const b2Vec2& p : m_position) {
        lo = b2Min(lo, p);
        hi = b2Max(hi, p);
    }
    box->lowerBound = lo - b2Vec2(margin, margin);
    box->upperBound = hi + b2Vec2(margin, margin);
    return box->IsValid();
}

void PhysicsParticleSystem::UpdateBodyContacts(float limit) {
    m_bodyContacts.clear();
    b2AABB bounds;
    if (!ParticleBounds(&bounds, limit)) return;
    // The query only gathers fixtures, and the work is done after it has finished. Sensors are
    // left out because they detect and do not push.
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            if (!f->IsSensor()) found.push_back(f);
            // True asks the world to go on to the next fixture.
            return true;
        }
    } query;
    m_world->QueryAABB(&query, bounds);
    for (b2Fixture* f : query.found) {
        // Each child has its own box, so a long chain is searched segment by segment and not as
        // one large rectangle.
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB box = f->GetAABB(child);
            // The box is a copy, widened so that particles still outside the shape but within the
            // limit are found.
            box.lowerBound -= b2Vec2(limit, limit);
            box.upperBound += b2Vec2(limit, limit);
            ForParticlesIn(box, [&](int32_t i) {
                float separation;
                b2Vec2 normal;
                if (!Nearest(f, m_position[size_t(i)], limit, &separation, &normal)) return;
                // A chain's children would find the same particle again.
                if (!m_bodyContacts.empty() && m_bodyContacts.back().index == i && m_bodyContacts.back().fixture == f) return;
                // At full weight on or under the surface, falling to 0 a diameter away, the same
                // scale as between particles, so the two kinds can be added up in m_weight.
                const float w = 1.0f - std::max(separation, 0.0f) * m_invDiameter;
                m_bodyContacts.push_back({i, f, std::max(w, 0.0f), normal, separation});
            });
        }
    }
}

// ---- the solvers ----

void PhysicsParticleSystem::SolvePressure(float dt) {
    // The speed that covers one diameter in a step, the solver's natural unit of speed and also
    // the limit Solve puts on it.
    const float critical = m_diameter / dt;
    const float pressurePerWeight = kPressureStrength * m_density * critical * critical;
    // Together with the line above, density cancels: each counted unit of weight gives 0.05 of the
    // critical speed times the contact's weight, whatever the density.
    const float velocityPerPressure = dt / (m_density * m_diameter);
    // The accumulation is scratch space shared with ComputeDepth, so it is sized and cleared for
    // this use.
    m_accumulation.assign(m_flags.size(), 0.0f);
    for (int32_t i = 0; i < Count(); ++i) {
        const float w = m_weight[size_t(i)];
        m_accumulation[size_t(i)] = pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    }
    // Powder and wall particles push no more than their neighbours do.
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_flags[size_t(i)] & (kParticleWall | kParticlePowder)) m_accumulation[size_t(i)] = 0;
    }
    const float m = ParticleMass();
    // Fixtures come first. The particle is pushed along the outward normal, and a moving body
    // takes the opposite impulse, so momentum is kept.
    for (const BodyContact& c : m_bodyContacts) {
        const b2Vec2 dv = velocityPerPressure * c.weight * m_accumulation[size_t(c.index)] * c.normal;
        m_velocity[size_t(c.index)] += dv;
        b2Body* body = c.fixture->GetBody();
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-m * dv, m_position[size_t(c.index)], true);
    }
    for (const Contact& c : m_contacts) {
        // Both pressures act on the contact and both sides get the same change with opposite
        // signs. A powder particle next to a fluid one is thus still pushed by the fluid's
        // pressure.
        const float h = m_accumulation[size_t(c.a)] + m_accumulation[size_t(c.b)];
        const b2Vec2 dv = velocityPerPressure * c.weight * h * c.normal;
        m_velocity[size_t(c.a)] -= dv;
        m_velocity[size_t(c.b)] += dv;
    }
}

// Takes away part of the speed at which particles close in on each other and on fixtures; speed
// along a surface or away from it is untouched.
void PhysicsParticleSystem::SolveDamping() {
    const float m = ParticleMass();
    for (const BodyContact& c : m_bodyContacts) {
        b2Body* body = c.fixture->GetBody();
        const b2Vec2& p = m_position[size_t(c.index)];
        // Measured against the body's speed at that very point, spin included, so a particle
        // resting on a moving platform is not slowed.
        const b2Vec2 relative = m_velocity[size_t(c.index)] - body->GetLinearVelocityFromWorldPoint(p);
        const float vn = b2Dot(relative, c.normal);
        // The normal leads away from the body, so a negative value means closing in.
        if (vn >= 0.0f) continue;
        // The share is held to 1, which stops the approach but never turns it round. With damping
        // 1, weight 0.5 and a closing speed of 4, the particle gets 2 back along the normal.
        const b2Vec2 dv = -std::min(m_damping * c.weight, 1.0f) * vn * c.normal;
        m_velocity[size_t(c.index)] += dv;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-m * dv, p, true);
    }
    for (const Contact& c : m_contacts) {
        const float vn = b2Dot(m_velocity[size_t(c.b)] - m_velocity[size_t(c.a)], c.normal);
        if (vn >= 0.0f) continue;
        // Half goes to each side, so a full share brings the closing speed to exactly 0: at -4
        // each particle changes by 2.
        const b2Vec2 dv = 0.5f * std::min(m_damping * c.weight, 1.0f) * vn * c.normal;
        m_velocity[size_t(c.a)] += dv;
        m_velocity[size_t(c.b)] -= dv;
    }
}

void PhysicsParticleSystem::SolveViscous() {
    for (const Contact& c : m_contacts) {
        // One viscous particle is enough to drag its neighbours along.
        if (!((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kParticleViscous)) continue;
        // Uses the whole velocity difference, sideways motion included; this is what sets it apart
        // from the damping above.
        const b2Vec2 dv = kViscousStrength * c.weight * (m_velocity[size_t(c.b)] - m_velocity[size_t(c.a)]);
        m_velocity[size_t(c.a)] += dv;
        m_velocity[size_t(c.b)] -= dv;
    }
}

void PhysicsParticleSystem::SolvePowder(float dt) {
    const float strength = kPowderStrength * m_diameter / dt;
    // The weight of two particles one stride apart, 0.25. Only those pressed closer than the
    // lattice repel, so powder piles up without clinging.
    const float minWeight = 1.0f - kStride;
    for (const Contact& c : m_contacts) {
        if (!((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kParticlePowder) || c.weight <= minWeight) continue;
        const b2Vec2 dv = strength * (c.weight - minWeight) * c.normal;
        m_velocity[size_t(c.a)] -= dv;
        m_velocity[size_t(c.b)] += dv;
    }
}

void PhysicsParticleSystem::SolveTensile(float dt) {
    // Works in two passes: the sums must be complete for all particles before any contact uses
    // them.
    m_accumulation2.assign(m_flags.size(), b2Vec2(0, 0));
    for (const Contact& c : m_contacts) {
        if (!((m_flags[size_t(c.a)] & m_flags[size_t(c.b)]) & kParticleTensile)) continue;
        // Each particle gathers the directions away from its neighbours. Deep inside they cancel,
        // at the edge they add up to an outward pointer.
        const b2Vec2 wn = c.weight * c.normal;
        m_accumulation2[size_t(c.a)] -= wn;
        m_accumulation2[size_t(c.b)] += wn;
    }
    const float critical = m_diameter / dt;
    for (const Contact& c : m_contacts) {
        // Both particles must be tensile here, unlike viscosity and powder, so a tensile fluid
        // does not cling to other particles.
        if (!((m_flags[size_t(c.a)] & m_flags[size_t(c.b)]) & kParticleTensile)) continue;
        const float h = m_weight[size_t(c.a)] + m_weight[size_t(c.b)];
        const b2Vec2 s = m_accumulation2[size_t(c.b)] - m_accumulation2[size_t(c.a)];
        // A combined weight under 2 makes the first part negative, which draws the pair together;
        // above 2 it pushes. The second part compares the two outward pointers along the contact
        // and so smooths the surface.
        const float fn = (kTensionPressure * (h - 2.0f) + kTensionNormal * b2Dot(s, c.normal)) * critical * c.weight;
        const b2Vec2 dv = fn * c.normal;
        m_velocity[size_t(c.a)] -= dv;
        m_velocity[size_t(c.b)] += dv;
    }
}

void PhysicsParticleSystem::SolveSpring(float dt) {
    const float strength = kSpringStrength / dt;
    for (const Pair& pair : m_pairs) {
        // Looks at where the ends would be after this step at their present velocities, so the
        // spring answers motion that is about to stretch it.
        const b2Vec2 pa = m_position[size_t(pair.a)] + dt * m_velocity[size_t(pair.a)];
        const b2Vec2 pb = m_position[size_t(pair.b)] + dt * m_velocity[size_t(pair.b)];
        const b2Vec2 d = pb - pa;
        const float r1 = d.Length();
        // Ends in one place give no direction, and the division by the length below would fail.
        if (r1 <= b2_epsilon) continue;
        // Longer than its rest length, the factor is negative and the ends are drawn together;
        // shorter, they are pushed apart.
        const b2Vec2 dv = (strength * pair.strength * dt * (pair.distance - r1) / r1) * d;
        m_velocity[size_t(pair.a)] -= dv;
        m_velocity[size_t(pair.b)] += dv;
    }
}

void PhysicsParticleSystem::SolveColourMixing() {
    auto mix = [](uint8_t& a, uint8_t& b) {
        // 128 of 256 and a shift by 9 move each side by a quarter of the difference: 0 and 200
        // become 50 and 150. What one gains the other loses, so the sum stays and both remain
        // bytes.
        const int32_t d = (kColourMixing * (int32_t(b) - int32_t(a))) >> 9;
        a = uint8_t(int32_t(a) + d);
        b = uint8_t(int32_t(b) - d);
    };
    for (const Contact& c : m_contacts) {
        // Both particles have to mix; otherwise neither colour changes.
        if (!((m_flags[size_t(c.a)] & m_flags[size_t(c.b)]) & kParticleColourMixing)) continue;
        PhysicsParticleColour& a = m_colour[size_t(c.a)];
        PhysicsParticleColour& b = m_colour[size_t(c.b)];
        mix(a.r, b.r);
        mix(a.g, b.g);
        mix(a.b, b.b);
        mix(a.a, b.a);
    }
}

// Replaces the members' own velocities by those of one stiff body with the same centre, mean
// velocity and spin. It runs after the other solvers, so their pushes are gathered into that
// motion.
void PhysicsParticleSystem::SolveRigid(float dt) {
    for (PhysicsParticleGroup* g : m_groups) {
        if (!(g->m_groupFlags & kParticleGroupRigid) || g->Count() == 0) continue;
        const PhysicsParticleGroup::Statistics s = g->Compute();
        // Each particle's velocity carries it to its place in the turned and
        // moved group, so distances inside the group hold exactly.
        const b2Rot turn(s.angularVelocity * dt);
        const b2Vec2 centre = s.centre + dt * s.linearVelocity;
        const float invDt = 1.0f / dt;
        for (int32_t i = g->m_first; i < g->m_last; ++i) {
            const b2Vec2& p = m_position[size_t(i)];
            m_velocity[size_t(i)] = invDt * (centre + b2Mul(turn, p - s.centre) - p);
        }
        // The stored transform makes the same move as the particles, so the group's reported
        // position and angle follow them.
        g->m_transform.p = centre + b2Mul(turn, g->m_transform.p - s.centre);
        g->m_transform.q = b2Mul(turn, g->m_transform.q);
    }
}

// Measures how deep each particle lies in its solid group, for those groups whose shape has
// changed. The caller must have sized m_accumulation to the particle count, and m_contacts must
// not change meanwhile, as pointers into it are kept.
void PhysicsParticleSystem::ComputeDepth() {
    // Contacts inside one group due a measure; their weights, summed per
    // particle, tell the surface (depth 0) from the inside.
    std::vector<const Contact*> inside;
    for (const Contact& c : m_contacts) {
        PhysicsParticleGroup* g = m_group[size_t(c.a)];
        // Contacts across two groups do not count: a particle touching only strangers on one side
        // is still on its own group's surface.
        if (g && g == m_group[size_t(c.b)] && g->m_needsDepth) inside.push_back(&c);
    }
    std::vector<PhysicsParticleGroup*> due;
    for (PhysicsParticleGroup* g : m_groups) {
        if (!g->m_needsDepth) continue;
        // Cleared only now, since the loop above still reads it to choose the contacts.
        g->m_needsDepth = false;
        due.push_back(g);
        for (int32_t i = g->m_first; i < g->m_last; ++i) m_accumulation[size_t(i)] = 0.0f;
    }
    for (const Contact* c : inside) {
        m_accumulation[size_t(c->a)] += c->weight;
        m_accumulation[size_t(c->b)] += c->weight;
    }
    for (PhysicsParticleGroup* g : due) {
        const bool solid = (g->m_groupFlags & kParticleGroupSolid) != 0;
        for (int32_t i = g->m_first; i < g->m_last; ++i) {
            // Inside particles begin at the largest float, meaning not reached yet. A group that
            // is not solid gets 0 throughout, which also wipes depths from when it was.
            m_depth[size_t(i)] = solid && m_accumulation[size_t(i)] >= kSurfaceWeight ? b2_maxFloat : 0.0f;
        }
    }
    // A particle's depth is the least sum of steps (1 - weight, never
    // negative) along inside contacts from the surface: settled nearest
    // first, each particle once, so the cost grows as the contacts do.
    const size_t n = m_flags.size();
    // Neighbour lists laid end to end: counts are entered one place late, so that adding them up
    // gives each list's start. Counts 2, 0, 1 become offsets 0, 2, 2, 3.
    std::vector<int32_t> offset(n + 1, 0);
    for (const Contact* c : inside) {
        ++offset[size_t(c->a) + 1];
        ++offset[size_t(c->b) + 1];
    }
    for (size_t i = 0; i < n; ++i) offset[i + 1] += offset[i];
    struct Edge {
        int32_t to;
        float step;
    };
    // Holds two entries a contact, one for each direction.
    std::vector<Edge> edges(static_cast<size_t>(offset[n]));
    // A copy that serves as write positions, so the offsets stay intact for the search.
    std::vector<int32_t> fill(offset.begin(), offset.end() - 1);
    for (const Contact* c : inside) {
        // One minus the weight is the distance in diameters, so a depth is a path length through
        // the group.
        const float step = 1.0f - c->weight;
        edges[size_t(fill[size_t(c->a)]++)] = {c->b, step};
        edges[size_t(fill[size_t(c->b)]++)] = {c->a, step};
    }
    using Entry = std::pair<float, int32_t>;
    // The reversed comparison puts the smallest depth on top, which settling nearest first
    // requires.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> nearest;
    for (PhysicsParticleGroup* g : due) {
        if (!(g->m_groupFlags & kParticleGroupSolid)) continue;
        for (int32_t i = g->m_first; i < g->m_last; ++i) {
            // All surface particles are starting points at once, so each inside one ends with the
            // distance to its nearest surface.
            if (m_depth[size_t(i)] == 0.0f) nearest.push({0.0f, i});
        }
    }
    while (!nearest.empty()) {
        const auto [depth, i] = nearest.top();
        nearest.pop();
        if (depth > m_depth[size_t(i)]) continue;  // settled nearer already
        for (int32_t e = offset[size_t(i)]; e < offset[size_t(i) + 1]; ++e) {
            const Edge& edge = edges[size_t(e)];
            const float d = depth + edge.step;
            if (d < m_depth[size_t(edge.to)]) {
                m_depth[size_t(edge.to)] = d;
                // The older, larger entry stays in the queue and is passed over when it comes up,
                // which is simpler than changing it in place.
                nearest.push({d, edge.to});
            }
        }
    }
    for (PhysicsParticleGroup* g : due) {
        for (int32_t i = g->m_first; i < g->m_last; ++i) {
            // Depths so far are in diameters; the multiplication turns them into world units for
            // SolveSolid.
            float& d = m_depth[size_t(i)];
            // A part no surface reached (cut off inside) counts as surface.
            d = d < b2_maxFloat ? d * m_diameter : 0.0f;
        }
    }
}

void PhysicsParticleSystem::SolveSolid(float dt) {
    // Two particles of different groups that overlap are pushed apart by
    // how deep they lie in their solid groups, so nothing leaks into one.
    const float strength = kEjectionStrength / dt;
    for (const Contact& c : m_contacts) {
        // This also skips two loose particles, whose groups are both null.
        if (m_group[size_t(c.a)] == m_group[size_t(c.b)]) continue;
        const float h = m_depth[size_t(c.a)] + m_depth[size_t(c.b)];
        // With both at depth 0 there is nothing to push out, and pressure alone keeps them apart.
        if (h <= 0.0f) continue;
        const b2Vec2 dv = strength * h * c.weight * c.normal;
        m_velocity[size_t(c.a)] -= dv;
        m_velocity[size_t(c.b)] += dv;
    }
}

void PhysicsParticleSystem::SolveCollision(float dt) {
    // Each particle's path this step is cast against the fixtures near it: a
    // path that meets a surface stops just outside it, the particle's speed
    // into it taken and given to the body. A particle never crosses a surface
    // from outside, so seams between fixtures hold too.
    b2AABB bounds;
    // The margin matches the furthest a particle can go in this step.
    if (!ParticleBounds(&bounds, m_diameter)) return;
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            if (!f->IsSensor()) found.push_back(f);
            return true;
        }
    } query;
    m_world->QueryAABB(&query, bounds);
    const float m = ParticleMass();
    const float invDt = 1.0f / dt;
    for (b2Fixture* f : query.found) {
        b2Body* body = f->GetBody();
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB box = f->GetAABB(child);
            // Velocities are limited to a diameter a step.
            box.lowerBound -= b2Vec2(m_diameter, m_diameter);
            box.upperBound += b2Vec2(m_diameter, m_diameter);
            // The grid still matches, because no position has moved since it was sorted.
            ForParticlesIn(box, [&](int32_t i) {
                const size_t k = size_t(i);
                // Wall particles stand still whatever they meet.
                if (m_flags[k] & kParticleWall) return;
                b2RayCastInput input;
                // The ray is precisely the path the final move of Solve would take, so a hit means
                // that move would cross the surface.
                input.p1 = m_position[k];
                input.p2 = m_position[k] + dt * m_velocity[k];
                input.maxFraction = 1.0f;
                b2RayCastOutput output;
                if (!f->RayCast(&output, input, child)) return;
                // The hit point, set back a little along the normal so that the next step starts
                // outside and the ray can hit again.
                const b2Vec2 stop = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * output.normal;
                // Turns the stopping place into a velocity, since the position itself is changed
                // only at the end of Solve. A fixture tested later then casts the shortened path.
                const b2Vec2 v = invDt * (stop - m_position[k]);
                // The body receives the momentum the particle loses, so a stream of particles can
                // push it.
                if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(m * (m_velocity[k] - v), stop, true);
                m_velocity[k] = v;
            });
        }
    }
}

// Runs one step; the order matters throughout. Solvers only change velocities, contacts come from
// positions at the start, and limits and collisions come last so that nothing afterwards can undo
// them.
void PhysicsParticleSystem::Solve(float dt) {
    RemoveZombies();
    // The time step is a divisor below, so zero, negative and NaN steps end here. Marked particles
    // are removed even then.
    if (Count() == 0 || !(dt > 0.0f)) return;
    const b2Vec2 gravity = dt * m_gravityScale * m_world->GetGravity();
    for (int32_t i = 0; i < Count(); ++i) {
        if (!(m_flags[size_t(i)] & kParticleWall)) m_velocity[size_t(i)] += gravity;
    }
    // Sorting comes before both searches, which read the proxies.
    SortProxies();
    UpdateContacts();
    UpdateBodyContacts(m_diameter);
    // A particle's weight sums all its contacts, fixtures included, and stands for the local
    // crowding. It must be complete before tension and pressure read it.
    m_weight.assign(m_flags.size(), 0.0f);
    for (const Contact& c : m_contacts) {
        m_weight[size_t(c.a)] += c.weight;
        m_weight[size_t(c.b)] += c.weight;
    }
    for (const BodyContact& c : m_bodyContacts) m_weight[size_t(c.index)] += c.weight;

    // The union of flags may hold a stale bit; the solver then only runs to no effect, since it
    // tests each contact itself.
    if (m_allFlags & kParticleViscous) SolveViscous();
    if (m_allFlags & kParticlePowder) SolvePowder(dt);
    if (m_allFlags & kParticleTensile) SolveTensile(dt);
    bool anySolid = false, anyDue = false;
    // Depths are kept from step to step and worked out again only for groups that ask for it, as
    // the search is costly.
    for (const PhysicsParticleGroup* g : m_groups) {
        anySolid |= (g->m_groupFlags & kParticleGroupSolid) != 0;
        anyDue |= g->m_needsDepth;
    }
    if (anyDue) {
        m_accumulation.assign(m_flags.size(), 0.0f);
        ComputeDepth();
    }
    if (anySolid) SolveSolid(dt);
    if (!m_pairs.empty()) SolveSpring(dt);
    // Follows the depth search, as both use m_accumulation and this call overwrites it.
    SolvePressure(dt);
    SolveDamping();
    if (m_allFlags & kParticleColourMixing) SolveColourMixing();
    SolveRigid(dt);
    for (int32_t i = 0; i < Count(); ++i) {
        // The solvers push wall particles like any other; their velocity is cleared here, before
        // it can move them.
        if (m_flags[size_t(i)] & kParticleWall) m_velocity[size_t(i)].SetZero();
    }
    // No particle moves more than its diameter in a step: the solver stays stable.
    const float critical = m_diameter / dt;
    const float critical2 = critical * critical;
    for (int32_t i = 0; i < Count(); ++i) {
        b2Vec2& v = m_velocity[size_t(i)];
        const float v2 = b2Dot(v, v);
        // Shortens the velocity and keeps its direction. At twice the critical speed the ratio of
        // squares is 0.25 and the factor 0.5.
        if (v2 > critical2) v *= std::sqrt(critical2 / v2);
    }
    // Comes after the limit, because its search boxes are widened by only one diameter.
    SolveCollision(dt);
    // The only place where a step moves particles, with the velocities the collisions have already
    // shortened.
    for (int32_t i = 0; i < Count(); ++i) m_position[size_t(i)] += dt * m_velocity[size_t(i)];
}
