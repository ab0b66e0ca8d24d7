// An object's own and family lists: the order adds and removes leave, removals
// of instances a list does not hold, and removals while a walk runs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "object/instance_fixture.h"

namespace {

using insttest::World;

// Objects: grand (0), parent (1, child of grand), child (2, child of parent),
// loner (3, no parent). Instances named by letters, kept off every list
// until the steps add them.
struct Family {
    Family() {
        grand = w.AddObject(0);
        parent = w.AddObject(1, 0, 0x12, 0);
        child = w.AddObject(2, 0, 0x12, 1);
        loner = w.AddObject(3);
        for (char name : std::string("abcdef")) {
            CInstance* i = new CInstance(0, 0, 100001 + int(name - 'a'), 0, false);
            named.push_back(i);
            w.loose.push_back(i);
        }
    }
    CInstance* Named(char name) const { return named[size_t(name - 'a')]; }
    char NameOf(const CInstance* i) const {
        for (size_t k = 0; k < named.size(); ++k)
            if (named[k] == i) return char('a' + k);
        return '?';
    }
    std::string Letters(const SLinkedList<CInstance*>& list) const {
        std::string s;
        for (auto* n = list.First(); n; n = n->next) s += NameOf(n->item);
        // The links back must agree with the links forward.
        std::string back;
        for (auto* n = list.Last(); n; n = n->prev) back.insert(back.begin(), NameOf(n->item));
        EXPECT_EQ(back, s);
        EXPECT_EQ(list.Count(), int(s.size()));
        return s;
    }
    World w;
    CObject* grand;
    CObject* parent;
    CObject* child;
    CObject* loner;
    std::vector<CInstance*> named;
};

TEST(ObjectLists, InterleavedAddsAndRemovesKeepTheOrderOfEveryList) {
    Family f;
    struct Step {
        char op;  // '+' AddInstance, '-' RemoveInstance
        int object;
        char instance;
        const char* grandOwn;
        const char* parentOwn;
        const char* childOwn;
        const char* grandFamily;
        const char* parentFamily;
        const char* childFamily;
    };
    // Worked by hand: an add appends to the own list and to the family list
    // of the object and each ancestor; a remove takes it out of the same lists.
    const Step steps[] = {
        {'+', 2, 'a', "", "", "a", "a", "a", "a"},
        {'+', 1, 'b', "", "b", "a", "ab", "ab", "a"},
        {'+', 2, 'c', "", "b", "ac", "abc", "abc", "ac"},
        {'+', 0, 'd', "d", "b", "ac", "abcd", "abc", "ac"},
        {'+', 2, 'e', "d", "b", "ace", "abcde", "abce", "ace"},
        {'-', 2, 'a', "d", "b", "ce", "bcde", "bce", "ce"},
        {'+', 2, 'a', "d", "b", "cea", "bcdea", "bcea", "cea"},
        {'-', 1, 'b', "d", "", "cea", "cdea", "cea", "cea"},
        {'-', 2, 'e', "d", "", "ca", "cda", "ca", "ca"},
        {'+', 1, 'b', "d", "b", "ca", "cdab", "cab", "ca"},
        {'+', 2, 'e', "d", "b", "cae", "cdabe", "cabe", "cae"},
        {'-', 0, 'd', "", "b", "cae", "cabe", "cabe", "cae"},
        {'-', 2, 'c', "", "b", "ae", "abe", "abe", "ae"},
        {'+', 0, 'd', "d", "b", "ae", "abed", "abe", "ae"},
        {'+', 2, 'c', "d", "b", "aec", "abedc", "abec", "aec"},
    };
    int row = 0;
    for (const Step& s : steps) {
        CObject* o = Object_Data(s.object);
        if (s.op == '+') o->AddInstance(f.Named(s.instance));
        else o->RemoveInstance(f.Named(s.instance));
        SCOPED_TRACE("step " + std::to_string(row++));
        EXPECT_EQ(f.Letters(f.grand->m_instances), s.grandOwn);
        EXPECT_EQ(f.Letters(f.parent->m_instances), s.parentOwn);
        EXPECT_EQ(f.Letters(f.child->m_instances), s.childOwn);
        EXPECT_EQ(f.Letters(f.grand->m_familyInstances), s.grandFamily);
        EXPECT_EQ(f.Letters(f.parent->m_familyInstances), s.parentFamily);
        EXPECT_EQ(f.Letters(f.child->m_familyInstances), s.childFamily);
    }
}

TEST(ObjectLists, RemovingAnInstanceNoListHoldsChangesNothing) {
    Family f;
    f.child->AddInstance(f.Named('a'));
    f.parent->AddInstance(f.Named('b'));
    f.child->AddInstance(f.Named('c'));
    f.loner->AddInstance(f.Named('d'));
    f.loner->RemoveInstance(f.Named('a'));  // in other objects' lists only
    f.child->RemoveInstance(f.Named('f'));  // in no list at all
    f.child->RemoveInstance(f.Named('f'));
    EXPECT_EQ(f.Letters(f.child->m_instances), "ac");
    EXPECT_EQ(f.Letters(f.child->m_familyInstances), "ac");
    EXPECT_EQ(f.Letters(f.parent->m_familyInstances), "abc");
    EXPECT_EQ(f.Letters(f.grand->m_familyInstances), "abc");
    EXPECT_EQ(f.Letters(f.loner->m_instances), "d");
    // Removed twice: the second time finds nothing.
    f.child->RemoveInstance(f.Named('a'));
    f.child->RemoveInstance(f.Named('a'));
    EXPECT_EQ(f.Letters(f.child->m_instances), "c");
    EXPECT_EQ(f.Letters(f.grand->m_familyInstances), "bc");
    // Emptied lists forget what they held.
    Object_ClearAllInstanceLists();
    f.child->RemoveInstance(f.Named('c'));
    EXPECT_EQ(f.Letters(f.grand->m_familyInstances), "");
    f.child->AddInstance(f.Named('c'));
    EXPECT_EQ(f.Letters(f.grand->m_familyInstances), "c");
}

// A walk along a family list that removes instances as it goes: one behind
// it is simply gone, one ahead of it is not visited, one added is visited.
TEST(ObjectLists, RemovalsDuringAWalkAlongAFamilyList) {
    Family f;
    for (char name : std::string("abcd")) f.child->AddInstance(f.Named(name));
    f.parent->AddInstance(f.Named('e'));
    std::string visited;
    for (auto* n = f.grand->m_familyInstances.First(); n; n = n->next) {
        const char name = f.NameOf(n->item);
        visited += name;
        if (name == 'b') {
            f.child->RemoveInstance(f.Named('a'));
            f.child->RemoveInstance(f.Named('d'));
            f.child->AddInstance(f.Named('f'));
        }
    }
    EXPECT_EQ(visited, "abcef");
    EXPECT_EQ(f.Letters(f.grand->m_familyInstances), "bcef");
    EXPECT_EQ(f.Letters(f.child->m_instances), "bcf");
}

// An instance's place on a family list, as a walk along the list finds its first node.
bool WalkedPlace(const CObject* o, const CInstance* i, uint64_t* seq) {
    for (auto* n = o->m_familyInstances.First(); n; n = n->next) {
        if (n->item == i) {
            *seq = n->seq;
            return true;
        }
    }
    return false;
}

// FamilyPlace answers from what the instance keeps of its join: it must give
// the walk's answer after any mix of adds, removes under the object or
// another, double adds, emptied lists and changed parents.
TEST(ObjectLists, FamilyPlaceAgreesWithAWalkAfterAnySteps) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Family f;
        std::mt19937 rng(seed);
        const CObject* objects[] = {f.grand, f.parent, f.child, f.loner};
        for (int step = 0; step < 300; ++step) {
            const int op = int(rng() % 20);
            CObject* o = Object_Data(int(rng() % 4));
            CInstance* i = f.named[rng() % f.named.size()];
            if (op < 9) {
                o->AddInstance(i);
            } else if (op < 18) {
                o->RemoveInstance(i);
            } else if (op == 18) {
                Object_ClearAllInstanceLists();
            } else {
                // child moves between parent and loner, as object_set_parent moves it.
                const bool toLoner = f.child->m_parent == f.parent;
                f.child->m_parentIndex = toLoner ? 3 : 1;
                f.child->m_parent = toLoner ? f.loner : f.parent;
                Object_FamilyShapeChanged();
            }
            for (const CObject* family : objects) {
                for (const CInstance* member : f.named) {
                    uint64_t walked = 0, placed = 0;
                    const bool onList = WalkedPlace(family, member, &walked);
                    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " object " +
                                 std::to_string(family->m_index) + " instance " + f.NameOf(member));
                    ASSERT_EQ(family->FamilyPlace(member, &placed), onList);
                    if (onList) {
                        ASSERT_EQ(placed, walked);
                    }
                }
            }
        }
    }
}

