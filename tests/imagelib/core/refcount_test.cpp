/*
 * Exercises the intrusive reference count: addRef and release return the new count, the release
 * that reaches zero calls onFinalRelease once and then destroys the object, and vx_ptr copy, move,
 * self-assignment, detach and adopt all leave the count balanced.
 */
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <gtest/gtest.h>

namespace
{
// Counts hook calls and destructor runs through pointers to locals, since the probe itself is gone
// when they are checked.
struct Probe : vx_refcount
{
    int* finals;
    int* destroyed;
    Probe(int* f, int* d) : finals(f), destroyed(d) {}
    ~Probe() override { ++*destroyed; }
    void onFinalRelease() override
    {
        EXPECT_EQ(*destroyed, 0) << "final release must run before the destructor";
        ++*finals;
    }
};
} // namespace

TEST(RefCount, LastReleaseRunsFinalHookOnceThenDestroys)
{
    int finals = 0, destroyed = 0;
    auto* p = new Probe(&finals, &destroyed);
    EXPECT_EQ(p->addRef(), 1);
    EXPECT_EQ(p->addRef(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(finals, 0);
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, PointerCopiesShareAndSelfAssignmentIsSafe)
{
    int finals = 0, destroyed = 0;
    {
        vx_ptr<Probe> a(new Probe(&finals, &destroyed));
        EXPECT_EQ(a->useCount(), 1);
        vx_ptr<Probe> b = a;
        EXPECT_EQ(a->useCount(), 2);
        b = b;
        a = b;
        EXPECT_EQ(a->useCount(), 2);
        vx_ptr<Probe> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->useCount(), 2);
        auto adopted = vx_ptr<Probe>::adopt(c.detach());
        EXPECT_EQ(a->useCount(), 2);
    }
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(destroyed, 1);
}
