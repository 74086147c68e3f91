/*
 * Tests the decoder's buffer pool and the yarn thread and lock layer. The pool hands out
 * 64-byte-aligned buffers, counts how many it made and reuses dropped ones; when created with a
 * limit, get blocks until a drop. Each buffer carries a use count, raised by use_space and lowered
 * by drop_space. The yarn tests start threads in a registry and join them one by one or all at
 * once. They also count lock values, route records through a chosen allocator, and end threads by
 * cancellation at their waits.
 */
#include "libdstdec/buffer_pool.h"
#include "libdstdec/yarn.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

TEST(BufferPool, RecyclesAlignedBuffersAndCountsThem)
{
    buffer_pool pool;
    // Buffers of 1000 bytes, with -1 for no limit.
    ASSERT_EQ(buffer_pool_init(&pool, 1000, -1), 0);
    pool_buffer* a = buffer_pool_get_space(&pool);
    pool_buffer* b = buffer_pool_get_space(&pool);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->data) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 64, 0u);
    // Two gets on an empty pool made two buffers.
    EXPECT_EQ(pool.made, 2);

    // A second use keeps the buffer out of the free list until both are dropped.
    ASSERT_EQ(buffer_pool_use_space(a), 0);
    // The first drop only undoes the extra use; with both buffers out, the free list stays empty.
    ASSERT_EQ(buffer_pool_drop_space(a), 0);
    EXPECT_EQ(pool.head, nullptr);
    ASSERT_EQ(buffer_pool_drop_space(a), 0);
    // The buffer freed by the last drop is reused, so nothing new is made.
    EXPECT_EQ(buffer_pool_get_space(&pool), a);
    EXPECT_EQ(pool.made, 2);

    ASSERT_EQ(buffer_pool_drop_space(a), 0);
    EXPECT_EQ(buffer_pool_drop_space(a), -1) << "a buffer not in use cannot be dropped";
    ASSERT_EQ(buffer_pool_drop_space(b), 0);
    // free reports the two buffers it released.
    EXPECT_EQ(buffer_pool_free(&pool), 2);
}

TEST(BufferPool, AtTheLimitGetWaitsForADrop)
{
    buffer_pool pool;
    ASSERT_EQ(buffer_pool_init(&pool, 64, 1), 0);
    pool_buffer* only = buffer_pool_get_space(&pool);
    ASSERT_NE(only, nullptr);
    // Making the one allowed buffer used up the limit.
    EXPECT_EQ(pool.limit, 0);

    std::atomic<bool> dropped{false};
    std::atomic<bool> gotAfterDrop{false};
    pool_buffer* got = nullptr;
    std::thread taker([&] {
        got = buffer_pool_get_space(&pool);
        gotAfterDrop = dropped.load();
    });
    // Set before the drop, so a taker released by the drop always reads true.
    dropped = true;
    ASSERT_EQ(buffer_pool_drop_space(only), 0);
    taker.join();
    EXPECT_TRUE(gotAfterDrop);
    // The waiting taker receives the very buffer that was dropped.
    EXPECT_EQ(got, only);
    ASSERT_EQ(buffer_pool_drop_space(got), 0);
    EXPECT_EQ(buffer_pool_free(&pool), 1);
}

namespace {

struct Counter {
    yarn_lock* lock;
};

void addOne(void* arg)
{
    auto* c = static_cast<Counter*>(arg);
    // Adds one with the lock held. Nothing releases the lock afterwards, so the update has to, or
    // the other four threads would wait forever.
    lock_acquire(c->lock);
    lock_update(c->lock, BY, 1);
}

} // namespace

TEST(YarnThreads, JoinAllJoinsEveryThreadAsItEnds)
{
    thread_registry* registry = thread_registry_create();
    ASSERT_NE(registry, nullptr);
    Counter counter{lock_create(0)};
    ASSERT_NE(counter.lock, nullptr);
    // The first thread is kept so it can be joined alone.
    yarn_thread* first = thread_start(registry, addOne, &counter);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(thread_start(registry, addOne, &counter), nullptr);
    EXPECT_EQ(thread_join(first), 0);

    lock_acquire(counter.lock);
    // Waits until all five threads have added their one.
    EXPECT_EQ(lock_wait(counter.lock, TO_BE_MORE_THAN, 4), 0);
    EXPECT_EQ(peek_lock(counter.lock), 5);
    lock_release(counter.lock);

    // join_all joins only the four still in the registry; a second call finds none.
    EXPECT_EQ(thread_join_all(registry), 4);
    EXPECT_EQ(thread_join_all(registry), 0);
    EXPECT_EQ(thread_registry_destroy(registry), 0);
    lock_destroy(counter.lock);
}

namespace {

std::atomic<int> allocations{0}, releases{0};
bool refuse = false;

void* countingAllocate(std::size_t size)
{
    // While refuse is set, every allocation fails.
    if (refuse)
        return nullptr;
    ++allocations;
    return std::malloc(size);
}

void countingRelease(void* memory)
{
    ++releases;
    std::free(memory);
}

} // namespace

