#pragma once

#include <cstddef>
#include <cstdint>

// A mutex, a condition and a value in one object. The value is read or changed only while the
// lock is held; every change wakes all waiters. Operations return 0, or -1 after writing
// "yarn: ... -- aborting" to stderr; the process is never ended.
struct yarn_lock;

enum lock_mode { TO, BY };   // set the value to / add to the value
enum lock_condition { TO_BE, NOT_TO_BE, TO_BE_MORE_THAN, TO_BE_LESS_THAN };

yarn_lock* lock_create(int64_t initial);   // nullptr on failure
void lock_destroy(yarn_lock* lock);
int lock_acquire(yarn_lock* lock);
int lock_release(yarn_lock* lock);
// Sets or adds the value, wakes all waiters and releases the lock (held on entry).
int lock_update(yarn_lock* lock, lock_mode mode, int64_t value);
// With the lock held, waits until its value meets the condition against value. The one point where
// a thread of thread_start can be cancelled (also when the condition holds already): the lock is
// then released and the thread ends.
int lock_wait(yarn_lock* lock, lock_condition condition, int64_t value);
// The value (the caller holds the lock).
int64_t peek_lock(const yarn_lock* lock);

// Joinable threads registered in a registry; a thread marks itself finished when its function
// returns, when it leaves early (pthread_exit) and when it is cancelled, so thread_join_all can
// join threads in the order they end. Such a thread can be cancelled only in lock_wait, so it
// never stops while it holds a lock or does its work; the objects of its stack are destroyed.
struct yarn_thread;
struct thread_registry;

thread_registry* thread_registry_create();   // nullptr on failure
// Frees an empty registry; -1 while it still holds threads.
int thread_registry_destroy(thread_registry* registry);
// Starts fn(arg) on a joinable thread with a 1 MiB stack; nullptr on failure.
yarn_thread* thread_start(thread_registry* registry, void (*fn)(void*), void* arg);
// Waits for the thread and frees its record.
int thread_join(yarn_thread* thread);
// Joins every thread of the registry as each finishes; the number joined, or -1.
long thread_join_all(thread_registry* registry);
// Cancels the thread (it ends at its next lock_wait), waits for it and frees its record.
int thread_cancel(yarn_thread* thread);

// Replaces the allocation and release functions of the lock, thread and registry records (none:
// the system's malloc and free). Set it while no lock, thread or registry exists.
void set_lock_allocator(void* (*allocate)(std::size_t), void (*release)(void*));

// Writes "yarn: <what> (<err>) -- aborting" for a system error number; returns -1.
int yarn_fail(int err);
