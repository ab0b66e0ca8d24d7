#include "runner/collision/broad_phase.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/core/game_options.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

constexpr int kCellShift = 6;  // 64-pixel cells: a few per box of the usual sizes
constexpr double kCellSize = 64.0;
// Box edges within this range compare exactly in single precision, as the tests compare them.
constexpr int64_t kBoxLimit = int64_t(1) << 24;
constexpr double kPointLimit = 1073741824.0;  // 2^30: positions filed by cell
constexpr int64_t kMaxBoxCells = 256;         // a box over more cells goes on the wide list

enum : uint8_t { kBoxCells = 1, kBoxWide = 2, kPointCell = 4, kPointFar = 8 };

// The instances filed under each cell key, in one open-addressed table:
// a key's slot is found by probing on from its hash, and a cell emptied by
// moves stays (empty, its buffer kept for the next instance filed there)
// until the table fills, when it is made again without its empty cells.
// Invariant: every key with a cell sits in the first of its probe run's
// slots that does not hold another key, and no two slots hold one key.
class Cells {
public:
    using List = std::vector<CInstance*>;
    List* Find(uint64_t key) {
        if (m_slots.empty()) return nullptr;
        for (size_t s = Home(key);; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.cell == kFree) return nullptr;
            if (slot.key == key) return &m_cells[slot.cell];
        }
    }
    // The cell of the key, made when missing (the reference lasts until the next call).
    List& At(uint64_t key) {
        if (List* list = Find(key)) return *list;
        if ((m_cells.size() + 1) * 2 > m_slots.size()) Remake();
        m_cells.emplace_back();
        Put(key, static_cast<uint32_t>(m_cells.size() - 1));
        m_keys.push_back(key);
        return m_cells.back();
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;
    struct Slot {
        uint64_t key;
        uint32_t cell;
    };
    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void Put(uint64_t key, uint32_t cell) {
        size_t s = Home(key);
        while (m_slots[s].cell != kFree) s = (s + 1) & m_mask;
        m_slots[s] = {key, cell};
    }
    // Keeps the cells that hold instances, in a table at most a quarter full.
    void Remake() {
        std::vector<List> cells;
        std::vector<uint64_t> keys;
        for (size_t c = 0; c < m_cells.size(); ++c) {
            if (m_cells[c].empty()) continue;
            cells.push_back(std::move(m_cells[c]));
            keys.push_back(m_keys[c]);
        }
        size_t size = 64;
        int bits = 6;
        while (size < (cells.size() + 1) * 4) {
            size *= 2;
            ++bits;
        }
        m_slots.assign(size, Slot{0, kFree});
        m_mask = size - 1;
        m_shift = 64 - bits;
        m_cells = std::move(cells);
        m_keys = std::move(keys);
        for (size_t c = 0; c < m_cells.size(); ++c) Put(m_keys[c], static_cast<uint32_t>(c));
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    std::vector<List> m_cells;
    std::vector<uint64_t> m_keys;  // of each cell
};

struct Grids {
    Cells box;
    Cells point;
    std::vector<CInstance*> wide;  // boxes every box query takes
    std::vector<CInstance*> far;   // positions every nearest query takes
    // The position cells ever used: a nearest search never looks past them.
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    int filed = 0;
    uint64_t stamp = 0;
    uint64_t filings = 0;
};

Grids& G() {
    static Grids* g = new Grids();  // never freed: instances may outlive static destruction
    return *g;
}

const bool g_hookFilled = [] {
    Instance_Hooks().removeBroadPhase = BroadPhase_Remove;
    return true;
}();

uint64_t Key(int32_t cx, int32_t cy) { return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy); }
int32_t BoxCell(int64_t v) { return static_cast<int32_t>(v >> kCellShift); }  // arithmetic shift floors

void Take(std::vector<CInstance*>& v, CInstance* i) {
    auto it = std::find(v.begin(), v.end(), i);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}

void TakeFromCell(Cells& cells, uint64_t key, CInstance* i) {
    if (Cells::List* list = cells.Find(key)) Take(*list, i);
}

void UnfileBox(Grids& g, CInstance* i) {
    if (i->gridFiled & kBoxCells) {
        for (int32_t cy = i->gridBox[1]; cy <= i->gridBox[3]; ++cy) {
            for (int32_t cx = i->gridBox[0]; cx <= i->gridBox[2]; ++cx) TakeFromCell(g.box, Key(cx, cy), i);
        }
    }
    if (i->gridFiled & kBoxWide) Take(g.wide, i);
    i->gridFiled &= uint8_t(~(kBoxCells | kBoxWide));
}

void UnfilePoint(Grids& g, CInstance* i) {
    if (i->gridFiled & kPointCell) TakeFromCell(g.point, Key(i->gridPoint[0], i->gridPoint[1]), i);
    if (i->gridFiled & kPointFar) Take(g.far, i);
    i->gridFiled &= uint8_t(~(kPointCell | kPointFar));
}

