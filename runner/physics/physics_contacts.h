// The contact stack: one record per colliding fixture pair, filled by the
// contact listener during a world step and emptied, most recent first, by the
// collision events of the same step.
//
// Invariant: no two records name the same pair of fixtures (in either
// order); the index maps each pair of the records below `count` to its
// record; a record holds at most 8 manifolds.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

constexpr int32_t kContactManifolds = 8;

struct PhysicsWorldManifold {
    b2Vec2 normal;
    b2Vec2 points[2];
};

struct PhysicsContactRecord {
    int32_t manifoldCount;
    b2Fixture* fixtureA;  // null once the fixture is removed
    b2Fixture* fixtureB;
    b2Manifold local[kContactManifolds];
    PhysicsWorldManifold world[kContactManifolds];
};

class CPhysicsContactStack {
public:
    // Adds the contact's manifold to the record of its pair (each fixture
    // taken as the first piece of its bound fixture), or to a new record.
    void Push(b2Contact* contact);
    // The most recently added record; false when empty.
    bool Pop(PhysicsContactRecord* out);
    // Clears the fixture from every record, so that none fires for it.
    void ClearFixture(const b2Fixture* fixture);
    int32_t Count() const { return m_count; }
    const PhysicsContactRecord& Record(int32_t i) const { return m_records[size_t(i)]; }
    void Clear();

private:
    int32_t Find(const b2Fixture* a, const b2Fixture* b) const;
    void Index(int32_t record);
    void Rehash();

    // Records are kept between steps; the count says how many are live.
    std::vector<PhysicsContactRecord> m_records;
    int32_t m_count = 0;
    // Open addressing on the pair: record + 1, 0 empty; at most half full.
    std::vector<int32_t> m_index;
    bool m_stale = true;  // rebuilt before the next search
};
