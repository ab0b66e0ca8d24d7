// A room's legacy tiles: one array of RoomTile that grows ten places at a
// time and is freed when it empties; a tile layer is every tile of one depth.
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"

namespace {

// Whether the point lies inside the tile (right and bottom edges outside; a
// negative scale holds no point).
bool Contains(const RoomTile& t, float x, float y) {
    // A tile at x 32, 16 wide with scale 2, covers 32 up to but not including 64, so adjoining
    // tiles never both hold a point on their shared edge.
    return t.x <= x && x < t.x + float(t.width) * t.xscale && t.y <= y && y < t.y + float(t.height) * t.yscale;
}

}  // namespace

// Moves the tiles to an array of exactly this many places. Shrinking below the count drops the
// tiles at the end, and 0 frees the array. Pointers and references to tiles are invalid
// afterwards, while indices of the kept tiles still hold.
void CRoom::SetTileCapacity(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity == m_tileCapacity) return;
    RoomTile* grown = nullptr;
    if (capacity > 0) {
        grown = static_cast<RoomTile*>(QB_ALLOC(sizeof(RoomTile) * size_t(capacity), true));
        if (m_tileCount > capacity) m_tileCount = capacity;
        if (m_tileCount > 0) std::memcpy(static_cast<void*>(grown), m_tiles, sizeof(RoomTile) * size_t(m_tileCount));
    } else {
        m_tileCount = 0;
    }
    QB_FREE(m_tiles);
    m_tiles = grown;
    m_tileCapacity = capacity;
}

void CRoom::AppendTile(const RoomTile& tile) {
    if (m_tileCount >= m_tileCapacity) SetTileCapacity(m_tileCount + 10);
    m_tiles[m_tileCount++] = tile;
}

int32_t CRoom::FindTile(int32_t id) {
    // The last index found is tried first. It may be stale after a delete or a sort, so it counts
    // only if it is in range and the id there matches.
    if (m_lastTile >= 0 && m_lastTile < m_tileCount && m_tiles[m_lastTile].id == id) return m_lastTile;
    for (int32_t i = 0; i < m_tileCount; ++i) {
        if (m_tiles[i].id == id) {
            m_lastTile = i;
            return i;
        }
    }
    return -1;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
    // The id is taken before anything is appended, so running out of ids leaves the array as it
    // was. Whatever id the caller's tile carries is replaced.
    const int32_t id = Room_TakeNextTileId();
    if (id < 0) return -1;
    AppendTile(tile);
    const int32_t index = m_tileCount - 1;
    m_tiles[index].id = id;
    m_lastTile = index;
    return index;
}

void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= m_tileCount) return;
    // Closes the gap and keeps the order: deleting index 1 of 5 moves 3 tiles down. Later tiles
    // change index.
    std::memmove(static_cast<void*>(m_tiles + index), m_tiles + index + 1, sizeof(RoomTile) * size_t(m_tileCount - index - 1));
    if (--m_tileCount == 0) SetTileCapacity(0);
}

// Highest depth first: 100, 300, 200 becomes 300, 200, 100. The strict comparison keeps tiles of
// equal depth in their existing order.
void CRoom::SortTilesByDepth() {
    bool sorted = true;
    for (int32_t i = 1; i < m_tileCount && sorted; ++i) sorted = !(m_tiles[i].depth > m_tiles[i - 1].depth);
    if (sorted) return;
    for (int32_t i = 1; i < m_tileCount; ++i) {
        const RoomTile t = m_tiles[i];
        int32_t j = i;
        for (; j > 0 && m_tiles[j - 1].depth < t.depth; --j) m_tiles[j] = m_tiles[j - 1];
        m_tiles[j] = t;
    }
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_tiles[i].depth == depth) m_tiles[i].visible = 0;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_tiles[i].depth == depth) m_tiles[i].visible = 1;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < m_tileCount; ++i) {
        if (m_tiles[i].depth != depth) continue;
        m_tiles[i].x += dx;
        m_tiles[i].y += dy;
    }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_tiles[i].depth == depth) m_tiles[i].depth = newDepth;
}

// Of the tiles at this depth that hold the point, returns the index of the one whose centre is
// nearest, or -1. On a tie the earlier tile wins. Squared distances are enough for the comparison.
int32_t CRoom::FindTileAt(float depth, float x, float y) {
    int32_t best = -1;
    float nearest = 3.4028235e38f;
    for (int32_t i = 0; i < m_tileCount; ++i) {
        const RoomTile& t = m_tiles[i];
        if (t.depth != depth || !Contains(t, x, y)) continue;
        const float dx = t.x + float(t.width) * t.xscale / 2 - x;
        const float dy = t.y + float(t.height) * t.yscale / 2 - y;
        const float d = dx * dx + dy * dy;
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

namespace {

// Keeps, in order, the tiles for which keep says true; frees an emptied array.
template <typename Keep>
void KeepTiles(CRoom* room, Keep keep) {
    int32_t kept = 0;
    for (int32_t i = 0; i < room->m_tileCount; ++i)
        if (keep(room->m_tiles[i])) room->m_tiles[kept++] = room->m_tiles[i];
    room->m_tileCount = kept;
    if (kept == 0) room->SetTileCapacity(0);
}

}  // namespace

void CRoom::DeleteTileLayer(float depth) {
    KeepTiles(this, [&](const RoomTile& t) { return t.depth != depth; });
}

// Removes every tile of the depth that holds the point, not just the nearest one FindTileAt would
// pick.
void CRoom::DeleteTilesAt(float depth, float x, float y) {
    KeepTiles(this, [&](const RoomTile& t) { return t.depth != depth || !Contains(t, x, y); });
}
