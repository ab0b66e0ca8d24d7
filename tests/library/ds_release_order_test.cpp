// Every write to a data structure lets go of what it replaces last, once
// the structure is whole again: a value whose release runs code (an owning
// pointer's object, as native callers store) may write to the same
// structure from inside that release. Before, the release ran with the old
// value still in its slot, so the write inside it freed that value again or
// the outer write landed in memory the inner one had moved or freed.
#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "tests/library/ds_fixture.h"

namespace dstest {
namespace {

// Counts runs of the destructor below. Both test bodies set it to 0 before a row and expect 1
// after it, so a value released twice or not at all fails the row; one row also reads it midway.
int g_releases = 0;

// A native value whose release writes to a structure.
class WritesOnRelease final : public IOwnedObject {
public:
    explicit WritesOnRelease(std::function<void()> write) : m_write(std::move(write)) {}
    // The body runs before the members are destroyed, so m_write and what it captured are still
    // usable during the call. The count goes up first, so it is already right when the callback
    // looks at it or deletes the structure.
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
    // Until a structure takes v in, nothing owns this object, and the routes never release v
    // themselves. Store each such value once, in one structure: two stored copies with the owning
    // flag would each count as owner of the same object.
    v.ptr = new WritesOnRelease(std::move(write));
    return v;
}

// The entries by key, and the size.
std::string MapState(const CDS_Map& m) {
    std::vector<std::string> entries;
    for (const MapElement* e = m.FindFirst(); e; e = m.Next(e)) entries.push_back(Show(&e->key) + "=" + Show(&e->value));
    // A map iterates by bucket, so the entries are sorted to keep the expected text free of hash
    // order. Keys "late" and "a", both holding 1, give "a"=1 "late"=1 (2), with the quotes Show
    // puts round strings.
    std::sort(entries.begin(), entries.end());
    std::string s;
    for (const std::string& e : entries) s += e + " ";
    return s + "(" + std::to_string(m.Size()) + ")";
}

// The first three positions and the size.
std::string ListState(CDS_List& l) {
    std::string s;
    // Three positions are enough because Grow appends 40 equal values; the size speaks for the
    // rest. A list of 1 and 5 that then grew reads 1 5 9 (42). The second test on i covers shorter
    // lists, down to an empty one, which gives (0).
    for (int32_t i = 0; i < 3 && i < l.Size(); ++i) s += Show(l.GetValue(i)) + " ";
    return s + "(" + std::to_string(l.Size()) + ")";
}

std::string GridState(CDS_Grid& g) {
    std::string s;
    // Cells go row by row, x fastest, and the size follows as width x height, so a grid cut to one
    // cell holding 5 reads 5 (1x1).
    for (int32_t y = 0; y < g.Height(); ++y) {
        for (int32_t x = 0; x < g.Width(); ++x) s += Show(g.Cell(x, y)) + " ";
    }
    return s + "(" + std::to_string(g.Width()) + "x" + std::to_string(g.Height()) + ")";
}

// Many adds: the list's block grows and moves.
void Grow(CDS_List& l) {
    // The 40 nines also make the inner write easy to see in the result: they can only come after
    // whatever the outer write has left in the list.
    for (int i = 0; i < 40; ++i) l.Add(&Val(9.0));
}

std::string TextOf(char* text) {
    // The characters are copied before the block goes back to the memory manager, so callers hold
    // a plain std::string and have nothing to free. A null text becomes an empty string.
    std::string s = text ? text : "";
    MemoryManager::Free(text);
    return s;
}

// One row of the first test. run builds a structure, stores an owning value in it, does the write
// that pushes that value out, and describes what is left. To cover another write, add a row; the
// test count and the test names follow from the table.
struct Route {
    const char* name;
    std::function<std::string()> run;
    const char* state;  // after the write and the release inside it
};

const std::vector<Route>& Routes() {
    // Function statics need no capture, so the nested release callbacks can use them, and they
    // outlive the structures of the rows. The callbacks do capture the row's local structure by
    // reference, so the value has to be released while that structure is alive.
    static const Val k("k"), five(5.0), seven(7.0), one(1.0);
    static const std::vector<Route> rows = {
        {"map set", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Set(&k, &seven, nullptr); });
             m.Add(&k, &v);
             // Storing 5 pushes out v, whose release sets the same key to 7. The 7 stays only if
             // the 5 was in place before the release; in the other order the outer write would end
             // on 5.
             m.Set(&k, &five, nullptr);
             return MapState(m);
         }, "\"k\"=7 (1)"},
        {"map replace", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Delete(&k); });
             m.Add(&k, &v);
             m.Add(&Val("x"), &one);
             // The release deletes k, which by then holds the new 5, so only x is left. x is there
             // to show that the inner delete took one entry and left its neighbour alone.
             m.Replace(&k, &five);
             return MapState(m);
         }, "\"x\"=1 (1)"},
        {"map delete", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Set(&k, &seven, nullptr); });
             m.Add(&k, &v);
             // The entry must be out of the map before its value is released. The release then
             // adds k afresh with 7, and the outer delete must not take that new entry away.
             m.Delete(&k);
             return MapState(m);
         }, "\"k\"=7 (1)"},
        {"map copy", [] {
             CDS_Map m, source;
             source.Add(&Val("a"), &one);
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             // Both entries survive only if the old contents are released after the map has been
             // emptied and refilled: a release before the emptying would have its "late" swept out
             // with k.
             m.Copy(&source);
             return MapState(m);
         }, "\"a\"=1 \"late\"=1 (2)"},
        {"map clear", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             // "late" is added from inside Clear and has to outlast it, so the map must already be
             // empty and usable when the old values are released.
             m.Clear();
             return MapState(m);
         }, "\"late\"=1 (1)"},
        {"map read from text", [] {
             CDS_Map m, source;
             source.Add(&Val("a"), &one);
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             EXPECT_TRUE(m.ReadText(TextOf(source.WriteText()).c_str(), false));
             return MapState(m);
         }, "\"a\"=1 \"late\"=1 (2)"},
        {"map read from a text that is no map", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             // A refused text still costs the map its old contents: k is absent from the expected
             // state, and "late" comes from the release that followed. So the failing path has to
             // keep the same order as the succeeding one.
             EXPECT_FALSE(m.ReadText("2E01000000000000", false)) << "a list's text";
             return MapState(m);
         }, "\"late\"=1 (1)"},
        {"map read from the colon form", [] {
             CDS_Map m;
             const RValue v = Owning([&] { m.Add(&Val("late"), &one); });
             m.Add(&k, &v);
             // The expected state shows 61 and 62 coming out as key "a" and value "b". This second
             // text form gets a row of its own so that its release order is checked as well.
             EXPECT_TRUE(m.ReadText("3:61:62", false));
             return MapState(m);
         }, "\"a\"=\"b\" \"late\"=1 (2)"},
        {"list set", [] {
             CDS_List l;
             l.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             // The list is 1, v; position 1 becomes 5, then the release appends 40 nines, which
             // makes 2 + 40 = 42. A store into the slot after that growth would go to the block
             // the list has left.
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
             // From 1, v, 5 the delete closes the gap first, so 5 stands at position 1 when the
             // release appends its 40 nines. Closing the gap after the release would work with a
             // stale block and size.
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
             // The source's single 1 goes in first, then the release adds 40 nines: 1 + 40 = 41,
             // with the 1 still at the front.
             l.Copy(&source);
             return ListState(l);
         }, "1 9 9 (41)"},
        {"list read from text", [] {
             CDS_List l, source;
             source.Add(&one);
             const RValue v = Owning([&] { Grow(l); });
             l.Add(&v);
             EXPECT_TRUE(l.ReadText(TextOf(source.WriteText()).c_str(), false));
             return ListState(l);
         }, "1 9 9 (41)"},
        {"grid set", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             // The first call put v in the cell and this one replaces it. The release shrinks the
             // grid to one cell, and the 5 is found there only if it was stored before the cells
             // were reallocated.
             DSGrid_SetCell(&g, 0, 0, &five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set all", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             // v sits in the second cell, the one the inner resize cuts off. By then SetAll must
             // have written 5 there too, so the resize drops a plain number and not v again.
             DSGrid_SetCell(&g, 1, 0, &v);
             g.SetAll(&five);
             return GridState(g);
         }, "5 (1x1)"},
        {"grid set region", [] {
             CDS_Grid g(2, 1);
             const RValue v = Owning([&] { g.Resize(1, 1); });
             DSGrid_SetCell(&g, 0, 0, &v);
             // The corners (0,0) and (1,0) take in both cells, and v is in the first. If it were
             // released as soon as its cell was written, the loop would go on to column 1 of a
             // grid now one column wide.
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
             // The region covers the whole 2 by 1 source and lands at (0,0), so v's cell is
             // overwritten first with another cell still to go, as in the region row above.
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
             // Shrinking drops column 1 and v with it. The release fills the grid with 7, so the
             // grid must already have its new cells and its new size; otherwise the 7 would go
             // into cells about to be thrown away.
             g.Resize(1, 1);
             return GridState(g);
         }, "7 (1x1)"},
        {"grid resize keeping the value", [] {
             CDS_Grid g(1, 1);
             // The callback is empty because this value outlives the write: it is released when g
             // is destroyed at the end of the row, where touching the grid would be wrong. That
             // late release is the one the test counts after run returns.
             const RValue v = Owning([&] {});
             DSGrid_SetCell(&g, 0, 0, &v);
             g.Resize(2, 1);
             EXPECT_EQ(g_releases, 0) << "moved, not copied and let go of";
             // Only the first four characters of Show's text for a pointer value are compared;
             // they are enough to tell that the first cell still holds it and not a number.
             return GridState(g).substr(0, 4);
         }, "kind"},
        {"grid read from text", [] {
             CDS_Grid g(2, 1), source(3, 1);
             // The source is 3 wide and the grid 2, so the read has to change the grid's size
             // before the release cuts it down to 1 by 1.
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
             // The second argument is the priority, so here the owning value is a priority and k
             // is the value it belongs to. Changing the priority is then what pushes v out, and
             // the release adds 40 more pairs: 1 + 40 = 41.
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
             // Deleting k also lets go of its priority v. The pair of 1 and the 40 added by the
             // release remain, 41 in all, and 1 must still be found with its own priority after
             // the arrays have grown.
             p.DeleteValue(&k);
             return Show(p.FindPriority(&one)) + " (" + std::to_string(p.Size()) + ")";
         }, "1 (41)"},
        {"stack push over a popped value", [] {
             CDS_Stack s;
             const RValue v = Owning([&] {
                 for (int i = 0; i < 40; ++i) s.Push(&seven);
             });
             s.Push(&v);
             // Pop leaves v in its slot, and the next Push replaces it. The expected state depends
             // on that: had Pop released v, the 40 sevens would have gone in first and slot 0
             // would hold 7, not 5.
             s.Pop();
             s.Push(&five);
             return Show(s.Slot(0)) + " (" + std::to_string(s.Size()) + ")";
         }, "5 (41)"},
        {"stack clear", [] {
             CDS_Stack s;
             const RValue v = Owning([&] { s.Push(&seven); });
             s.Push(&v);
             // The 7 is pushed from inside Clear and must be on the stack afterwards, so the size
             // has to be back to 0 before the old slots are released.
             s.Clear();
             return Show(s.Top()) + " (" + std::to_string(s.Size()) + ")";
         }, "7 (1)"},
        {"stack read from text", [] {
             CDS_Stack s, source;
             source.Push(&one);
             const RValue v = Owning([&] { s.Push(&seven); });
             s.Push(&v);
             EXPECT_TRUE(s.ReadText(TextOf(source.WriteText()).c_str(), false));
             // Slot 0 and the top together show the order: the 1 read from the text lies at the
             // bottom and the 7 pushed by the release above it.
             return Show(s.Slot(0)) + " " + Show(s.Top()) + " (" + std::to_string(s.Size()) + ")";
         }, "1 7 (2)"},
        {"queue read from text", [] {
             CDS_Queue q, source;
             source.Enqueue(&one);
             const RValue v = Owning([&] { q.Enqueue(&seven); });
             q.Enqueue(&v);
             EXPECT_TRUE(q.ReadText(TextOf(source.WriteText()).c_str(), false));
             // The head is the 1 from the text and the tail the 7 from the release, so the read
             // had finished before the inner Enqueue ran.
             return Show(q.Head()) + " " + Show(q.Tail()) + " (" + std::to_string(q.Size()) + ")";
         }, "1 7 (2)"},
        {"priority read from text", [] {
             CDS_Priority p, source;
             source.Add(&one, &one);
             const RValue v = Owning([&] { p.Add(&seven, &seven); });
             // Here the owning pointer is the value and 5 its priority, the reverse of the two
             // priority rows above, so both positions of a pair are covered.
             p.Add(&v, &five);
             EXPECT_TRUE(p.ReadText(TextOf(source.WriteText()).c_str(), false));
             return Show(p.FindMin()) + " " + Show(p.FindMax()) + " (" + std::to_string(p.Size()) + ")";
         }, "1 7 (2)"},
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

