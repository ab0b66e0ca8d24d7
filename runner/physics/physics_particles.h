// The particles of a physics world (liquids and soft groups): our own
// system beside the library's bodies, stepped with them.
//
// Invariant: the per-particle arrays (flags, position, velocity, colour,
// user data, group, depth) all hold `Count()` entries; every group's particles are
// the contiguous run [first, last) and each of them names the group; runs
// of different groups never overlap; spring pairs name particles below the
// count. A particle marked zombie
// stays counted until the next step removes it, which keeps the order of
// the others and moves the runs down with them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <box2d/box2d.h>

// Particle flags, as scripts pass them.
enum : uint32_t {
    kParticleWater = 0,
    kParticleZombie = 1u << 1,
    kParticleWall = 1u << 2,
    kParticleSpring = 1u << 3,
    kParticleElastic = 1u << 4,
    kParticleViscous = 1u << 5,
    kParticlePowder = 1u << 6,
    kParticleTensile = 1u << 7,
    kParticleColourMixing = 1u << 8,
    kParticleDestructionListener = 1u << 9,
};
// Group flags.
enum : uint32_t {
    kParticleGroupSolid = 1u << 0,
    kParticleGroupRigid = 1u << 1,
};

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0}, velocity{0, 0};
    PhysicsParticleColour colour;
    int32_t userData = 0;
};

struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

class PhysicsParticleSystem;

class PhysicsParticleGroup {
public:
    int32_t First() const { return m_first; }
    int32_t Last() const { return m_last; }
    int32_t Count() const { return m_last - m_first; }
    uint32_t GroupFlags() const { return m_groupFlags; }
    void SetGroupFlags(uint32_t flags);
    int32_t UserData() const { return m_userData; }
    // Mass properties of the particles as they stand.
    float Mass() const;
    float Inertia() const;
    b2Vec2 Centre() const;
    b2Vec2 LinearVelocity() const;
    float AngularVelocity() const;
    // The group's transform: as made, and moved with a rigid group.
    const b2Transform& Transform() const { return m_transform; }

private:
    friend class PhysicsParticleSystem;
    struct Statistics {
        float mass = 0, inertia = 0, angularVelocity = 0;
        b2Vec2 centre{0, 0}, linearVelocity{0, 0};
    };
    Statistics Compute() const;

    PhysicsParticleSystem* m_system = nullptr;
    int32_t m_first = 0, m_last = 0;
    uint32_t m_groupFlags = 0;
    float m_strength = 1.0f;
    int32_t m_userData = 0;
    b2Transform m_transform;
    bool m_destroyAutomatically = true;
    // The depths of a solid group's particles are measured again at the next step.
    bool m_needsDepth = false;
};

class PhysicsParticleSystem {
public:
    explicit PhysicsParticleSystem(b2World* world);
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // The new particle's index, or -1 at the maximum count.
    int32_t CreateParticle(const PhysicsParticleDef& def);
    // Marks the particle for removal at the next step.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape; the number marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    // A group of the particles filling the shape on the lattice; null, and
    // reported, when its lattice holds more than kLatticeCeiling points or
    // lies where singles are further apart than the lattice stride.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def);
    // Moves b's particles to follow a's and gives them to a; b is freed.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);
    // One step of dt seconds.
    void Solve(float dt);

    // The groups, oldest first.
    const std::vector<PhysicsParticleGroup*>& Groups() const { return m_groups; }

    // Called with each group the system frees (emptied groups at a step, the
    // second group of a join), before it is freed.
    void SetGroupFreedHook(void (*hook)(PhysicsParticleGroup*, void*), void* context) {
        m_groupFreed = hook;
        m_groupFreedContext = context;
    }

    int32_t Count() const { return int32_t(m_flags.size()); }
    const uint32_t* Flags() const { return m_flags.data(); }
    const b2Vec2* Positions() const { return m_position.data(); }
    const b2Vec2* Velocities() const { return m_velocity.data(); }
    const PhysicsParticleColour* Colours() const { return m_colour.data(); }
    const int32_t* UserData() const { return m_userData.data(); }
    PhysicsParticleGroup* GroupOf(int32_t index) const { return m_group[size_t(index)]; }
    // How far inside its solid group each particle lay when the group last
    // changed (0 outside solid groups and on their surface).
    const float* Depths() const { return m_depth.data(); }
    void SetFlags(int32_t index, uint32_t flags) {
        m_flags[size_t(index)] = flags;
        m_allFlags |= flags;
    }
    int32_t GroupCount() const { return int32_t(m_groups.size()); }
    int32_t PairCount() const { return int32_t(m_pairs.size()); }
    // The particle contacts of the last step.
    int32_t ContactCount() const { return int32_t(m_contacts.size()); }