// One join enters every list of the chain under one number, so the order of
// two instances is the same on every list that holds both.
TEST(ObjectLists, AJoinHasOneNumberOnEveryListItEnters) {
    Family f;
    f.grand->AddInstance(f.Named('a'));
    f.child->AddInstance(f.Named('b'));
    f.parent->AddInstance(f.Named('c'));
    uint64_t inGrand = 0, inParent = 0, inChild = 0;
    ASSERT_TRUE(f.grand->FamilyPlace(f.Named('b'), &inGrand));
    ASSERT_TRUE(f.parent->FamilyPlace(f.Named('b'), &inParent));
    ASSERT_TRUE(f.child->FamilyPlace(f.Named('b'), &inChild));
    EXPECT_EQ(inGrand, inParent);
    EXPECT_EQ(inParent, inChild);
    uint64_t a = 0, c = 0;
    ASSERT_TRUE(f.grand->FamilyPlace(f.Named('a'), &a));
    ASSERT_TRUE(f.parent->FamilyPlace(f.Named('c'), &c));
    EXPECT_LT(a, inGrand);
    EXPECT_LT(inParent, c);
    EXPECT_FALSE(f.parent->FamilyPlace(f.Named('a'), &a));
    EXPECT_FALSE(f.loner->FamilyPlace(f.Named('b'), &a));
}

}  // namespace