bool InBoxRange(int64_t v) { return v > -kBoxLimit && v < kBoxLimit; }

void FileBox(Grids& g, CInstance* i) {
    const int64_t l = i->bbox_left, t = i->bbox_top, r = i->bbox_right, b = i->bbox_bottom;
    const bool cells = l <= r && t <= b && InBoxRange(l) && InBoxRange(t) && InBoxRange(r) && InBoxRange(b) &&
                       (int64_t(BoxCell(r)) - BoxCell(l) + 1) * (int64_t(BoxCell(b)) - BoxCell(t) + 1) <= kMaxBoxCells;
    if (cells) {
        const int32_t box[4] = {BoxCell(l), BoxCell(t), BoxCell(r), BoxCell(b)};
        if ((i->gridFiled & kBoxCells) && std::equal(box, box + 4, i->gridBox)) return;
        UnfileBox(g, i);
        std::copy(box, box + 4, i->gridBox);
        for (int32_t cy = box[1]; cy <= box[3]; ++cy) {
            for (int32_t cx = box[0]; cx <= box[2]; ++cx) g.box.At(Key(cx, cy)).push_back(i);
        }
        i->gridFiled |= kBoxCells;
    } else if (!(i->gridFiled & kBoxWide)) {
        UnfileBox(g, i);
        g.wide.push_back(i);
        i->gridFiled |= kBoxWide;
    }
}

void FilePoint(Grids& g, CInstance* i) {
    const double x = i->x, y = i->y;
    if (std::fabs(x) < kPointLimit && std::fabs(y) < kPointLimit) {
        // Division by a power of two is exact: cell c holds c * 64 <= x < (c + 1) * 64.
        const int32_t cx = static_cast<int32_t>(std::floor(x / kCellSize));
        const int32_t cy = static_cast<int32_t>(std::floor(y / kCellSize));
        if ((i->gridFiled & kPointCell) && i->gridPoint[0] == cx && i->gridPoint[1] == cy) return;
        UnfilePoint(g, i);
        i->gridPoint[0] = cx;
        i->gridPoint[1] = cy;
        g.point.At(Key(cx, cy)).push_back(i);
        i->gridFiled |= kPointCell;
        g.minX = std::min(g.minX, cx);
        g.maxX = std::max(g.maxX, cx);
        g.minY = std::min(g.minY, cy);
        g.maxY = std::max(g.maxY, cy);
    } else if (!(i->gridFiled & kPointFar)) {
        UnfilePoint(g, i);
        g.far.push_back(i);
        i->gridFiled |= kPointFar;
    }
}

// The place of an instance in the family list; false when not on it.
bool PlaceIn(const CObject* family, CInstance* i, uint64_t* seq) { return family->FamilyPlace(i, seq); }

std::vector<std::pair<uint64_t, CInstance*>>& Found() {
    static std::vector<std::pair<uint64_t, CInstance*>> found;
    return found;
}

bool g_enabled = true;

}  // namespace

bool BroadPhase_Usable() { return g_enabled && !g_Options.spatialIndex; }
void BroadPhase_SetEnabled(bool enabled) { g_enabled = enabled; }

void BroadPhase_Sync() {
    Grids& g = G();
    InstanceLinkList& list = Instance_BoxChangeList();
    while (InstanceLink* link = list.first) {
        CInstance* i = link->instance;
        Instance_ForgetBoxChange(i);
        // Without the spatial-index option a box computed now is the box any
        // test would compute now, and nothing else sees when it was computed.
        if (i->bboxDirty) i->Compute_BoundingBox(true);
        if (!i->gridFiled) ++g.filed;
        ++g.filings;
        FileBox(g, i);
        FilePoint(g, i);
    }
}

uint64_t BroadPhase_Filings() { return G().filings; }

void BroadPhase_Remove(CInstance* i) {
    if (!i->gridFiled) return;
    Grids& g = G();
    UnfileBox(g, i);
    UnfilePoint(g, i);
    i->gridFiled = 0;
    --g.filed;
}

int BroadPhase_FiledCount() { return G().filed; }

