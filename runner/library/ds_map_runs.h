// The last node of each bucket's run in an indexed map, and the nearest
// non-empty bucket below a given one, so linking a node costs no walk over
// empty buckets or over other entries.
//
// Invariant: a bucket is marked occupied exactly when it has a last node.
// Up to kDenseBuckets buckets the runs are an array with two levels of
// occupancy bits (a bit per bucket, a bit per word of those); above, only
// the occupied buckets are kept, ordered by bucket.
#pragma once

#include <cstdint>
#include <map>

#include "runner/library/ds_map.h"

class MapBucketRuns {
public:
    static constexpr uint32_t kDenseBuckets = 1u << 16;

    explicit MapBucketRuns(uint64_t buckets);
    ~MapBucketRuns();
    MapBucketRuns(const MapBucketRuns&) = delete;
    MapBucketRuns& operator=(const MapBucketRuns&) = delete;

    CDS_Map::Node* Last(uint32_t bucket) const { return m_last ? m_last[bucket] : SparseLast(bucket); }
    // The last node of the nearest occupied bucket below bucket, or null.
    CDS_Map::Node* LastBefore(uint32_t bucket) const;
    // A null node leaves the bucket empty.
    void Set(uint32_t bucket, CDS_Map::Node* last) {
        if (!m_last || !last) {
            SetSlow(bucket, last);
            return;
        }
        m_last[bucket] = last;
        const uint32_t word = bucket / 64;
        m_used[word] |= uint64_t{1} << (bucket & 63);
        m_usedWords[word / 64] |= uint64_t{1} << (word & 63);
    }

private:
    CDS_Map::Node* SparseLast(uint32_t bucket) const;
    void SetSlow(uint32_t bucket, CDS_Map::Node* last);

    CDS_Map::Node** m_last = nullptr;  // dense: one per bucket
    uint64_t* m_used = nullptr;        // dense: bit per bucket
    uint64_t* m_usedWords = nullptr;   // dense: bit per word of m_used
    uint32_t m_summaryWords = 0;
    std::map<uint32_t, CDS_Map::Node*> m_sparse;
};
