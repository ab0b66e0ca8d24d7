// The particles of a physics world (liquids and soft groups): our own
// system beside the library's bodies, stepped with them.
//
// Invariant: the per-particle arrays (flags, position, velocity, colour,
// user data, group, depth) all hold `Count()` entries; every group's
// particles are the contiguous run [first, last) and each of them names
// the group; runs of different groups never overlap; spring pairs and
// elastic triads name particles below the count. A particle marked zombie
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
    // A group of the particles filling the shape on the lattice, or null
    // when its lattice holds more than kLatticeCeiling points.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def);
    // Moves b's particles to follow a's and gives them to a; b is freed.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);
    // One step of dt seconds.
    void Solve(float dt);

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
    void SetFlags(int32_t index, uint32_t flags) { m_flags[size_t(index)] = flags; }
    int32_t GroupCount() const { return int32_t(m_groups.size()); }
    int32_t PairCount() const { return int32_t(m_pairs.size()); }
    int32_t TriadCount() const { return int32_t(m_triads.size()); }

    // Parameters of the system.
    int32_t MaxCount() const { return m_maxCount; }
    void SetMaxCount(int32_t count) { m_maxCount = count; }
    float Radius() const { return m_diameter * 0.5f; }
    void SetRadius(float radius);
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

private:
    friend class PhysicsParticleGroup;
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal;  // from a to b
        uint32_t flags;
    };
    struct BodyContact {
        int32_t index;
        b2Body* body;
        float weight;
        b2Vec2 normal;  // from the particle into the body
        float mass;
    };
    struct Pair {
        int32_t a, b;
        float strength, distance;
    };
    struct Triad {
        int32_t a, b, c;
        float strength;
        b2Vec2 pa, pb, pc;  // the shape about the centroid, as made
    };
    struct Proxy {
        uint64_t key;
        int32_t index;
        bool operator<(const Proxy& o) const { return key < o.key; }
    };

    void Append(const PhysicsParticleDef& def);
    void RemoveZombies();
    // Rotates [start, end) so that [mid, end) comes first, all arrays with it.
    void Rotate(int32_t start, int32_t mid, int32_t end);
    void FreeGroup(PhysicsParticleGroup* group);
    void ComputeDepth(PhysicsParticleGroup* group);

    // The neighbour grid and the contacts found through it.
    uint64_t KeyOf(const b2Vec2& p) const;
    void SortProxies();
    void UpdateContacts();
    void UpdateBodyContacts();
    // Calls visit(index) for each particle within the box.
    template <typename Visit>
    void ForParticlesIn(const b2AABB& box, Visit visit) const;
    bool ParticleBounds(b2AABB* box, float dt) const;

    void SolveCollision(float dt);
    void SolveRigid(float dt);
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTensile(float dt);
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void SolveSolid(float dt);
    void SolveColourMixing();
    void SolvePressure(float dt);
    void SolveDamping();

    b2World* m_world;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position, m_velocity;
    std::vector<PhysicsParticleColour> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<PhysicsParticleGroup*> m_group;
    std::vector<float> m_depth;
    std::vector<PhysicsParticleGroup*> m_groups;  // newest last
    std::vector<Pair> m_pairs;
    std::vector<Triad> m_triads;

    // Work space of a step.
    std::vector<Proxy> m_proxies;
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<float> m_accumulation;
    std::vector<b2Vec2> m_accumulation2;
    // Each body's transform at the last step, to carry particles with moving bodies.
    std::unordered_map<const b2Body*, b2Transform> m_lastTransforms;
    uint32_t m_allFlags = 0, m_allGroupFlags = 0;

    int32_t m_maxCount = 0;  // 0: no maximum
    float m_diameter = 1.0f, m_invDiameter = 1.0f;
    float m_density = 1.0f, m_damping = 1.0f, m_gravityScale = 1.0f;

    void (*m_groupFreed)(PhysicsParticleGroup*, void*) = nullptr;
    void* m_groupFreedContext = nullptr;
};