bool BroadPhase_BoxCandidates(const CObject* family, int64_t left, int64_t top, int64_t right, int64_t bottom,
                              std::vector<CInstance*>* out, std::vector<uint64_t>* seqs) {
    Grids& g = G();
    out->clear();
    if (seqs) seqs->clear();
    if (left > right || top > bottom) return false;
    // Clamped to the filed range: no filed cell lies past it.
    const int32_t x0 = BoxCell(std::clamp(left, -kBoxLimit, kBoxLimit)), x1 = BoxCell(std::clamp(right, -kBoxLimit, kBoxLimit));
    const int32_t y0 = BoxCell(std::clamp(top, -kBoxLimit, kBoxLimit)), y1 = BoxCell(std::clamp(bottom, -kBoxLimit, kBoxLimit));
    // A query over more cells than there are instances is cheaper as a list search.
    if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > int64_t(g.filed) + 64) return false;
    auto& found = Found();
    found.clear();
    const uint64_t stamp = ++g.stamp;
    // The box first: most instances of a cell miss it, and the box shares
    // a cache line with the fields every walk reads, the stamp does not.
    auto consider = [&](CInstance* i, bool checkBox) {
        if (checkBox && (i->bbox_right < left || i->bbox_left > right || i->bbox_bottom < top || i->bbox_top > bottom)) return;
        if (i->gridStamp == stamp) return;
        i->gridStamp = stamp;
        uint64_t seq;
        if (PlaceIn(family, i, &seq)) found.emplace_back(seq, i);
    };
    for (int32_t cy = y0; cy <= y1; ++cy) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            const Cells::List* list = g.box.Find(Key(cx, cy));
            if (!list) continue;
            for (CInstance* i : *list) consider(i, true);
        }
    }
    for (CInstance* i : g.wide) consider(i, false);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out->reserve(found.size());
    for (const auto& f : found) out->push_back(f.second);
    if (seqs) {
        for (const auto& f : found) seqs->push_back(f.first);
    }
    return true;
}

bool BroadPhase_Nearest(const CObject* family, float fx, float fy, CInstance** result) {
    const double x = fx, y = fy;
    if (!(std::fabs(x) < kPointLimit && std::fabs(y) < kPointLimit)) return false;
    BroadPhase_Sync();
    Grids& g = G();
    *result = nullptr;
    // The list search's comparison: single-precision distances, a later
    // candidate winning only when strictly nearer, from this start.
    constexpr double kStart = 3.4028235e38;
    double best = kStart;
    uint64_t bestSeq = 0;
    auto consider = [&](CInstance* i) {
        // The distance first: an instance farther than the best cannot win,
        // whatever its family.
        const double dx = x - i->x, dy = y - i->y;
        const double d = static_cast<float>(dx * dx + dy * dy);
        if (d > best || !i->Usable()) return;
        uint64_t seq;
        if (!PlaceIn(family, i, &seq)) return;
        if (d < best || (d == best && *result && seq < bestSeq)) {
            best = d;
            bestSeq = seq;
            *result = i;
        }
    };
    for (CInstance* i : g.far) consider(i);
    if (g.minX > g.maxX) return true;
    const int64_t cx = static_cast<int64_t>(std::floor(x / kCellSize)), cy = static_cast<int64_t>(std::floor(y / kCellSize));
    // Rings of cells round the query's cell, clipped to the cells in use;
    // the first ring that reaches them is as far as the point lies outside.
    const int64_t first = std::max({int64_t(0), g.minX - cx, cx - g.maxX, g.minY - cy, cy - g.maxY});
    const int64_t last = std::max({cx - g.minX, g.maxX - cx, cy - g.minY, g.maxY - cy});
    int64_t visited = 0;
    auto visit = [&](int64_t ix, int64_t iy) {
        ++visited;
        const Cells::List* list = g.point.Find(Key(int32_t(ix), int32_t(iy)));
        if (!list) return;
        for (CInstance* i : *list) consider(i);
    };
    for (int64_t r = first; r <= last; ++r) {
        const int64_t x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        const int64_t lx = std::max<int64_t>(x0, g.minX), hx = std::min<int64_t>(x1, g.maxX);
        const int64_t ly = std::max<int64_t>(y0 + 1, g.minY), hy = std::min<int64_t>(y1 - 1, g.maxY);
        // The top and bottom rows (one row for ring 0), then the two columns between them.
        for (int64_t row = y0; row <= y1; row += std::max<int64_t>(y1 - y0, 1)) {
            if (row < g.minY || row > g.maxY) continue;
            for (int64_t ix = lx; ix <= hx; ++ix) visit(ix, row);
        }
        for (int64_t col = x0; r > 0 && col <= x1; col += x1 - x0) {
            if (col < g.minX || col > g.maxX) continue;
            for (int64_t iy = ly; iy <= hy; ++iy) visit(col, iy);
        }
        // Every position not yet seen lies outside the square of cells
        // walked, at least this far away.
        const double m = std::min({x - double(x0) * kCellSize, double(x1 + 1) * kCellSize - x, y - double(y0) * kCellSize,
                                   double(y1 + 1) * kCellSize - y});
        // The margin keeps a farther instance's rounded distance from tying.
        if (*result && m * m > best * (1.0 + 1.0 / (1 << 20)) && m * m > 1e-30) return true;
        // A sparse family in a crowded grid is cheaper as a list search.
        if (visited > int64_t(g.filed) + 64) return false;
    }
    return true;
}
