// Every write to a data structure lets go of what it replaces last, once
// the structure is whole again: a value whose release runs code (an owning
// pointer's object, as native callers store) may write to the same
// structure from inside that release. Before, the release ran with the old
// value still in its slot, so the write inside it freed that value again or
// the outer write landed in memory the inner one had moved or freed.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "tests/library/ds_fixture.h"

namespace dstest {
namespace {

int g_releases = 0;

// A native value whose release writes to a structure.
class WritesOnRelease final : public IOwnedObject {
public:
    explicit WritesOnRelease(std::function<void()> write) : m_write(std::move(write)) {}
    ~WritesOnRelease() override {
        ++g_releases;
        m_write();
    }

private:
    std::function<void()> m_write;
};

// An owning pointer value: the structure's copy of it owns the object.
RValue Owning(std::function<void()> write) {
    RValue v = U();
    v.kind = VALUE_PTR;
    v.flags = RVALUE_FLAG_OWNS;
    v.ptr = new WritesOnRelease(std::move(write));
    return v;
}

// The entries by key, and the size.
std::string MapState(const CDS_Map& m) {
    std::vector<std::string> entries;
    for (const MapElement* e = m.FindFirst(); e; e = m.Next(e)) entries.push_back(Show(&e->key) + "=" + Show(&e->value));
    std::sort(entries.begin(), entries.end());
    std::string s;
    for (const std::string& e : entries) s += e + " ";
    return s + "(" + std::to_string(m.Size()) + ")";
}

// The first three positions and the size.
std::string ListState(CDS_List& l) {
    std::string s;
    for (int32_t i = 0; i < 3 && i < l.Size(); ++i) s += Show(l.GetValue(i)) + " ";
    return s + "(" + std::to_string(l.Size()) + ")";
}

std::string GridState(CDS_Grid& g) {
    std::string s;
    for (int32_t y = 0; y < g.Height(); ++y) {
        for (int32_t x = 0; x < g.Width(); ++x) s += Show(g.Cell(x, y)) + " ";
    }
    return s + "(" + std::to_string(g.Width()) + "x" + std::to_string(g.Height()) + ")";
}

// Many adds: the list's block grows and moves.
void Grow(CDS_List& l) {
    for (int i = 0; i < 40; ++i) l.Add(&Val(9.0));
}

std::string TextOf(char* text) {
    std::string s = text ? text : "";
    MemoryManager::Free(text);
    return s;
}

struct Route {
    const char* name;
    std::function<std::string()> run;
    const char* state;  // after the write and the release inside it
};

const std::vector<Route>& Routes() {
    static const Val k("k"), five(5.0), seven(7.0), one(1.0);
    static const std::vector<Route> rows = {
        {"map set", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Set(&k, &seven, nullptr); });
             m.Add(&k, &v);
             m.Set(&k, &five, nullptr);
             return MapState(m);
         }, "\"k\"=7 (1)"},
        {"map replace", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Delete(&k); });
             m.Add(&k, &v);
             m.Add(&Val("x"), &one);
             m.Replace(&k, &five);
             return MapState(m);
         }, "\"x\"=1 (1)"},
        {"map delete", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Set(&k, &seven, nullptr); });
             m.Add(&k, &v);
             m.Delete(&k);
             return MapState(m);
         }, "\"k\"=7 (1)"},
        {"map copy", [] {
             CDS_Map m, source;
             source.Add(&Val("a"), &one);
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             m.Copy(&source);
             return MapState(m);
         }, "\"a\"=1 \"late\"=1 (2)"},
        {"map clear", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             m.Clear();
             return MapState(m);
         }, "\"late\"=1 (1)"},
        {"map read from text", [] {
             CDS_Map m, source;
             source.Add(&Val("a"), &one);
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             m.ReadText(TextOf(source.WriteText()).c_str(), false);
             return MapState(m);
         }, "\"a\"=1 (1)"},
        {"list set", [] {
             CDS_List l;
             l.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             l.Set(1, &five, nullptr);
             return ListState(l);
         }, "1 5 9 (42)"},
        {"list replace", [] {
             CDS_List l;
             l.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             l.Replace(1, &five);
             return ListState(l);
         }, "1 5 9 (42)"},
        {"list delete", [] {
             CDS_List l;
             l.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             l.Add(&five);
             l.Delete(1);
             return ListState(l);
         }, "1 5 9 (42)"},
        {"list clear", [] {
             CDS_List l;
             const RValue v = Owning([&] { l.Add(&seven); });
             l.Add(&v);
             l.Add(&one);
             l.Clear();
             return ListState(l);
         }, "7 (1)"},
        {"list copy", [] {
             CDS_List l, source;
             source.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             l.Copy(&source);
             return ListState(l);
         }, "1 9 9 (41)"},
        {"list read from text", [] {
             CDS_List l, source;
             source.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             l.ReadText(TextOf(source.WriteText()).c_str(), false);
             return ListState(l);
         }, "1 (1)"},
        {"grid set", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             DSGrid_SetCell(&g, 0, 0, &five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set all", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 1, 0, &v);
             g.SetAll(&five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set region", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             g.RegionOp(DS_GRID_SET, 0, 0, 1, 0, &five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set disk", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             g.DiskOp(DS_GRID_SET, 0, 0, 1, &five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set grid region", [] {
             CDS_Grid g(2, 1), source(2, 1);
             source.SetAll(&five);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             g.GridRegionOp(DS_GRID_SET, &source, 0, 0, 1, 0, 0, 0);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid copy", [] {
             CDS_Grid g(2, 1), source(2, 1);
             source.SetAll(&five);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             g.Copy(&source);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid resize", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.SetAll(&seven); });
             DSGrid_SetCell(&g, 1, 0, &v);
             g.Resize(1, 1);
             return GridState(g);
         }, "7 (1x1)"},
        {"grid resize keeping the value", [] {
             CDS_Grid g(1, 1);
             const RValue v = Owning([&] {});
             DSGrid_SetCell(&g, 0, 0, &v);
             g.Resize(2, 1);
             EXPECT_EQ(g_releases, 0) << "moved, not copied and let go of";
             return GridState(g).substr(0, 4);
         }, "kind"},
        {"grid read from text", [] {
             CDS_Grid g(2, 1), source(3, 1);
             source.SetAll(&five);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             g.ReadText(TextOf(source.WriteText()).c_str(), false);
             return GridState(g);
         }, "5 (1x1)"},
        {"priority change", [] {
             CDS_Priority p;
             const RValue v = Owning([&] {
                 for (int i = 0; i < 40; ++i) p.Add(&seven, &seven);
             });
             p.Add(&k, &v);
             p.ChangePriority(&k, &five);
             return Show(p.FindPriority(&k)) + " (" + std::to_string(p.Size()) + ")";
         }, "5 (41)"},
        {"priority delete", [] {
             CDS_Priority p;
             const RValue v = Owning([&] {
                 for (int i = 0; i < 40; ++i) p.Add(&seven, &seven);
             });
             p.Add(&k, &v);
             p.Add(&one, &one);
             p.DeleteValue(&k);
             return Show(p.FindPriority(&one)) + " (" + std::to_string(p.Size()) + ")";
         }, "1 (41)"},
        {"stack push over a popped value", [] {
             CDS_Stack s;
             const RValue v = Owning([&] {
                 for (int i = 0; i < 40; ++i) s.Push(&seven);
             });
             s.Push(&v);
             s.Pop();
             s.Push(&five);
             return Show(s.Slot(0)) + " (" + std::to_string(s.Size()) + ")";
         }, "5 (41)"},
        {"stack clear", [] {
             CDS_Stack s;
             const RValue v = Owning([&] { s.Push(&seven); });
             s.Push(&v);
             s.Clear();
             return Show(s.Top()) + " (" + std::to_string(s.Size()) + ")";
         }, "7 (1)"},
        {"queue clear", [] {
             CDS_Queue q;
             const RValue v = Owning([&] { q.Enqueue(&seven); });
             q.Enqueue(&v);
             q.Clear();
             return Show(q.Head()) + " (" + std::to_string(q.Size()) + ")";
         }, "7 (1)"},
    };
    return rows;
}

class DsReleaseOrder : public ::testing::TestWithParam<size_t> {};

TEST_P(DsReleaseOrder, AReleaseThatWritesToItsStructureFindsItWhole) {
    const Route& route = Routes()[GetParam()];
    g_releases = 0;
    EXPECT_EQ(route.run(), route.state);
    EXPECT_EQ(g_releases, 1) << "the value is let go of once";
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, DsReleaseOrder, ::testing::Range(size_t{0}, Routes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = Routes()[info.param].name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace dstest