// The parameter is an index into Routes(), not a Route, so the test body and the name generator
// both look the row up in the same table.
class DsReleaseOrder : public ::testing::TestWithParam<size_t> {};

TEST_P(DsReleaseOrder, AReleaseThatWritesToItsStructureFindsItWhole) {
    const Route& route = Routes()[GetParam()];
    g_releases = 0;
    EXPECT_EQ(route.run(), route.state);
    // Checked after run has returned, when the row's local structures are gone too. A value still
    // held until then is counted as well, and a second release by a structure's destructor would
    // show as 2.
    EXPECT_EQ(g_releases, 1) << "the value is let go of once";
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, DsReleaseOrder, ::testing::Range(size_t{0}, Routes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = Routes()[info.param].name;
                             for (char& c : name) {
                                 // Test names may not contain spaces, so "map set" becomes
                                 // map_set. The names must also stay unique within the table,
                                 // since they are what tells the tests apart.
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

// Each write again, with a release that destroys the structure written to
// (deleting it, or through its table): the write reads and writes nothing of
// the structure after that release. Under the address sanitizer a touch of
// the freed structure fails the row.
int g_destroyed = 0;

// An owning value whose release destroys what `destroy` names.
template <typename T>
RValue Dooming(T* structure) {
    // The pointer is captured by value, so the callback does not depend on the route's local
    // variable. The delete happens inside a call on that same structure, which must have taken the
    // value out beforehand, or its destructor would release it again.
    return Owning([structure] {
        ++g_destroyed;
        delete structure;
    });
}

// A text form of a structure of the kind, holding the real 1.
template <typename T>
std::string OneText() {
    T source;
    // Each kind has its own way to add, hence the branch at compile time. Grids have no branch
    // here: their row builds its text from a 3 by 1 source.
    if constexpr (std::is_same_v<T, CDS_Map>) {
        source.Add(&Val("a"), &Val(1.0));
    } else if constexpr (std::is_same_v<T, CDS_List>) {
        source.Add(&Val(1.0));
    } else if constexpr (std::is_same_v<T, CDS_Stack>) {
        source.Push(&Val(1.0));
    } else if constexpr (std::is_same_v<T, CDS_Queue>) {
        source.Enqueue(&Val(1.0));
    } else if constexpr (std::is_same_v<T, CDS_Priority>) {
        source.Add(&Val(1.0), &Val(1.0));
    }
    return TextOf(source.WriteText());
}

// A list (or map) in its table holding a mark that names another of its
// kind, whose value destroys the first through the table.
template <typename T>
T* MarkedPair(DsTable<T>& table, uint32_t mark) {
    auto* outer = new T();
    auto* inner = new T();
    const int32_t o = table.Add(outer);
    const int32_t i = table.Add(inner);
    // The index o is copied because it is a local of this function, while the table is held by
    // reference and has to outlive the value. Destroying by index lets the table drop its entry
    // along with the structure.
    const RValue dooms = Owning([&table, o] {
        ++g_destroyed;
        table.Destroy(o);
    });
    // The mark is or-ed into the kind beside VALUE_REAL, and the number is the inner structure's
    // index. Emptying outer therefore destroys inner, which releases dooms, which destroys outer
    // while its own method is still running.
    RValue marked = {{double(i)}, 0, VALUE_REAL | mark};
    if constexpr (std::is_same_v<T, CDS_Map>) {
        inner->Add(&Val("v"), &dooms);
        outer->Add(&Val("nested"), &marked);
    } else {
        inner->Add(&dooms);
        outer->Add(&marked);
    }
    // The pointer is good for one write only: that write ends with outer destroyed, so the callers
    // use it in a single expression and do not keep it.
    return outer;
}

// Through a table: the release destroys the index once more, which finds it gone.
template <typename T>
void DestroyTwice(DsTable<T>& table, T* s, const std::function<void(T*, const RValue*)>& hold) {
    const int32_t index = table.Add(s);
    const RValue v = Owning([&table, index] {
        ++g_destroyed;
        table.Destroy(index);
    });
    // hold stores the value in the way the kind needs, such as Add, Push or DSGrid_SetCell, so the
    // steps around it can be shared.
    hold(s, &v);
    // This call releases v, whose callback calls Destroy with the same index. The table has to
    // give up the entry before it deletes the structure; an entry still there would lead to a
    // second delete. The callback runs once, so g_destroyed ends at 1.
    table.Destroy(index);
}

// There is no expected state as in Route, because nothing is left to read after the run: the two
// counters and the address sanitizer decide the outcome.
struct Destroying {
    const char* name;
    std::function<void()> run;
};

const std::vector<Destroying>& DestroyingRoutes() {
    // A real key: texts kept in statics outlive the text records' own end.
    static const Val k(42.0), five(5.0), one(1.0);
    static const std::vector<Destroying> rows = {
        {"map set", [] {
             // Made with new because the release deletes it. The routes have no delete of their
             // own, and m is a dangling pointer once the last call returns, so nothing may follow
             // that call.
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->Set(&k, &five, nullptr);
         }},
        {"map replace", [] {
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->Replace(&k, &five);
         }},
        {"map delete", [] {
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->Delete(&k);
         }},
        {"map clear", [] {
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             // A second entry makes the clear deal with more than the value that destroys the map,
             // so it cannot go back to the map for the rest after that release.
             m->Add(&Val("x"), &one);
             m->Clear();
         }},
        {"map copy", [] {
             auto* m = new CDS_Map();
             CDS_Map source;
             source.Add(&Val("a"), &one);
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->Copy(&source);
         }},
        {"map read from text", [] {
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->ReadText(OneText<CDS_Map>().c_str(), false);
         }},
        {"map read from a text that is no map", [] {
             auto* m = new CDS_Map();
             const RValue v = Dooming(m);
             m->Add(&k, &v);
             m->ReadText("2E01000000000000", false);
         }},
        {"map clear through a nested map", [] { MarkedPair(DS_Maps(), kDsMarkMap)->Clear(); }},
        {"map destroy", [] {
             // The type is spelled out because it cannot be deduced from a lambda passed where a
             // std::function is expected.
             DestroyTwice<CDS_Map>(DS_Maps(), new CDS_Map(), [](CDS_Map* m, const RValue* v) { m->Add(&k, v); });
         }},
        {"list set", [] {
             auto* l = new CDS_List();
             const RValue v = Dooming(l);
             l->Add(&v);
             l->Set(0, &five, nullptr);
         }},
        {"list replace", [] {
             auto* l = new CDS_List();
             const RValue v = Dooming(l);
             l->Add(&v);
             l->Replace(0, &five);
         }},
        {"list delete", [] {
             auto* l = new CDS_List();
             const RValue v = Dooming(l);
             l->Add(&v);
             // The element behind v has to be moved down before v is released; afterwards there is
             // no list left to move it in.
             l->Add(&five);
             l->Delete(0);
         }},
        {"list clear", [] {
             auto* l = new CDS_List();
             const RValue v = Dooming(l);
             l->Add(&v);
             l->Add(&one);
             l->Clear();
         }},
        {"list copy", [] {
             auto* l = new CDS_List();
             CDS_List source;
             source.Add(&one);
             const RValue v = Dooming(l);
             l->Add(&v);
             l->Copy(&source);
         }},
        {"list read from text", [] {
             auto* l = new CDS_List();
             const RValue v = Dooming(l);
             l->Add(&v);
             l->Add(&one);
             l->ReadText(OneText<CDS_List>().c_str(), false);
         }},
        {"list clear through a nested list", [] { MarkedPair(DS_Lists(), kDsMarkList)->Clear(); }},
        {"list read from text through a nested list", [] {
             // Reading drops the old contents, the marked index among them, so the list is
             // destroyed from within its own ReadText, by way of the nested list.
             MarkedPair(DS_Lists(), kDsMarkList)->ReadText(OneText<CDS_List>().c_str(), false);
         }},
        {"list destroy", [] {
             DestroyTwice<CDS_List>(DS_Lists(), new CDS_List(), [](CDS_List* l, const RValue* v) { l->Add(v); });
         }},
        {"grid set", [] {
             auto* g = new CDS_Grid(2, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             DSGrid_SetCell(g, 0, 0, &five);
         }},
        {"grid set all", [] {
             auto* g = new CDS_Grid(2, 1);
             const RValue v = Dooming(g);
             // v is in the first cell with another one behind it, so a fill that released values
             // as it went would write its next cell into a deleted grid.
             DSGrid_SetCell(g, 0, 0, &v);
             g->SetAll(&five);
         }},
        {"grid set region", [] {
             auto* g = new CDS_Grid(2, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             g->RegionOp(DS_GRID_SET, 0, 0, 1, 0, &five);
         }},
        {"grid set disk", [] {
             auto* g = new CDS_Grid(2, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             g->DiskOp(DS_GRID_SET, 0, 0, 1, &five);
         }},
        {"grid set grid region", [] {
             auto* g = new CDS_Grid(2, 1);
             CDS_Grid source(2, 1);
             source.SetAll(&five);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             g->GridRegionOp(DS_GRID_SET, &source, 0, 0, 1, 0, 0, 0);
         }},
        {"grid copy", [] {
             auto* g = new CDS_Grid(2, 1);
             // Unlike the copy row of the first table, this source differs in width from the
             // target, so the copy also has to change the size before it lets go of the old cells.
             CDS_Grid source(3, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             g->Copy(&source);
         }},
        {"grid resize", [] {
             auto* g = new CDS_Grid(2, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 1, 0, &v);
             g->Resize(1, 1);
         }},
        {"grid read from text", [] {
             auto* g = new CDS_Grid(2, 1);
             CDS_Grid source(3, 1);
             const RValue v = Dooming(g);
             DSGrid_SetCell(g, 0, 0, &v);
             g->ReadText(TextOf(source.WriteText()).c_str(), false);
         }},
        {"grid destroy", [] {
             DestroyTwice<CDS_Grid>(DS_Grids(), new CDS_Grid(1, 1),
                                    [](CDS_Grid* g, const RValue* v) { DSGrid_SetCell(g, 0, 0, v); });
         }},
        {"priority change", [] {
             auto* p = new CDS_Priority();
             const RValue v = Dooming(p);
             // As the priority of k, v is what ChangePriority replaces; the write must be finished
             // by the time it is released.
             p->Add(&k, &v);
             p->ChangePriority(&k, &five);
         }},
        {"priority delete", [] {
             auto* p = new CDS_Priority();
             const RValue v = Dooming(p);
             p->Add(&k, &v);
             p->Add(&one, &one);
             p->DeleteValue(&k);
         }},
        {"priority clear", [] {
             auto* p = new CDS_Priority();
             const RValue v = Dooming(p);
             p->Add(&k, &v);
             p->Add(&one, &one);
             p->Clear();
         }},
        {"priority copy", [] {
             auto* p = new CDS_Priority();
             CDS_Priority source;
             source.Add(&one, &one);
             const RValue v = Dooming(p);
             p->Add(&k, &v);
             p->Copy(&source);
         }},
        {"priority read from text", [] {
             auto* p = new CDS_Priority();
             const RValue v = Dooming(p);
             p->Add(&k, &v);
             p->ReadText(OneText<CDS_Priority>().c_str(), false);
         }},
        {"priority destroy", [] {
             DestroyTwice<CDS_Priority>(DS_Priorities(), new CDS_Priority(), [](CDS_Priority* p, const RValue* v) { p->Add(&k, v); });
         }},
        {"stack push over a popped value", [] {
             auto* s = new CDS_Stack();
             const RValue v = Dooming(s);
             s->Push(&v);
             // The popped value stays in its slot, so the stack is deleted during the Push that
             // follows and not here.
             s->Pop();
             s->Push(&five);
         }},
        {"stack clear", [] {
             auto* s = new CDS_Stack();
             const RValue v = Dooming(s);
             s->Push(&v);
             s->Push(&one);
             s->Clear();
         }},
        {"stack copy", [] {
             auto* s = new CDS_Stack();
             CDS_Stack source;
             source.Push(&one);
             const RValue v = Dooming(s);
             s->Push(&v);
             s->Copy(&source);
         }},
        {"stack read from text", [] {
             auto* s = new CDS_Stack();
             const RValue v = Dooming(s);
             s->Push(&v);
             s->ReadText(OneText<CDS_Stack>().c_str(), false);
         }},
        {"stack destroy", [] {
             DestroyTwice<CDS_Stack>(DS_Stacks(), new CDS_Stack(), [](CDS_Stack* s, const RValue* v) { s->Push(v); });
         }},
        {"queue clear", [] {
             auto* q = new CDS_Queue();
             const RValue v = Dooming(q);
             q->Enqueue(&v);
             q->Enqueue(&one);
             q->Clear();
         }},
        {"queue copy", [] {
             auto* q = new CDS_Queue();
             CDS_Queue source;
             source.Enqueue(&one);
             const RValue v = Dooming(q);
             q->Enqueue(&v);
             q->Copy(&source);
         }},
        {"queue read from text", [] {
             auto* q = new CDS_Queue();
             const RValue v = Dooming(q);
             q->Enqueue(&v);
             q->ReadText(OneText<CDS_Queue>().c_str(), false);
         }},
        {"queue destroy", [] {
             DestroyTwice<CDS_Queue>(DS_Queues(), new CDS_Queue(), [](CDS_Queue* q, const RValue* v) { q->Enqueue(v); });
         }},
    };
    return rows;
}

class DsReleaseDestroys : public ::testing::TestWithParam<size_t> {
protected:
    // Some rows put structures into the shared tables. Freeing them after each row keeps what a
    // failed row left behind from reaching the next one.
    void TearDown() override { DS_FreeAll(); }
};

TEST_P(DsReleaseDestroys, AWriteTouchesNothingOfAStructureItsReleaseDestroyed) {
    g_releases = g_destroyed = 0;
    DestroyingRoutes()[GetParam()].run();
    // 0 would mean that the value was never released, so the row tested nothing and the structure
    // is still alive; 2 would mean that the callback ran again on a structure already gone.
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(g_releases, 1) << "the value is let go of once";
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, DsReleaseDestroys, ::testing::Range(size_t{0}, DestroyingRoutes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = DestroyingRoutes()[info.param].name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace dstest
