/*
 * Hands out equal-size buffers aligned to 64 bytes and takes them back for reuse, using yarn
 * locks. The value of free_count is the number of free buffers, and holding free_count guards the
 * list and the made and limit counters; each buffer's use lock counts its holders.
 * buffer_pool_get_space reuses a listed buffer, makes a new one while the limit allows, or else
 * waits. buffer_pool_drop_space lists a buffer again when its last holder drops it, and
 * buffer_pool_free frees only what is listed.
 */
#include "buffer_pool.h"

#include <cerrno>
#include <cstdio>
#include <new>

// Returns holds unchanged, so a caller can check and report in one expression.
bool dst_invariant(bool holds, const char* text)
{
    if (!holds)
        std::fprintf(stderr, "libdstdec: check failed: %s\n", text);
    return holds;
}

int buffer_pool_init(buffer_pool* pool, size_t size, int64_t limit)
{
    *pool = buffer_pool{nullptr, nullptr, size, limit, 0};
    pool->free_count = lock_create(0);
    return pool->free_count ? 0 : -1;
}

namespace {

pool_buffer* make_buffer(buffer_pool* pool)
{
    auto* buffer = new (std::nothrow) pool_buffer{nullptr, nullptr, 0, pool, nullptr};
    if (buffer) {
        buffer->data = static_cast<uint8_t*>(::operator new[](pool->size, std::align_val_t{64}, std::nothrow));
        // The use lock starts at 1 for the caller that asked for the buffer; without data no lock
        // is made, so one test below covers both failures.
        buffer->use = buffer->data ? lock_create(1) : nullptr;
    }
    if (!buffer || !buffer->use) {
        if (buffer)
            ::operator delete[](buffer->data, std::align_val_t{64});
        delete buffer;
        yarn_fail(ENOMEM);
        return nullptr;
    }
    return buffer;
}

void destroy_buffer(pool_buffer* buffer)
{
    lock_destroy(buffer->use);
    ::operator delete[](buffer->data, std::align_val_t{64});
    delete buffer;
}

} // namespace

pool_buffer* buffer_pool_get_space(buffer_pool* pool)
{
    if (lock_acquire(pool->free_count))
        return nullptr;
    // Limit 0 means no more buffers may be made, so this waits while the free count is 0. For
    // example, with limit 2 the first two calls make buffers and leave the limit at 0, and a third
    // call waits until a drop lists one.
    if (pool->limit == 0 && lock_wait(pool->free_count, NOT_TO_BE, 0)) {
        lock_release(pool->free_count);
        return nullptr;
    }
    if (peek_lock(pool->free_count) != 0) {
        pool_buffer* buffer = pool->head;
        pool->head = buffer->next;
        buffer->next = nullptr;
        // The count update ends the hold on free_count, as lock_release does on the other paths.
        if (lock_update(pool->free_count, BY, -1) || lock_acquire(buffer->use))
            return nullptr;
        lock_update(buffer->use, TO, 1);
        buffer->len = 0;
        return buffer;
    }
    if (!dst_invariant(pool->limit != 0, "pool->limit != 0")) {
        lock_release(pool->free_count);
        return nullptr;
    }
    if (pool->limit > 0)
        --pool->limit;
    ++pool->made;
    // The lock is released before allocating, so other callers are not held up by the allocation.
    lock_release(pool->free_count);
    pool_buffer* buffer = make_buffer(pool);
    if (!buffer && lock_acquire(pool->free_count) == 0) {
        // Give the slot back so a later caller may try again.
        if (pool->limit >= 0)
            ++pool->limit;
        --pool->made;
        lock_update(pool->free_count, BY, 0);
    }
    return buffer;
}

int buffer_pool_use_space(pool_buffer* buffer)
{
    if (lock_acquire(buffer->use))
        return -1;
    return lock_update(buffer->use, BY, 1);
}

int buffer_pool_drop_space(pool_buffer* buffer)
{
    if (lock_acquire(buffer->use))
        return -1;
    const int64_t use = peek_lock(buffer->use);
    if (!dst_invariant(use != 0, "use != 0")) {
        lock_release(buffer->use);
        return -1;
    }
    // For the last holder, the buffer goes on the free list while its use lock is still held, and
    // only then does its count fall to 0.
    if (use == 1) {
        buffer_pool* pool = buffer->pool;
        if (lock_acquire(pool->free_count)) {
            lock_release(buffer->use);
            return -1;
        }
        buffer->next = pool->head;
        pool->head = buffer;
        lock_update(pool->free_count, BY, 1);
    }
    return lock_update(buffer->use, BY, -1);
}

int64_t buffer_pool_free(buffer_pool* pool)
{
    if (lock_acquire(pool->free_count))
        return -1;
    int64_t count = 0;
    while (pool_buffer* buffer = pool->head) {
        pool->head = buffer->next;
        destroy_buffer(buffer);
        ++count;
    }
    const int64_t made = pool->made;
    lock_release(pool->free_count);
    lock_destroy(pool->free_count);
    pool->free_count = nullptr;
    return dst_invariant(count == made, "count == pool->made") ? count : -1;
}
