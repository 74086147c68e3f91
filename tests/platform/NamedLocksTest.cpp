/*
 * Checks that namedLock gives one recursive mutex per name, that lockname::eq names the same lock
 * as "EQ_MUTEX", and that a held lock refuses another thread's try_lock.
 */
#include "platform/foundation/NamedLocks.h"

#include <gtest/gtest.h>

#include <thread>

TEST(NamedLocks, SameNameSameRecursiveLock)
{
    auto& eq = platform::namedLock(platform::lockname::eq);
    EXPECT_EQ(&eq, &platform::namedLock("EQ_MUTEX"));
    EXPECT_NE(&eq, &platform::namedLock(platform::lockname::audio));

    std::lock_guard outer(eq);
    std::lock_guard inner(eq); // recursive on one thread
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = platform::namedLock("EQ_MUTEX").try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}
