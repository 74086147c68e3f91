/*
 * Implements yarn's locks and threads on POSIX threads. A lock pairs a mutex and a condition
 * variable with a 64-bit value, and lock_update and lock_wait build the wait-until-value pattern
 * on it. Each registry keeps a linked list of thread records and uses its own lock's value to
 * count threads that have finished but are not yet joined. An ending thread moves its record to
 * the front of the list, so thread_join_all can wait for a nonzero count and join the front
 * record. Records are built with placement new in memory from the allocator chosen by
 * set_lock_allocator.
 */
#include "yarn.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <pthread.h>

struct yarn_lock {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int64_t value;
};

// One started thread: its pthread id, the function and argument it runs, and its link in the
// registry list. The thread itself sets finished while it holds the registry lock.
struct yarn_thread {
    pthread_t id;
    bool finished = false;
    thread_registry* registry = nullptr;
    yarn_thread* next = nullptr;
    void (*fn)(void*) = nullptr;
    void* arg = nullptr;
};

struct thread_registry {
    yarn_lock* lock = nullptr;      // value: threads finished and not yet joined
    yarn_thread* head = nullptr;    // finished threads first
};

namespace {

// Atomic so that a load always sees a whole function pointer. set_lock_allocator turns a null
// argument back into the standard malloc or free.
std::atomic<void* (*)(std::size_t)> allocate_fn{std::malloc};
std::atomic<void (*)(void*)> release_fn{std::free};

// The records of locks, threads and registries live in memory of the chosen allocator.
template <class T>
T* create_record()
{
    // A null from the allocator gives nullptr instead of an exception. T{} value-initialises the
    // record before any pthread init call runs on it.
    void* memory = allocate_fn.load()(sizeof(T));
    return memory ? new (memory) T{} : nullptr;
}

template <class T>
void destroy_record(T* record)
{
    // The memory goes back through the release function current at this moment, so it must pair
    // with the allocator that made the record.
    record->~T();
    release_fn.load()(record);
}

} // namespace

void set_lock_allocator(void* (*allocate)(std::size_t), void (*release)(void*))
{
    allocate_fn = allocate ? allocate : std::malloc;
    release_fn = release ? release : std::free;
}

// ENOMEM gets its own text and every other number is reported as a pthread error. Nothing here
// ends the process; callers pass the -1 on.
int yarn_fail(int err)
{
    std::fprintf(stderr, "%s: %s (%d) -- aborting\n", "yarn",
                 err == ENOMEM ? "out of memory" : "internal pthread error", err);
    return -1;
}

yarn_lock* lock_create(int64_t initial)
{
    auto* lock = create_record<yarn_lock>();
    if (!lock) {
        yarn_fail(ENOMEM);
        return nullptr;
    }
    // Each failed step undoes the earlier ones in reverse order, so a half-initialised lock is
    // never returned.
    if (int err = pthread_mutex_init(&lock->mutex, nullptr)) {
        destroy_record(lock);
        yarn_fail(err);
        return nullptr;
    }
    if (int err = pthread_cond_init(&lock->cond, nullptr)) {
        pthread_mutex_destroy(&lock->mutex);
        destroy_record(lock);
        yarn_fail(err);
        return nullptr;
    }
    lock->value = initial;
    return lock;
}

void lock_destroy(yarn_lock* lock)
{
    if (!lock)
        return;
    // Destroy errors are reported, but the record is freed either way.
    if (int err = pthread_cond_destroy(&lock->cond))
        yarn_fail(err);
    if (int err = pthread_mutex_destroy(&lock->mutex))
        yarn_fail(err);
    destroy_record(lock);
}

int lock_acquire(yarn_lock* lock)
{
    if (int err = pthread_mutex_lock(&lock->mutex))
        return yarn_fail(err);
    return 0;
}

int lock_release(yarn_lock* lock)
{
    if (int err = pthread_mutex_unlock(&lock->mutex))
        return yarn_fail(err);
    return 0;
}

