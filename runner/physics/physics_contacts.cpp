/*
 * Gathers the contacts pushed to it into one record per fixture pair and hands the records back
 * last in, first out. Push swaps a chain piece for the chain's first piece, looks the pair up in a
 * hash index, then adds a manifold to the record found or opens a new one. Pop, ClearFixture and
 * Clear leave the index as it was and mark it stale; the next Push rebuilds it before searching,
 * so Find must not be used between the two.
 */
#include "runner/physics/physics_contacts.h"

#include <algorithm>
#include <cstring>

#include "runner/core/console.h"
#include "runner/physics/physics_object.h"

namespace {

// A chain's pieces report as its first piece.
b2Fixture* Representative(b2Fixture* f) {
    const PhysicsBoundFixture* bound = Physics_BoundOf(f);
    return bound && bound->First() ? bound->First() : f;
}

// The lower address is always taken first, so (a, b) and (b, a) start probing at the same slot.
size_t Hash(const b2Fixture* a, const b2Fixture* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(std::min(a, b));
    uintptr_t y = reinterpret_cast<uintptr_t>(std::max(a, b));
    uint64_t h = (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full);
    return size_t(h ^ (h >> 29));
}

bool Same(const PhysicsContactRecord& r, const b2Fixture* a, const b2Fixture* b) {
    return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

}  // namespace

void CPhysicsContactStack::Rehash() {
    // The size stays a power of two because the probes wrap with size - 1 as a mask. With 31
    // records 64 slots are enough (31 * 2 + 2 = 64); with 32 the table doubles to 128.
    size_t size = std::max<size_t>(64, m_index.size());
    while (size < size_t(m_count) * 2 + 2) size *= 2;
    m_index.assign(size, 0);
    for (int32_t i = 0; i < m_count; ++i) Index(i);
    m_stale = false;
}

void CPhysicsContactStack::Index(int32_t record) {
    const PhysicsContactRecord& r = m_records[size_t(record)];
    const size_t mask = m_index.size() - 1;
    for (size_t at = Hash(r.fixtureA, r.fixtureB) & mask;; at = (at + 1) & mask) {
        if (m_index[at] == 0) {
            m_index[at] = record + 1;
            return;
        }
    }
}

int32_t CPhysicsContactStack::Find(const b2Fixture* a, const b2Fixture* b) const {
    if (m_index.empty()) return -1;
    const size_t mask = m_index.size() - 1;
    // Ends at the first empty slot, which exists because the table is at most half full.
    for (size_t at = Hash(a, b) & mask; m_index[at] != 0; at = (at + 1) & mask) {
        const int32_t record = m_index[at] - 1;
        if (Same(m_records[size_t(record)], a, b)) return record;
    }
    return -1;
}

void CPhysicsContactStack::Push(b2Contact* contact) {
    b2Fixture* a = Representative(contact->GetFixtureA());
    b2Fixture* b = Representative(contact->GetFixtureB());
    // Zeroed because the library leaves the unused points unwritten when a manifold has fewer than
    // two.
    b2WorldManifold wm{};
    contact->GetWorldManifold(&wm);
    // Makes room for one record beyond the present count, so the Index call below keeps the table
    // at most half full.
    if (m_stale || m_index.size() < size_t(m_count) * 2 + 2) Rehash();
    int32_t record = Find(a, b);
    int32_t slot = 0;
    if (record >= 0) {
        PhysicsContactRecord& r = m_records[size_t(record)];
        if (r.manifoldCount >= kContactManifolds) {
            dbg_csol->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        slot = r.manifoldCount++;
    } else {
        record = m_count++;
        if (size_t(record) >= m_records.size()) m_records.resize(m_records.size() + std::max<size_t>(10, m_records.size()));
        PhysicsContactRecord& r = m_records[size_t(record)];
        r.manifoldCount = 1;
        r.fixtureA = a;
        r.fixtureB = b;
        // Must follow the two fixture writes, as the slot is hashed from them.
        Index(record);
    }
    PhysicsContactRecord& r = m_records[size_t(record)];
    r.local[slot] = *contact->GetManifold();
    r.world[slot].normal = wm.normal;
    r.world[slot].points[0] = wm.points[0];
    r.world[slot].points[1] = wm.points[1];
}

bool CPhysicsContactStack::Pop(PhysicsContactRecord* out) {
    if (m_count == 0) return false;
    const PhysicsContactRecord& r = m_records[size_t(--m_count)];
    out->manifoldCount = r.manifoldCount;
    out->fixtureA = r.fixtureA;
    out->fixtureB = r.fixtureB;
    // Entries of `out` past the live manifolds keep their old contents.
    const size_t n = size_t(std::clamp(r.manifoldCount, 0, kContactManifolds));
    std::memcpy(out->local, r.local, sizeof(b2Manifold) * n);
    std::memcpy(out->world, r.world, sizeof(PhysicsWorldManifold) * n);
    m_stale = true;
    return true;
}

void CPhysicsContactStack::ClearFixture(const b2Fixture* fixture) {
    for (int32_t i = 0; i < m_count; ++i) {
        PhysicsContactRecord& r = m_records[size_t(i)];
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
    m_stale = true;
}

void CPhysicsContactStack::Clear() {
    m_count = 0;
    m_stale = true;
}
