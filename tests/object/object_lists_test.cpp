// An object's own and family lists: the order adds and removes leave, removals
// of instances a list does not hold, and removals while a walk runs.
#include <gtest/gtest.h>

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

}  // namespace