    // Parameters of the system.
    int32_t MaxCount() const { return m_maxCount; }
    // False (nothing changes) below the particles there are.
    bool SetMaxCount(int32_t count);
    float Radius() const { return m_diameter * 0.5f; }
    // False (nothing changes) for a radius that is not above 0.
    bool SetRadius(float radius);
    float Density() const { return m_density; }
    void SetDensity(float density) { m_density = density; }
    float Damping() const { return m_damping; }
    void SetDamping(float damping) { m_damping = damping; }
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    // The mass of one particle, and the lattice spacing of groups.
    float ParticleMass() const;
    float Stride() const;

    // The lattice points one group's shape may walk: what one call may cost.
    static constexpr int64_t kLatticeCeiling = int64_t(1) << 22;
    // The neighbours a particle is measured against a step, at most. Water
    // laid on the lattice meets about 10, settled water up to 50 and the
    // bottom of a column 120 m deep about 115; particles heaped on one point
    // (or beyond the grid's edge cells, where all share one cell) would
    // otherwise be measured pair by pair, in time and memory.
    static constexpr int32_t kPairsConsidered = 256;

private:
    friend class PhysicsParticleGroup;
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    // A particle against a fixture: the fixture's surface point nearest it.
    struct BodyContact {
        int32_t index;
        b2Fixture* fixture;
        float weight;
        b2Vec2 normal;  // from the fixture out to the particle
        float separation;  // from the surface to the particle's centre
    };
    struct Pair {
        int32_t a, b;
        float strength, distance;
    };
    struct Proxy {
        uint64_t key;
        int32_t index;
        bool operator<(const Proxy& o) const { return key < o.key; }
    };

    void Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group);
    void RemoveZombies();
    // Moves the particles to the order `from` gives (new index -> old index).
    void Permute(const std::vector<int32_t>& from);
    void FreeGroup(PhysicsParticleGroup* group);
    void RecomputeRuns();

    uint64_t KeyOf(const b2Vec2& p) const;
    void SortProxies();
    void UpdateContacts();
    // The particles within limit of a fixture's surface.
    void UpdateBodyContacts(float limit);
    // Calls visit(index) for each particle whose cell the box touches.
    template <typename Visit>
    void ForParticlesIn(const b2AABB& box, Visit visit) const;
    bool ParticleBounds(b2AABB* box, float margin) const;
    // The nearest surface point of the fixture to p; false when further than limit.
    static bool Nearest(const b2Fixture* fixture, const b2Vec2& p, float limit, float* separation, b2Vec2* normal);

    void SolvePressure(float dt);
    void SolveDamping();
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTensile(float dt);
    void SolveSpring(float dt);
    void SolveColourMixing();
    void SolveRigid(float dt);
    // Depths of the particles of groups marked for it.
    void ComputeDepth();
    void SolveSolid(float dt);
    void SolveCollision(float dt);

    b2World* m_world;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position, m_velocity;
    std::vector<PhysicsParticleColour> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<PhysicsParticleGroup*> m_group;
    std::vector<float> m_depth;
    std::vector<PhysicsParticleGroup*> m_groups;  // newest last
    std::vector<Pair> m_pairs;

    // Work space of a step.
    std::vector<Proxy> m_proxies;
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<float> m_weight;
    std::vector<float> m_accumulation;
    std::vector<b2Vec2> m_accumulation2;
    // Every flag some particle has (and, until the next removal of zombies
    // recounts it, flags since cleared): the passes they need run when set.
    uint32_t m_allFlags = 0;

    int32_t m_maxCount = 0;  // 0: no maximum
    float m_diameter = 2.0f, m_invDiameter = 0.5f;
    float m_density = 1.0f, m_damping = 1.0f, m_gravityScale = 1.0f;

    void (*m_groupFreed)(PhysicsParticleGroup*, void*) = nullptr;
    void* m_groupFreedContext = nullptr;
};
