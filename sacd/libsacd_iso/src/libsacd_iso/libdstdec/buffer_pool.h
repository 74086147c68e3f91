#pragma once

#include "yarn.h"

#include <cstddef>
#include <cstdint>

struct buffer_pool;

// One reusable buffer of its pool's size, aligned to 64 bytes.
struct pool_buffer {
    yarn_lock* use;      // value: use count
    uint8_t* data;
    size_t len;          // bytes in use
    buffer_pool* pool;
    pool_buffer* next;   // free-list link
};

struct buffer_pool {
    yarn_lock* free_count;   // value: buffers on the free list
    pool_buffer* head;       // free list, newest first
    size_t size;
    int64_t limit;           // buffers that may still be made; -1: no limit
    int64_t made;
};

// 0, or -1 when the pool lock cannot be made.
int buffer_pool_init(buffer_pool* pool, size_t size, int64_t limit);
// A buffer with use count 1; waits for a dropped one once the limit is reached. nullptr on failure.
pool_buffer* buffer_pool_get_space(buffer_pool* pool);
int buffer_pool_use_space(pool_buffer* buffer);
// Removes one use; the last use puts the buffer back on the free list.
int buffer_pool_drop_space(pool_buffer* buffer);
// Frees the free list and the pool lock; the number freed, or -1 when not every made buffer
// came back (those still out are not freed).
int64_t buffer_pool_free(buffer_pool* pool);

// Writes a violated invariant's text to stderr; returns false.
bool dst_invariant(bool holds, const char* text);