// TO replaces the value and BY adds to it, so a value of 3 updated BY 1 becomes 4. The broadcast
// comes before the release so no waiter can miss the change. A broadcast error takes precedence
// over a release error in the result.
int lock_update(yarn_lock* lock, lock_mode mode, int64_t value)
{
    if (mode == TO)
        lock->value = value;
    else
        lock->value += value;
    const int woke = pthread_cond_broadcast(&lock->cond);
    const int released = lock_release(lock);
    if (woke)
        return yarn_fail(woke);
    return released;
}

namespace {

void unlock_mutex(void* mutex)
{
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

} // namespace

// The caller holds the lock. pthread_cond_wait drops the lock while sleeping and takes it back on
// return, so the condition is tested again in a loop after every wake-up, including spurious ones.
int lock_wait(yarn_lock* lock, lock_condition condition, int64_t value)
{
    auto met = [&] {
        switch (condition) {
        case TO_BE: return lock->value == value;
        case NOT_TO_BE: return lock->value != value;
        case TO_BE_MORE_THAN: return lock->value > value;
        case TO_BE_LESS_THAN: return lock->value < value;
        }
        // Reached only for a value outside the enum, and such a condition counts as met.
        return true;
    };
    int result = 0;
    // Cancellation is enabled only for this call, and the caller's earlier state is restored
    // before returning.
    int state = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
    // A cancelled wait gives the lock back before the thread's stack unwinds.
    pthread_cleanup_push(unlock_mutex, &lock->mutex);
    // An explicit cancellation point, needed because the wait below is skipped when the condition
    // already holds on entry.
    pthread_testcancel();
    while (!met())
        if (int err = pthread_cond_wait(&lock->cond, &lock->mutex)) {
            result = yarn_fail(err);
            break;
        }
    // The handler is popped without running, because on a normal return the caller must still hold
    // the lock.
    pthread_cleanup_pop(0);
    pthread_setcancelstate(state, nullptr);
    return result;
}

int64_t peek_lock(const yarn_lock* lock)
{
    return lock->value;
}

thread_registry* thread_registry_create()
{
    auto* registry = create_record<thread_registry>();
    if (!registry) {
        yarn_fail(ENOMEM);
        return nullptr;
    }
    // The registry lock's value starts at 0 finished threads.
    registry->lock = lock_create(0);
    if (!registry->lock) {
        destroy_record(registry);
        return nullptr;
    }
    return registry;
}

int thread_registry_destroy(thread_registry* registry)
{
    if (!registry)
        return 0;
    // Refuses while any record is still linked, finished or not. Those threads have to be joined
    // first.
    if (registry->head)
        return yarn_fail(EBUSY);
    lock_destroy(registry->lock);
    destroy_record(registry);
    return 0;
}

namespace {

// Moves a finished thread's record to the front of its registry and counts it.
void mark_finished(yarn_thread* self)
{
    // The record is found under the registry lock. If it is missing, the lock is released, EINVAL
    // is reported and the count stays unchanged.
    thread_registry* registry = self->registry;
    if (lock_acquire(registry->lock))
        return;
    yarn_thread** link = &registry->head;
    while (*link && *link != self)
        link = &(*link)->next;
    if (!*link) {
        lock_release(registry->lock);
        yarn_fail(EINVAL);
        return;
    }
    *link = self->next;
    // Relinking at the head keeps finished records ahead of running ones. lock_update then adds 1
    // to the finished count, wakes thread_join_all and releases the lock.
    self->next = registry->head;
    registry->head = self;
    self->finished = true;
    lock_update(registry->lock, BY, 1);
}

// The clean-up step: however the thread's function ends, its record is marked finished.
struct finish_mark {
    yarn_thread* self;
    ~finish_mark() { mark_finished(self); }
};

void* run_thread(void* arg)
{
    auto* self = static_cast<yarn_thread*>(arg);
    // Cancellation acts only inside lock_wait.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    // Built before fn runs, so its destructor runs after fn returns, after a caught exception, or
    // while a cancel or pthread_exit unwinds the stack. In each case the record is marked finished
    // and a join_all waiter is woken.
    const finish_mark mark{self};
    // No catch-all: a cancel or pthread_exit unwinds as a foreign exception, which no clause
    // here takes, so the stack unwinds to its end (binding it by reference would bind a null
    // object).
    try {
        // A std::bad_alloc is reported as out of memory and any other std::exception as EINVAL.
        // After either one the thread returns normally.
        self->fn(self->arg);
    } catch (const std::bad_alloc&) {
        yarn_fail(ENOMEM);
    } catch (const std::exception&) {
        yarn_fail(EINVAL);
    }
    return nullptr;
}

// Unlinks a record under the registry lock held by the caller.
bool unlink_record(thread_registry* registry, yarn_thread* thread)
{
    yarn_thread** link = &registry->head;
    while (*link && *link != thread)
        link = &(*link)->next;
    if (!*link)
        return false;
    *link = thread->next;
    // Only a finished record lowers the count, which keeps the count equal to the number of
    // finished records still in the list.
    if (thread->finished)
        registry->lock->value -= 1;
    return true;
}

} // namespace

// The record is pushed to the list head and pthread_create is called while the registry mutex is
// held. A thread that ends at once therefore blocks in mark_finished until its record is linked.
// If creation fails, the record is popped off again before the mutex is released.
yarn_thread* thread_start(thread_registry* registry, void (*fn)(void*), void* arg)
{
    auto* thread = create_record<yarn_thread>();
    if (!thread) {
        yarn_fail(ENOMEM);
        return nullptr;
    }
    thread->registry = registry;
    thread->fn = fn;
    thread->arg = arg;

    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr)) {
        destroy_record(thread);
        yarn_fail(err);
        return nullptr;
    }
    // Errors chain through err, so each later step runs only when every step before it succeeded.
    int err = pthread_attr_setstacksize(&attr, 1048576);
    if (!err)
        err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    // Register before starting so the thread finds its record when it ends.
    if (!err && !(err = pthread_mutex_lock(&registry->lock->mutex))) {
        thread->next = registry->head;
        registry->head = thread;
        err = pthread_create(&thread->id, &attr, run_thread, thread);
        if (err)
            registry->head = thread->next;
        pthread_mutex_unlock(&registry->lock->mutex);
    }
    pthread_attr_destroy(&attr);
    if (err) {
        destroy_record(thread);
        yarn_fail(err);
        return nullptr;
    }
    return thread;
}