TEST(YarnThreads, RecordsComeFromTheChosenAllocator)
{
    set_lock_allocator(countingAllocate, countingRelease);
    yarn_lock* lock = lock_create(0);
    thread_registry* registry = thread_registry_create();
    ASSERT_TRUE(lock && registry);
    const auto count = [](void* l) {
        lock_acquire(static_cast<yarn_lock*>(l));
        lock_update(static_cast<yarn_lock*>(l), BY, 1);
    };
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(thread_start(registry, count, lock), nullptr);
    EXPECT_EQ(thread_join_all(registry), 2);
    lock_acquire(lock);
    EXPECT_EQ(peek_lock(lock), 2);
    lock_release(lock);
    EXPECT_EQ(thread_registry_destroy(registry), 0);
    lock_destroy(lock);
    // Two locks (one of the registry), the registry and two thread records.
    EXPECT_EQ(allocations, 5);
    EXPECT_EQ(releases, 5);

    refuse = true;
    testing::internal::CaptureStderr();
    // With every allocation failing, lock_create writes its message and returns null.
    EXPECT_EQ(lock_create(0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "yarn: out of memory (12) -- aborting\n");
    refuse = false;
    set_lock_allocator(nullptr, nullptr);
    yarn_lock* plain = lock_create(1);
    ASSERT_NE(plain, nullptr);
    lock_destroy(plain);
    // The count stays at 5, so the lock made after the reset came from the default allocator.
    EXPECT_EQ(allocations, 5);
}

namespace {

// Counts its destructions: an object on a thread's stack.
struct Unwound {
    std::atomic<int>* count;
    ~Unwound() { ++*count; }
};

struct Waiter {
    yarn_lock* lock;
    std::atomic<int> unwound{0};
    std::atomic<int> worked{0};
    std::atomic<int> pastWait{0};
};

// Says it waits (value 1), then waits for a value that never comes.
void waitForever(void* arg)
{
    auto* w = static_cast<Waiter*>(arg);
    // Destroyed only if the stack is unwound, which cancellation and pthread_exit must do.
    const Unwound guard{&w->unwound};
    lock_acquire(w->lock);
    lock_update(w->lock, BY, 1);
    lock_acquire(w->lock);
    // No one sets 99, so only cancellation ends this wait.
    lock_wait(w->lock, TO_BE, 99);
    ++w->pastWait;
    lock_release(w->lock);
}

// A cancel comes while it works; then a wait whose condition already holds.
void workThenWait(void* arg)
{
    auto* w = static_cast<Waiter*>(arg);
    const Unwound guard{&w->unwound};
    // Cancellation is deferred, so the thread goes on with its work and stops at the next wait.
    pthread_cancel(pthread_self());
    ++w->worked;
    lock_acquire(w->lock);
    lock_wait(w->lock, TO_BE, 0);
    ++w->pastWait;
    lock_release(w->lock);
}

void leaveEarly(void* arg)
{
    const Unwound guard{static_cast<std::atomic<int>*>(arg)};
    // Ends the thread from inside the function, skipping the rest of it.
    pthread_exit(nullptr);
}

} // namespace

TEST(YarnThreads, CancelEndsAThreadAtItsWaitAndCleansUp)
{
    thread_registry* registry = thread_registry_create();
    ASSERT_NE(registry, nullptr);
    {
        // Cancelled inside its wait: the lock is given back and its stack unwound.
        Waiter w{lock_create(0)};
        yarn_thread* t = thread_start(registry, waitForever, &w);
        ASSERT_NE(t, nullptr);
        lock_acquire(w.lock);
        // Waits until the thread has raised the value to 1, so it is at or inside its endless
        // wait.
        lock_wait(w.lock, TO_BE, 1);
        lock_release(w.lock);
        // thread_cancel returns only once the thread has ended, as the unwound count read right
        // after shows.
        EXPECT_EQ(thread_cancel(t), 0);
        EXPECT_EQ(w.unwound, 1);
        EXPECT_EQ(w.pastWait, 0);
        EXPECT_EQ(lock_acquire(w.lock), 0) << "the cancelled wait kept the lock";
        lock_release(w.lock);
        lock_destroy(w.lock);
    }
    {
        // Cancelled while it works: it finishes the work and ends at its next wait, even one
        // whose condition holds.
        Waiter w{lock_create(0)};
        yarn_thread* t = thread_start(registry, workThenWait, &w);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(thread_join(t), 0);
        EXPECT_EQ(w.worked, 1);
        EXPECT_EQ(w.pastWait, 0);
        EXPECT_EQ(w.unwound, 1);
        EXPECT_EQ(lock_acquire(w.lock), 0);
        lock_release(w.lock);
        lock_destroy(w.lock);
    }
    {
        // Left early: the clean-up still marks it finished, so join-all takes it.
        std::atomic<int> unwound{0};
        ASSERT_NE(thread_start(registry, leaveEarly, &unwound), nullptr);
        // The two cancelled threads were already joined, so only this one is left.
        EXPECT_EQ(thread_join_all(registry), 1);
        EXPECT_EQ(unwound, 1);
    }
    EXPECT_EQ(thread_join_all(registry), 0);
    EXPECT_EQ(thread_registry_destroy(registry), 0);
}
