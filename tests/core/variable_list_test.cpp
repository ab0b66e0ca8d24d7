/*
 * Checks CVariableList, which keeps nodes under ids, names or value keys and picks a bucket from
 * the low six bits of the hash. The larger tests fill a reference list in a plain way, fill a
 * second one through a bulk, copied or deferred route, and compare the two bucket by bucket, so
 * the order of nodes counts as much as their presence. Runs of index names and templates may stay
 * pending: a walk through Bucket or a search for one of their names makes the nodes, while a
 * search for another name does not. Ownership is checked by string reference counts and by the
 * global node counters, which all lists share, so tests compare differences with an earlier
 * reading. Settings that outlive a test, such as g_Options, the variable names and the watched
 * list, are put back or cleared before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "runner/core/array.h"
#include "runner/core/console.h"
#include "runner/core/crc32.h"
#include "runner/core/value_convert.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/data_file/game_header.h"

namespace {

// The braces zero the whole value first, so the flags and any unused bytes are the same in each
// value made here.
RValue Real(double d) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

TEST(VariableList, MissingVariablesFollowTheNotFoundRule) {
    CVariableList list;
    // Starting from -1 shows that GetVar itself writes the 0 for an id that was never set.
    RValue r = Real(-1);
    EXPECT_TRUE(list.GetVar(5, ARRAY_INDEX_NONE, &r));
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.val, 0);

    // The option is global, so it is saved here and restored at the end. The checks in between are
    // EXPECTs, which carry on after a failure, so the restore is still reached.
    const bool saved = g_Options.missingIsNotSet;
    g_Options.missingIsNotSet = true;
    EXPECT_FALSE(list.GetVar(5, ARRAY_INDEX_NONE, &r));
    // With the option on, a missing id makes GetVar return false, yet it still overwrites r, here
    // with a marker value in place of the 0 from the first read.
    EXPECT_EQ(r.val, 12345678.9);
    RValue seven = Real(7);
    list.SetVar(5, ARRAY_INDEX_NONE, &seven);
    EXPECT_TRUE(list.GetVar(5, ARRAY_INDEX_NONE, &r));
    EXPECT_EQ(r.val, 7);
    g_Options.missingIsNotSet = saved;
}

TEST(VariableList, SettingAnIdTwiceKeepsOneNodeAndArraysWork) {
    CVariableList list;
    RValue one = Real(1), two = Real(2);
    // 70 & 63 is 6 and 134 & 63 is 6 as well, so both ids share bucket 6 and have to be told apart
    // by the full id.
    list.SetVar(70, ARRAY_INDEX_NONE, &one);
    list.SetVar(70 + 64, ARRAY_INDEX_NONE, &two);  // same bucket
    list.SetVar(70, ARRAY_INDEX_NONE, &two);
    // Three sets leave two nodes, because the second set of id 70 replaces the value in place.
    EXPECT_EQ(list.Count(), 2);
    RValue r{};
    ASSERT_TRUE(list.GetVar(70, ARRAY_INDEX_NONE, &r));
    EXPECT_EQ(r.val, 2);
    EXPECT_TRUE(list.HasId(134));
    // Id 6 belongs to the same bucket as 70 and 134 but was never set, so a match on the bucket
    // alone would wrongly find it.
    EXPECT_FALSE(list.HasId(6));

    list.SetVar(9, 3, &one);  // element 3 of a new array
    ASSERT_TRUE(list.GetVar(9, 3, &r));
    EXPECT_EQ(r.val, 1);
    // Setting element 3 makes the lower elements readable too, and an element never set reads as
    // 0.
    ASSERT_TRUE(list.GetVar(9, 1, &r));
    EXPECT_EQ(r.val, 0);
    RValue_Free(&r);
}

TEST(VariableList, NamesSharingABucketAreToldApartByText) {
    // Find two names whose CRC-32 agree in the low six bits.
    std::string first = "name0", second;
    // The loop ends at the first match. It starts at 1 so that "name0" cannot be picked as its own
    // partner, and with 64 buckets about one name in 64 fits.
    for (int i = 1; second.empty(); ++i) {
        std::string candidate = "name" + std::to_string(i);
        if ((CRC32_String(candidate.c_str()) & 63) == (CRC32_String(first.c_str()) & 63)) second = candidate;
    }
    CVariableList list;
    CVariableListNode* a = CVariableList::NewNamedNode(first.c_str());
    CVariableListNode* b = CVariableList::NewNamedNode(second.c_str());
    list.Link(a);
    list.Link(b);
    // a and b share the bucket, so looking it up through a's hash yields b, the head of the chain.
    // Finding a by name then has to step past b.
    EXPECT_EQ(list.Bucket(a->hash & 63), b) << "most recently linked first";
    EXPECT_EQ(list.FindByName(first.c_str()), a);
    EXPECT_EQ(list.FindByName(second.c_str()), b);
    EXPECT_EQ(list.FindByName("other"), nullptr);
    // Removing the head must leave the rest of the chain linked. The node is given back here, so b
    // must not be followed afterwards.
    list.RemoveNode(b);
    EXPECT_EQ(list.FindByName(second.c_str()), nullptr);
    EXPECT_EQ(list.FindByName(first.c_str()), a);
    EXPECT_EQ(list.Count(), 1);
}

// A list of few nodes holds them in one chain until it grows or is walked;
// its buckets then hold what linking into buckets from the start gives, in
// the same order, removals included.
TEST(VariableList, FewNodesWalkAsBucketsFromTheStartDo) {
    for (const int count : {3, 8, 9, 40}) {
        CVariableList few, buckets;
        (void)buckets.Bucket(0);  // the walk makes the buckets at once
        // Both lists go through the same steps: count names in, "n1" out, "last" in. That leaves
        // count nodes again, for example 3 - 1 + 1 = 3.
        for (CVariableList* list : {&few, &buckets}) {
            for (int i = 0; i < count; ++i) list->Link(CVariableList::NewNamedNode(("n" + std::to_string(i)).c_str()));
            list->RemoveNode(list->FindByName("n1"));
            list->Link(CVariableList::NewNamedNode("last"));
        }
        ASSERT_EQ(few.Count(), count);
        for (int i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(i);
            // The index 1 is the exception because "n1" was removed above. These searches come
            // before few is walked, so they run on whatever form it has at that size.
            EXPECT_EQ(few.FindByName(name.c_str()) != nullptr, i != 1) << name;
        }
        int walked = 0;
        for (int b = 0; b < CVariableList::kBuckets; ++b) {
            const CVariableListNode* f = few.Bucket(b);
            const CVariableListNode* r = buckets.Bucket(b);
            // The loop stops at the shorter chain, so both pointers must be null afterwards for
            // the lengths to agree. The total in walked then proves that no node was left out of
            // the buckets.
            for (; f && r; f = f->next, r = r->next, ++walked) {
                ASSERT_STREQ(RValue_GetStringText(&f->key), RValue_GetStringText(&r->key)) << count << ", bucket " << b;
            }
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(r, nullptr);
        }
        EXPECT_EQ(walked, count);
    }
}

// Named nodes linked in one go (as a new object takes its internal
// properties) leave the list that linking them one by one leaves: the same
// walk order and values, within the few and past them, and onto a list
// that already holds some; string values and names gain their references.
TEST(VariableList, NamesLinkedInOneGoSitWhereLinkingThemOneByOnePutsThem) {
    // The totals run from 0 + 1 = 1 to 7 + 6 = 13, so the bulk link is tried on an empty list,
    // within the few and across the step to buckets.
    for (const int held : {0, 3, 7}) {
        for (const int count : {1, 5, 6}) {
            std::vector<RefCountedString*> names;
            std::vector<CVariableList::Named> items;
            RValue text{};
            RValue_InitString(&text, "a value");
            for (int i = 0; i < count; ++i) {
                names.push_back(new RefCountedString(("internal" + std::to_string(i)).c_str()));
                // Item 2 carries the string, so just the runs of 5 and 6 items contain it. The run
                // of one item holds a plain number.
                const RValue value = i == 2 ? text : Real(i);
                items.push_back({names.back(), CRC32_String(names.back()->m_thing), value});
            }
            CVariableList one, bulk;
            for (CVariableList* list : {&one, &bulk}) {
                for (int i = 0; i < held; ++i) list->Link(CVariableList::NewNamedNode(("held" + std::to_string(i)).c_str()));
            }
            for (const CVariableList::Named& item : items) {
                // This overload takes the name record and its hash from the caller, so the node
                // shares the record and adds a reference to it.
                CVariableListNode* n = CVariableList::NewNamedNode(item.name, item.hash);
                RValue_Assign(&n->value, &item.value);
                one.Link(n);
            }
            // The count is taken after the single nodes have their references, so the difference
            // below belongs to LinkNewNamed alone: one more when item 2 exists, none when count is
            // 1.
            const int textRefs = text.pRefString->m_refCount;
            bulk.LinkNewNamed(items.data(), count);
            EXPECT_EQ(text.pRefString->m_refCount, textRefs + (count > 2 ? 1 : 0));
            ASSERT_EQ(bulk.Count(), one.Count());
            for (int b = 0; b < CVariableList::kBuckets; ++b) {
                const CVariableListNode* x = one.Bucket(b);
                const CVariableListNode* y = bulk.Bucket(b);
                for (; x && y; x = x->next, y = y->next) {
                    ASSERT_STREQ(RValue_GetStringText(&x->key), RValue_GetStringText(&y->key)) << held << ", " << count;
                    EXPECT_EQ(x->hash, y->hash);
                    EXPECT_EQ(x->value.kind, y->value.kind);
                    EXPECT_EQ(x->value.v64, y->value.v64);
                }
                EXPECT_EQ(x, nullptr);
                EXPECT_EQ(y, nullptr);
            }
            for (int i = 0; i < count; ++i) EXPECT_NE(bulk.FindByName(names[size_t(i)]->m_thing), nullptr);
            // Both lists must let go of their nodes first. Only then is the test's own reference
            // the last one, which the check for 1 below relies on.
            one.Reset();
            bulk.Reset();
            for (RefCountedString* name : names) {
                EXPECT_EQ(name->m_refCount, 1);
                name->Release();
            }
            RValue_Free(&text);
        }
    }
}

// The filter of plain names answers "maybe" for every plain name linked,
// whichever way it was linked, and passes over internal names: a list of
// internal nodes alone sends a colliding plain name away without a search.
TEST(VariableList, ThePlainNameFilterHoldsEveryPlainNameAndNoInternalOne) {
    // Two hundred names go well past the few nodes kept in one chain, so the filter is also
    // checked after the list has moved to buckets.
    std::vector<std::string> plain;
    for (int i = 0; i < 200; ++i) plain.push_back("p" + std::to_string(i));
    // Checks the filter together with the real search. A "maybe" for a name not held merely costs
    // a search, but a "no" for a name that is held would hide its node.
    const auto mayHoldAll = [&](const CVariableList& list, const std::vector<std::string>& names, const char* route) {
        for (const std::string& name : names) {
            EXPECT_TRUE(list.MayHoldPlainName(CRC32_String(name.c_str()))) << route << ": " << name;
            EXPECT_NE(list.FindByName(name.c_str()), nullptr) << route << ": " << name;
        }
    };
    // One by one, past the few (so into buckets) too.
    CVariableList linked;
    for (const std::string& name : plain) linked.Link(CVariableList::NewNamedNode(name.c_str()));
    mayHoldAll(linked, plain, "Link");
    // In one go, among internal names.
    std::vector<RefCountedString*> records;
    std::vector<CVariableList::Named> items;
    // Plain and internal names alternate, so the bulk route has to sort them one by one and cannot
    // judge the run by its first item.
    for (const char* name : {"[[Prototype]]", "q0", "[[Class]]", "q1"}) {
        records.push_back(new RefCountedString(name));
        items.push_back({records.back(), CRC32_String(name), Real(1)});
    }
    CVariableList bulk;
    bulk.LinkNewNamed(items.data(), int(items.size()));
    mayHoldAll(bulk, {"q0", "q1"}, "LinkNewNamed");
    // Index names, before and after they are made.
    CVariableList indexed;
    // Links "0" to "39". The filter has to know the last of them at once, since no node exists yet
    // that could tell of it.
    indexed.LinkIndexNames(40, 0);
    EXPECT_TRUE(indexed.MayHoldPlainName(CRC32_String("39")));
    mayHoldAll(indexed, {"0", "17", "39"}, "LinkIndexNames");
    // A copy.
    CVariableList copy;
    // The copy needs a filter of its own that covers the nodes it took over, otherwise its plain
    // names would be turned away.
    copy.CopyFrom(bulk);
    mayHoldAll(copy, {"q0", "q1"}, "CopyFrom");

    // Internal nodes alone: a plain name sharing one of their bits is sent
    // away, though the filter of all names says "maybe".
    CVariableList internal;
    const char* internalNames[] = {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[GetOwnProperty]]"};
    for (const char* name : internalNames) internal.Link(CVariableList::NewNamedNode(name));
    std::string colliding;
    // Looks for a plain name that is not in the list but that the filter of all names cannot rule
    // out. The loop ends as soon as one gets a "maybe".
    for (int i = 0; colliding.empty(); ++i) {
        const std::string name = "n" + std::to_string(i);
        if (internal.MayHoldName(CRC32_String(name.c_str()))) colliding = name;
    }
    // No plain name was linked, so the plain filter has nothing to match and can say no where the
    // wider filter could not.
    EXPECT_FALSE(internal.MayHoldPlainName(CRC32_String(colliding.c_str()))) << colliding;
    // The internal names must still be found, so a search for one of them may not be refused on
    // the word of the plain filter.
    for (const char* name : internalNames) EXPECT_NE(internal.FindByName(name), nullptr) << name;

    // The nodes hold references to the name records, so the lists are emptied before the test
    // gives up its own.
    for (CVariableList* list : {&linked, &bulk, &indexed, &copy, &internal}) list->Reset();
    for (RefCountedString* record : records) record->Release();
}

// Index names linked in one run sit exactly where linking them one by one
// puts them, share their texts between lists, and go back when freed.
TEST(VariableList, IndexNamesLinkAsSingleNamedNodesDo) {
    constexpr int kCount = 300;
    CVariableList single;
    for (int i = 0; i < kCount; ++i) {
        // Builds by hand what LinkIndexNames(kCount, 7) stands for: the decimal text as name, an
        // undefined value and 7 as the value's flags.
        CVariableListNode* n = CVariableList::NewNamedNode(std::to_string(i).c_str());
        n->value.kind = VALUE_UNDEFINED;
        n->value.flags = 7;
        single.Link(n);
    }
    CVariableList run, other;
    run.LinkIndexNames(kCount, 7);
    // Five names more than run, so "299" is in both lists while "300" is in this one alone. The
    // reference counts below depend on that.
    other.LinkIndexNames(kCount + 5, 7);
    // A run of zero names must change nothing, so the count stays at 300.
    run.LinkIndexNames(0, 7);
    ASSERT_EQ(run.Count(), kCount);
    for (int b = 0; b < CVariableList::kBuckets; ++b) {
        const CVariableListNode* s = single.Bucket(b);
        const CVariableListNode* r = run.Bucket(b);
        for (; s && r; s = s->next, r = r->next) {
            ASSERT_STREQ(RValue_GetStringText(&r->key), RValue_GetStringText(&s->key)) << "bucket " << b;
            EXPECT_EQ(r->hash, s->hash);
            EXPECT_EQ(r->value.kind, uint32_t(VALUE_UNDEFINED));
            EXPECT_EQ(r->value.flags, 7u);
        }
        // Both pointers must have run out together; one left over means that the chains differ in
        // length.
        EXPECT_TRUE(!s && !r) << "bucket " << b << " differs in length";
    }
    CVariableListNode* last = run.FindByName("299");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->key.pRefString, other.FindByName("299")->key.pRefString) << "one shared text";
    EXPECT_EQ(other.FindByName("300")->key.pRefString->m_refCount, 2) << "the table's and the node's";
    EXPECT_EQ(run.FindByName("300"), nullptr);
    // "01" has the numeric value of an index that is held, but names are matched by their text.
    EXPECT_EQ(run.FindByName("01"), nullptr);

    // The text pointer is taken before RemoveNode gives the node back. The text itself lives on
    // through the table.
    const RefCountedString* shared = last->key.pRefString;
    run.RemoveNode(last);
    // Before the removal there were three holders: the table, run's node and other's node. Now
    // there are two.
    EXPECT_EQ(shared->m_refCount, 2) << "freeing a node drops only its reference";
    // Both counters are read after the removal, so the node of "299" is already among the free
    // ones. The sums below build on that.
    const int allocated = VariableList_AllocatedNodeCount();
    const int freeBefore = VariableList_FreeNodeCount();
    run.Reset();
    // Run held 299 nodes after the removal, and its reset returns them all.
    EXPECT_EQ(VariableList_FreeNodeCount(), freeBefore + kCount - 1);
    run.LinkIndexNames(kCount, 7);
    EXPECT_EQ(VariableList_FreeNodeCount(), freeBefore + kCount - 1) << "no node before one is looked for";
    // Looking for one index name makes the whole run of 300 nodes. The 299 just freed and the one
    // removed earlier cover it, which leaves freeBefore + 299 - 300 = freeBefore - 1 and needs no
    // new allocation.
    ASSERT_NE(run.FindByName("7"), nullptr);
    EXPECT_EQ(VariableList_AllocatedNodeCount(), allocated) << "freed nodes serve the next run";
    EXPECT_EQ(VariableList_FreeNodeCount(), freeBefore - 1);
    // The holders are the table, other's node and the node just made for run.
    EXPECT_EQ(shared->m_refCount, 3);
}

// Makes an unlinked node with the value that LinkIndexNames(n, 7) gives its names. The caller
// hands it to a list through Link, and that list's reset frees it.
CVariableListNode* Named(const char* name) {
    CVariableListNode* n = CVariableList::NewNamedNode(name);
    n->value.kind = VALUE_UNDEFINED;
    n->value.flags = 7;
    return n;
}

// The names in walking order, bucket by bucket.
std::vector<std::string> Walk(const CVariableList& list) {
    // Bucket makes pending nodes, so calling this on a list ends its pending state. Checks that
    // need the names unmade have to come first.
    std::vector<std::string> names;
    for (int b = 0; b < CVariableList::kBuckets; ++b) {
        for (const CVariableListNode* n = list.Bucket(b); n; n = n->next) names.push_back(RValue_GetStringText(&n->key));
    }
    return names;
}

// Index names are made when first needed, yet end where linking them at
// once puts them, between the nodes linked before and after, whatever made
// them; until then only the count knows of them.
TEST(VariableList, IndexNamesMadeLaterSitWhereLinkingThemAtOncePutsThem) {
    // With three names linked before and three after, each list ends up with 206 nodes, and the
    // run has neighbours on both sides in time.
    constexpr int kCount = 200;
    const char* const before[] = {"[[Class]]", "a", "b"};
    const char* const after[] = {"length", "c", "zz"};
    CVariableList reference;
    for (const char* name : before) reference.Link(Named(name));
    for (int i = 0; i < kCount; ++i) reference.Link(Named(std::to_string(i).c_str()));
    for (const char* name : after) reference.Link(Named(name));
    const std::vector<std::string> expected = Walk(reference);

    // One way to make the pending nodes. The names in gone are those that make removes, so that
    // the expected walk can leave them out; the lambdas capture nothing, which lets them convert
    // to the function pointer.
    struct Case {
        const char* what;
        void (*make)(CVariableList&);
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        {"a walk", [](CVariableList& l) { (void)l.Bucket(0); }, {}},
        {"an index name", [](CVariableList& l) { EXPECT_NE(l.FindByName("199"), nullptr); }, {}},
        {"an index key",
         [](CVariableList& l) {
             // The same search by a string value instead of plain text; it too has to recognise
             // "5" as one of the pending index names.
             RValue key{};
             RValue_InitString(&key, "5");
             EXPECT_NE(l.FindByKey(&key), nullptr);
             RValue_Free(&key);
         },
         {}},
        {"removing an older node", [](CVariableList& l) { l.RemoveNode(l.FindByName("a")); }, {"a"}},
        {"removing a newer node", [](CVariableList& l) { l.RemoveNode(l.FindByName("zz")); }, {"zz"}},
    };
    for (const Case& c : cases) {
        CVariableList list;
        for (const char* name : before) list.Link(Named(name));
        list.LinkIndexNames(kCount, 7);
        for (const char* name : after) list.Link(Named(name));
        // Read after the six named nodes are linked, so that anything taken from here on would be
        // due to the pending run.
        const int freeBefore = VariableList_FreeNodeCount();
        const int allocatedBefore = VariableList_AllocatedNodeCount();
        // The pending names count as held: 6 + 200 = 206.
        EXPECT_EQ(list.Count(), 6 + kCount) << c.what;
        EXPECT_NE(list.FindByName("length"), nullptr) << c.what;
        EXPECT_EQ(list.FindByName("nothing"), nullptr) << c.what;
        // MadeBucket shows just the nodes that exist, so no name may begin with a digit yet. The
        // cast is needed because isdigit is undefined for a negative char.
        for (int b = 0; b < CVariableList::kBuckets; ++b) {
            for (const CVariableListNode* n = list.MadeBucket(b); n; n = n->next) {
                EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(*RValue_GetStringText(&n->key)))) << c.what;
            }
        }
        // Free minus allocated falls by one for each node put to use, wherever it comes from. One
        // taken from 10 free of 50 gives 9 - 50 = -41 instead of -40, and one newly allocated and
        // used gives 10 - 51 = -41.
        EXPECT_EQ(VariableList_FreeNodeCount() - VariableList_AllocatedNodeCount(), freeBefore - allocatedBefore)
            << c.what << ": other names and the collector's walk make none";
        c.make(list);
        std::vector<std::string> want;
        // Removing a node must not disturb the order of the others, so the wanted walk is the
        // reference walk with the removed names left out.
        for (const std::string& name : expected) {
            if (std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) want.push_back(name);
        }
        EXPECT_EQ(Walk(list), want) << c.what;
        EXPECT_EQ(list.Count(), int(want.size())) << c.what;
        list.Reset();
    }
    reference.Reset();
}

// A list dropped, copied or linked again before its index names are made.
TEST(VariableList, PendingIndexNamesSurviveResetCopyAndASecondRun) {
    const int freeBefore = VariableList_FreeNodeCount();
    const int allocatedBefore = VariableList_AllocatedNodeCount();
    {
        // The inner block lets the list be destroyed before the counters are compared: the first
        // run goes by Reset, the second one with the list itself.
        CVariableList dropped;
        dropped.LinkIndexNames(1000, 7);
        EXPECT_EQ(dropped.Count(), 1000);
        dropped.Reset();
        EXPECT_EQ(dropped.Count(), 0);
        // Reset has to forget the pending run as well, or this search would make its nodes again.
        EXPECT_EQ(dropped.FindByName("3"), nullptr);
        dropped.LinkIndexNames(1000, 7);
    }
    EXPECT_EQ(VariableList_FreeNodeCount() - VariableList_AllocatedNodeCount(), freeBefore - allocatedBefore)
        << "a list reset or destroyed with pending names takes no node";

    CVariableList source, copy;
    source.LinkIndexNames(50, 7);
    // The source still has its run pending when it is copied, and the copy has to answer for the
    // names up to the last one, "49".
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Count(), 50);
    ASSERT_NE(copy.FindByName("49"), nullptr);

    // The names "0" and "1" are linked twice and are not merged, so the count is 3 + 1 + 2 = 6.
    CVariableList twice;
    twice.LinkIndexNames(3, 7);
    twice.Link(Named("x"));
    twice.LinkIndexNames(2, 1);
    EXPECT_EQ(twice.Count(), 6);
    // "2" exists in the first run alone and keeps its flags of 7, while "1" exists in both and the
    // newer node, with flags 1, hides the older.
    EXPECT_EQ(twice.FindByName("2")->value.flags, 7u);
    EXPECT_EQ(twice.FindByName("1")->value.flags, 1u) << "the later run is found first";
    source.Reset();
    copy.Reset();
    twice.Reset();
}

TEST(VariableList, KeyedLookupComparesNumbersWithinTheEpsilon) {
    CVariableList list;
    RValue key = Real(3);
    list.Link(CVariableList::NewKeyedNode(&key));
    // An offset of 1e-12 still counts as equal to 3 and 1e-6 no longer does, so the epsilon lies
    // between the two.
    RValue near = Real(3 + 1e-12);
    RValue far = Real(3.001);
    RValue text{};
    RValue_InitString(&text, "3");
    EXPECT_NE(list.FindByKey(&key), nullptr);
    // A near match can be found only if both keys lead to the same bucket. The hash of the integer
    // part ensures that here, and it also means that the two keys just over the epsilon are turned
    // down by the comparison and not by their hash.
    ASSERT_EQ(RValue_Hash(&near), RValue_Hash(&key)) << "reals hash by their integer part";
    EXPECT_NE(list.FindByKey(&near), nullptr);
    RValue closeButOver = Real(3 + 1e-6);
    EXPECT_EQ(list.FindByKey(&closeButOver), nullptr);
    EXPECT_EQ(list.FindByKey(&far), nullptr);
    // The string "3" and the number 3 are different keys; a lookup does not convert between them.
    EXPECT_EQ(list.FindByKey(&text), nullptr);
    RValue_Free(&text);
}

TEST(VariableList, ResetRecyclesNodesAndCopiesAreIndependent) {
    CVariableList list;
    RValue s{};
    RValue_InitString(&s, "text");
    for (int id = 0; id < 10; ++id) list.SetVar(id, ARRAY_INDEX_NONE, &s);
    // One reference is held by s and ten by the nodes. The copy below adds ten more, which makes
    // 21.
    EXPECT_EQ(s.pRefString->m_refCount, 11);

    CVariableList copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.Count(), 10);
    EXPECT_EQ(s.pRefString->m_refCount, 21);
    RValue five{};
    five.val = 5;
    // Changes the copy alone. If the two lists shared nodes, the read from the source below would
    // show 5.
    copy.SetVar(3, ARRAY_INDEX_NONE, &five);
    RValue r{};
    ASSERT_TRUE(list.GetVar(3, ARRAY_INDEX_NONE, &r));
    EXPECT_STREQ(RValue_GetStringText(&r), "text") << "the source keeps its value";
    // The read gave r a reference of its own. Without this call the count after the two resets
    // would be 2 and not 1.
    RValue_Free(&r);

    list.Reset();
    copy.Reset();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(s.pRefString->m_refCount, 1) << "freed nodes release their values";
    // Each list returned ten nodes, so at least twenty are free and the next twenty sets must not
    // raise the total.
    const int allocated = VariableList_AllocatedNodeCount();
    for (int id = 0; id < 20; ++id) list.SetVar(id, ARRAY_INDEX_NONE, &s);
    EXPECT_EQ(VariableList_AllocatedNodeCount(), allocated) << "twenty freed nodes serve twenty new ones";
    RValue_Free(&s);
}

}  // namespace

namespace {

TEST(VariableList, GetVarClearsTheMissingInstanceFlag) {
    CVariableList list;
    RValue r = Real(0);
    // The flag is global and is raised by hand here, and again further down, to show that GetVar
    // clears it both when the id is missing and when it is found.
    VariableTargetNotFound = 1;
    list.GetVar(5, ARRAY_INDEX_NONE, &r);
    EXPECT_EQ(VariableTargetNotFound, 0);
    RValue seven = Real(7);
    list.SetVar(5, ARRAY_INDEX_NONE, &seven);
    VariableTargetNotFound = 1;
    list.GetVar(5, ARRAY_INDEX_NONE, &r);
    EXPECT_EQ(VariableTargetNotFound, 0);
}

}  // namespace

namespace {

// Variable ids belong to one running game, so a saved list has to be matched by name when it is
// loaded. The test renumbers the names between saving and loading.
TEST(VariableList, SavedListsLoadBackAndNamesTheGameLacksAreSkipped) {
    Variable_ResetNames();
    const int32_t hp = Variable_AddName("hp");
    const int32_t gone = Variable_AddName("gone_later");
    const int32_t label = Variable_AddName("label");
    CVariableList list;
    RValue v = Real(42);
    list.SetVar(hp, ARRAY_INDEX_NONE, &v);
    // The same value is changed and stored again for each variable, so SetVar must keep its own
    // copy; hp has to stay 42.
    RValue_SetReal(&v, 9);
    list.SetVar(gone, ARRAY_INDEX_NONE, &v);
    RValue_SetString(&v, "words");
    list.SetVar(label, ARRAY_INDEX_NONE, &v);
    RValue_Free(&v);
    valuetest::ByteStream saved;
    list.Serialise(&saved);

    // The loading game knows hp and label but not gone_later.
    Variable_ResetNames();
    // The names are added in another order, so hp and label trade places. A load that trusted the
    // saved ids would mix up their values.
    Variable_AddName("label");
    Variable_AddName("hp");
    const std::string log = ::testing::TempDir() + "variable_list_load.txt";
    // Clears away the log of an earlier run, whose warning could otherwise satisfy the search
    // below.
    std::remove(log.c_str());
    Console_SetDebugOutputFile(log.c_str());
    CVariableList loaded;
    RValue stale = Real(1);
    // An id that is neither of the two known names. Deserialise has to drop what the list held
    // before, so this node must be gone afterwards.
    loaded.SetVar(Variable_FindName("hp") + 50, ARRAY_INDEX_NONE, &stale);
    loaded.Deserialise(&saved);
    // Ends the redirection so that later output stays out of the file, which is read below.
    Console_SetDebugOutputFile(nullptr);
    // The value of the unknown name must still be read past, or the entries after it would be read
    // from the wrong place.
    EXPECT_EQ(saved.pos, saved.bytes.size());
    EXPECT_EQ(loaded.Count(), 2) << "the stale node went, the unknown name was skipped";
    RValue r = Real(0);
    ASSERT_TRUE(loaded.GetVar(Variable_FindName("hp"), ARRAY_INDEX_NONE, &r));
    EXPECT_EQ(r.val, 42);
    ASSERT_TRUE(loaded.GetVar(Variable_FindName("label"), ARRAY_INDEX_NONE, &r));
    EXPECT_STREQ(RValue_GetStringText(&r), "words");
    RValue_Free(&r);
    std::string text;
    // If the log cannot be opened, text stays empty and the check for the warning fails, so a
    // missing file is not passed over.
    if (FILE* f = std::fopen(log.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    EXPECT_NE(text.find("WARNING: Load game failed to find variable \"gone_later\""), std::string::npos) << text;

    // A stream cut short ends the read with what was read.
    valuetest::ByteStream cut;
    // Reading moved only the position, so the bytes are still there to cut from. Deserialise has
    // to stop at the early end and leave a list that can still be used.
    cut.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + 12);
    CVariableList partial;
    partial.Deserialise(&cut);
    EXPECT_LE(partial.Count(), 1);
    // The names are global, so the table is emptied for the tests that follow.
    Variable_ResetNames();
}

}  // namespace

namespace {

// A list given a template run and one given the same items by
// LinkNewNamed, then the same plain nodes, answer every reader alike: each
// reader that needs the run's nodes makes them behind the nodes linked
// since, a search for another name makes none, the collector's walk sees
// the run's values, and the names' and values' references all come back.
TEST(VariableList, ATemplateRunReadsAsTheNodesItStandsFor) {
    std::vector<RefCountedString*> names;
    std::vector<CVariableList::Named> items;
    RValue text{};
    RValue_InitString(&text, "held text");
    for (const char* name : {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "plain", "[[Delete]]", "[[Last]]"}) {
        names.push_back(new RefCountedString(name));
        // The size is read before the item is added, so the values are 0.5, the string for
        // "[[Class]]", then 2.5 up to 5.5. A plain copy of text takes no reference, which is why
        // its count can be 1 at the end while items still exists.
        const RValue value = items.size() == 1 ? text : Real(double(items.size()) + 0.5);
        items.push_back({names.back(), CRC32_String(name), value});
        // Now the item is included, so the flags number the items from 1 to 6 and a found node can
        // be traced to its item.
        items.back().value.flags = uint32_t(items.size());
    }
    const int count = int(items.size());
    // A node set under an id has no key text, so it is shown by number; id 77 gives "#77".
    const auto keyText = [](const CVariableListNode* n) {
        const char* t = RValue_GetStringText(&n->key);
        return t ? std::string(t) : "#" + std::to_string(n->key.v32);
    };
    // Puts key, value and flags into one string, such as "[[Prototype]]=0.500000/1", so that two
    // lists can be compared as lists of text.
    const auto describe = [&](const CVariableListNode* n) {
        const std::string value = RValue_Kind(&n->value) == VALUE_STRING ? RValue_GetStringText(&n->value)
                                                                         : std::to_string(n->value.val);
        return keyText(n) + "=" + value + "/" + std::to_string(n->value.flags);
    };
    // Goes through Bucket and so makes pending nodes. In the checks below it comes after the ones
    // that look at the list's state as it is.
    const auto walk = [&](const CVariableList& list) {
        std::vector<std::string> seen;
        for (int b = 0; b < CVariableList::kBuckets; ++b) {
            for (const CVariableListNode* n = list.Bucket(b); n; n = n->next) seen.push_back(describe(n));
        }
        return seen;
    };
    // Shows what the collector's walk sees without making any nodes. The result is sorted because
    // the walk may meet a pending run's entries in another order than linked nodes.
    const auto made = [&](const CVariableList& list) {
        std::vector<std::string> seen;
        list.ForEachMadeNode([&](const CVariableListNode* n) { seen.push_back(describe(n)); });
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const auto save = [](const CVariableList& list) {
        valuetest::ByteStream out;
        list.Serialise(&out);
        return out.bytes;
    };
    // What each route reads, as text: equal for the two lists.
    using Route = std::string (*)(CVariableList&, const std::vector<CVariableList::Named>&);
    // Each route reads or changes a list in one way and returns what it saw. It runs on both
    // lists, so even a change such as an extra link must leave them equal.
    const struct {
        const char* name;
        Route read;
    } routes[] = {
        {"find each name",
         [](CVariableList& l, const std::vector<CVariableList::Named>& in) {
             std::string r;
             for (const auto& item : in) {
                 const CVariableListNode* n = l.FindByName(item.name->m_thing);
                 r += n ? std::to_string(n->value.flags) + "," : "none,";
             }
             return r;
         }},
        {"find by hash",
         [](CVariableList& l, const std::vector<CVariableList::Named>& in) {
             const CVariableListNode* n = l.FindByName(in[4].name->m_thing, in[4].hash);
             return std::string(n ? "found" : "none");
         }},
        {"find by key",
         [](CVariableList& l, const std::vector<CVariableList::Named>& in) {
             RValue key{};
             RValue_InitString(&key, in[2].name->m_thing);
             const CVariableListNode* n = l.FindByKey(&key);
             RValue_Free(&key);
             return std::string(n ? std::to_string(n->value.flags) : "none");
         }},
        {"find another name", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             // Gives "none6" when nothing else was linked and "found8" when the two held nodes
             // were.
             const CVariableListNode* n = l.FindByName("held1");
             return std::string(n ? "found" : "none") + std::to_string(l.Count());
         }},
        {"walk made buckets", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             int n = 0;
             for (int b = 0; b < CVariableList::kBuckets; ++b) {
                 for (const CVariableListNode* x = l.MadeBucket(b); x; x = x->next) ++n;
             }
             return std::to_string(n);
         }},
        {"link past the few", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             for (int i = 0; i < 4; ++i) l.Link(CVariableList::NewNamedNode(("grown" + std::to_string(i)).c_str()));
             return std::to_string(l.Count());
         }},
        {"link many in one go", [](CVariableList& l, const std::vector<CVariableList::Named>& in) {
             // The list takes its own reference to the new name, so the one from creating it is
             // released at once.
             RefCountedString* extra = new RefCountedString("extra");
             const CVariableList::Named more[] = {{extra, CRC32_String("extra"), in[0].value}};
             l.LinkNewNamed(more, 1);
             extra->Release();
             return std::to_string(l.Count());
         }},
        {"link index names", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             l.LinkIndexNames(20, 3);
             return std::to_string(l.Count());
         }},
        {"set an id", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             RValue v = Real(4);
             l.SetVar(77, ARRAY_INDEX_NONE, &v);
             return std::to_string(l.Count());
         }},
        {"remove a later node", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             // With held at 0 there is no such node, and the route only reads the count.
             if (CVariableListNode* n = l.FindByName("held0")) l.RemoveNode(n);
             return std::to_string(l.Count());
         }},
        {"copy", [](CVariableList& l, const std::vector<CVariableList::Named>&) {
             // The hashes in walking order show both the content and the order of the copy, which
             // is emptied before it goes out of use.
             CVariableList copy;
             copy.CopyFrom(l);
             std::string r;
             for (int b = 0; b < CVariableList::kBuckets; ++b) {
                 for (const CVariableListNode* n = copy.Bucket(b); n; n = n->next) r += std::to_string(n->hash) + ",";
             }
             copy.Reset();
             return r;
         }},
        {"nothing", [](CVariableList& l, const std::vector<CVariableList::Named>&) { return std::to_string(l.Count()); }},
    };
    for (const int held : {0, 2}) {
        for (const auto& route : routes) {
            // A new template for each route, so that one route's making of nodes cannot affect the
            // next.
            CVariableList::Template* run = CVariableList::NewTemplate(items.data(), count);
            std::vector<int> refs;
            // Taken after the template is made, so its own references are included. The counts
            // must return to these values once both lists are reset and before the template is
            // released.
            for (RefCountedString* name : names) refs.push_back(name->m_refCount);
            const int textRefs = text.pRefString->m_refCount;
            CVariableList eager, lazy;
            eager.LinkNewNamed(items.data(), count);
            lazy.LinkTemplate(run);
            // These nodes are linked after the run, so once the run's nodes are made they have to
            // go behind them.
            for (CVariableList* list : {&eager, &lazy}) {
                for (int i = 0; i < held; ++i) list->Link(CVariableList::NewNamedNode(("held" + std::to_string(i)).c_str()));
            }
            const std::string at = std::string(route.name) + ", held " + std::to_string(held);
            EXPECT_EQ(lazy.Count(), eager.Count()) << at;
            // Compared before the route runs, while the lazy list may still hold nothing but the
            // run, and again afterwards.
            EXPECT_EQ(made(lazy), made(eager)) << at << ": the collector's walk";
            EXPECT_EQ(route.read(lazy, items), route.read(eager, items)) << at;
            EXPECT_EQ(made(lazy), made(eager)) << at << ": the collector's walk after";
            EXPECT_EQ(save(lazy), save(eager)) << at << ": saved";
            EXPECT_EQ(walk(lazy), walk(eager)) << at;
            for (int i = 0; i < count; ++i) {
                const CVariableListNode* n = lazy.FindByName(names[size_t(i)]->m_thing);
                ASSERT_NE(n, nullptr) << at << ": " << names[size_t(i)]->m_thing;
                // Comparing pointers and not text proves that the node uses the caller's name
                // record and no copy of it.
                EXPECT_EQ(n->key.pRefString, names[size_t(i)]) << at << ": the shared record";
            }
            eager.Reset();
            lazy.Reset();
            EXPECT_EQ(lazy.Count(), 0) << at;
            EXPECT_EQ(text.pRefString->m_refCount, textRefs) << at;
            for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i]->m_refCount, refs[i]) << at << ": " << names[i]->m_thing;
            CVariableList::ReleaseTemplate(run);
        }
    }
    // A run never read goes with its list: every reference comes back, the
    // maker's last.
    CVariableList::Template* run = CVariableList::NewTemplate(items.data(), count);
    {
        // Two lists hold the same run, so it has three holders together with the maker.
        CVariableList a, b;
        a.LinkTemplate(run);
        b.LinkTemplate(run);
        EXPECT_EQ(a.FindByName("held0"), nullptr);
        EXPECT_EQ(a.Count(), count);
        a.Reset();
        CVariableList::ReleaseTemplate(run);
        // The references are the test's own and the one the run holds, which b keeps alive after a
        // and the maker have let go.
        EXPECT_EQ(names[0]->m_refCount, 2) << "b still holds the run";
        // This search makes b's nodes. Each takes a reference to its name while the run gives its
        // own up, so the count stays at 2.
        ASSERT_NE(b.FindByName("[[Class]]"), nullptr);
        EXPECT_EQ(names[0]->m_refCount, 2) << "b's own node, the run gone";
    }
    // Onto a list that holds a node already: the nodes are made at once,
    // behind it.
    {
        CVariableList eager, lazy;
        CVariableList::Template* again = CVariableList::NewTemplate(items.data(), count);
        for (CVariableList* list : {&eager, &lazy}) list->Link(CVariableList::NewNamedNode("first"));
        eager.LinkNewNamed(items.data(), count);
        lazy.LinkTemplate(again);
        // The maker can let go right away, because the lazy list already has nodes of its own and
        // does not depend on the template.
        CVariableList::ReleaseTemplate(again);
        EXPECT_EQ(lazy.Count(), eager.Count());
        EXPECT_EQ(made(lazy), made(eager));
        EXPECT_EQ(walk(lazy), walk(eager));
        // The test's own reference plus one from a node in each list. A run still held would make
        // it 4.
        EXPECT_EQ(names[0]->m_refCount, 3) << "a node in each list";
    }
    // The lists of the last block are destroyed by now, so nothing but the test holds the string
    // and the names.
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    for (RefCountedString* name : names) {
        EXPECT_EQ(name->m_refCount, 1) << name->m_thing;
        name->Release();
    }
    RValue_Free(&text);
}

// A list that holds a run and nothing else lets the run go at its reset, the
// last holder's reset freeing it; a run with a node of the list's own, or
// the watched list, takes the whole reset (the node freed, the removal
// counted). Each list is empty and usable after.
TEST(VariableList, AResetLetsARunGoWhetherOrNotTheListHoldsMore) {
    RefCountedString* name = new RefCountedString("[[Class]]");
    RValue text{};
    RValue_InitString(&text, "run text");
    const CVariableList::Named items[] = {{name, CRC32_String("[[Class]]"), text}};
    const struct {
        const char* what;
        int holders;  // lists that link the run (the maker lets its hold go first)
        bool ownNode;
        bool watched;
    } cases[] = {
        {"the last holder", 1, false, false},
        {"one of two holders", 2, false, false},
        {"a node of its own", 1, true, false},
        {"the watched list", 1, false, true},
    };
    for (const auto& c : cases) {
        CVariableList::Template* run = CVariableList::NewTemplate(items, 1);
        std::vector<CVariableList> lists(size_t(c.holders));
        for (CVariableList& l : lists) l.LinkTemplate(run);
        // With the maker's hold gone, the lists alone keep the run alive, so the reset below can
        // really be the last release.
        CVariableList::ReleaseTemplate(run);
        CVariableList& first = lists[0];
        if (c.ownNode) first.Link(CVariableList::NewNamedNode("own"));
        // Watch is static and takes one list, so the setting lasts beyond this list unless it is
        // cleared.
        if (c.watched) CVariableList::Watch(&first);
        // WatchedRemovals is a running total, so the check compares it with this reading.
        const uint64_t watchedFrom = CVariableList::WatchedRemovals();
        first.Reset();
        EXPECT_EQ(CVariableList::WatchedRemovals() - watchedFrom, c.watched ? 1u : 0u) << c.what;
        // The list lives in a vector that ends with this round, so the watch is taken off while
        // the list still exists.
        if (c.watched) CVariableList::Watch(nullptr);
        EXPECT_EQ(first.Count(), 0) << c.what;
        EXPECT_EQ(first.FindByName("[[Class]]"), nullptr) << c.what;
        EXPECT_EQ(first.FindByName("own"), nullptr) << c.what;
        // Still held by the other list, else gone with every reference.
        EXPECT_EQ(name->m_refCount, c.holders > 1 ? 2 : 1) << c.what;
        EXPECT_EQ(text.pRefString->m_refCount, c.holders > 1 ? 2 : 1) << c.what;
        if (c.holders > 1) {
            // The second list must still be able to make nodes from the run, with the value whole,
            // after the first has dropped it.
            const CVariableListNode* n = lists[1].FindByName("[[Class]]");
            ASSERT_NE(n, nullptr) << c.what;
            EXPECT_STREQ(RValue_GetStringText(&n->value), "run text") << c.what;
        }
        first.Link(CVariableList::NewNamedNode("again"));
        EXPECT_EQ(first.Count(), 1) << c.what;
        std::vector<std::string> nodes;
        // The collector's walk must show the new node alone; an entry of the dropped run here
        // would mean that the reset left it attached.
        first.ForEachMadeNode([&](const CVariableListNode* n) { nodes.push_back(RValue_GetStringText(&n->key)); });
        EXPECT_EQ(nodes, std::vector<std::string>{"again"}) << c.what;
        for (CVariableList& l : lists) l.Reset();
        EXPECT_EQ(name->m_refCount, 1) << c.what;
    }
    RValue_Free(&text);
    name->Release();
}

}  // namespace