// The thread is looked up first, so a record missing from its registry is refused with EINVAL
// before pthread_join. The lock is not held across the join, because the ending thread needs it in
// mark_finished.
int thread_join(yarn_thread* thread)
{
    thread_registry* registry = thread->registry;
    if (lock_acquire(registry->lock))
        return -1;
    yarn_thread* record = registry->head;
    while (record && record != thread)
        record = record->next;
    lock_release(registry->lock);
    if (!record)
        return yarn_fail(EINVAL);
    if (int err = pthread_join(thread->id, nullptr))
        return yarn_fail(err);
    if (lock_acquire(registry->lock))
        return -1;
    // Unlinked only after the join has succeeded; if the thread had finished, this also lowers the
    // finished count by one.
    unlink_record(registry, thread);
    lock_release(registry->lock);
    destroy_record(thread);
    return 0;
}

int thread_cancel(yarn_thread* thread)
{
    // A thread that has ended already is only joined.
    if (int err = pthread_cancel(thread->id); err != 0 && err != ESRCH)
        return yarn_fail(err);
    return thread_join(thread);
}

// Holds the lock except around each join. It waits for at least one finished thread, takes the
// head record, unlinks it and releases the lock for pthread_join. Three threads ending in the
// order B, A, C are joined B, A, C. It returns once the list is empty.
long thread_join_all(thread_registry* registry)
{
    long joined = 0;
    if (lock_acquire(registry->lock))
        return -1;
    while (registry->head) {
        if (lock_wait(registry->lock, NOT_TO_BE, 0)) {
            lock_release(registry->lock);
            return -1;
        }
        yarn_thread* thread = registry->head;   // finished records are at the front
        unlink_record(registry, thread);
        lock_release(registry->lock);
        if (int err = pthread_join(thread->id, nullptr))
            return yarn_fail(err);
        destroy_record(thread);
        ++joined;
        if (lock_acquire(registry->lock))
            return -1;
    }
    lock_release(registry->lock);
    return joined;
}
