/*
 * Finds the last node of a bucket, or of the nearest occupied bucket below it, for a map that
 * links nodes in bucket order. The constructor settles the form once: a null m_last means the
 * ordered map is in use, and the methods test that first. In the dense form Set, SetSlow and
 * LastBefore rely on the array and both bit levels agreeing. Nodes are borrowed, so the destructor
 * frees just the arrays.
 */
#include "runner/library/ds_map_runs.h"

#include <iterator>

#include "runner/core/memory_manager.h"

namespace {

// bits must not be zero, for which the builtin is undefined.
uint32_t HighestBit(uint64_t bits) { return 63u - static_cast<uint32_t>(__builtin_clzll(bits)); }
// Excludes bit i itself: 67 gives bit 3 of its word, hence mask 0b111.
uint64_t BitsBelow(uint32_t i) { return (uint64_t{1} << (i & 63)) - 1; }

}  // namespace

MapBucketRuns::MapBucketRuns(uint64_t buckets) {
    if (buckets > kDenseBuckets) return;
    const size_t words = static_cast<size_t>((buckets + 63) / 64);
    m_summaryWords = static_cast<uint32_t>((words + 63) / 64);
    m_last = static_cast<CDS_Map::Node**>(QB_ALLOC(static_cast<size_t>(buckets) * sizeof(CDS_Map::Node*), true));
    m_used = static_cast<uint64_t*>(QB_ALLOC(words * sizeof(uint64_t), true));
    m_usedWords = static_cast<uint64_t*>(QB_ALLOC(m_summaryWords * sizeof(uint64_t), true));
}

MapBucketRuns::~MapBucketRuns() {
    QB_FREE(m_last);
    QB_FREE(m_used);
    QB_FREE(m_usedWords);
}

CDS_Map::Node* MapBucketRuns::SparseLast(uint32_t bucket) const {
    const auto it = m_sparse.find(bucket);
    return it == m_sparse.end() ? nullptr : it->second;
}

CDS_Map::Node* MapBucketRuns::LastBefore(uint32_t bucket) const {
    if (!m_last) {
        // The first key not below bucket; its predecessor, if there is one, is the answer.
        const auto it = m_sparse.lower_bound(bucket);
        return it == m_sparse.begin() ? nullptr : std::prev(it)->second;
    }
    uint32_t word = bucket / 64;
    uint64_t bits = m_used[word] & BitsBelow(bucket);
    if (!bits) {
        uint32_t summary = word / 64;
        uint64_t words = m_usedWords[summary] & BitsBelow(word);
        while (!words) {
            if (summary == 0) return nullptr;
            words = m_usedWords[--summary];
        }
        // A set summary bit promises a nonzero word. With only bucket 5 occupied, a search below
        // 130 goes from word 2 to word 0, then to bit 5.
        word = summary * 64 + HighestBit(words);
        bits = m_used[word];
    }
    return m_last[word * 64 + HighestBit(bits)];
}

void MapBucketRuns::SetSlow(uint32_t bucket, CDS_Map::Node* last) {
    if (!m_last) {
        if (last) {
            m_sparse[bucket] = last;
        } else {
            m_sparse.erase(bucket);
        }
        return;
    }
    // A dense bucket emptied (Set fills one in place).
    m_last[bucket] = nullptr;
    const uint32_t word = bucket / 64;
    // The summary bit goes only with the word's last bucket, or LastBefore would skip the others.
    if ((m_used[word] &= ~(uint64_t{1} << (bucket & 63))) == 0) m_usedWords[word / 64] &= ~(uint64_t{1} << (word & 63));
}
