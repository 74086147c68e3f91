/*
 * Measures how far memory grows from the moment a PeakMemory is made, in one of two builds. Under
 * AddressSanitizer, sanitizer hooks keep a shared running count of live heap bytes and its peak,
 * and each constructor resets that peak to the current count. Otherwise the constructor and growth
 * both read the process's lifetime peak resident size from getrusage and subtract.
 */
#include "tests/support/PeakMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ASAN 1
#endif
#endif

#if defined(VORN_TEST_ASAN)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace vorn::test {

#if defined(VORN_TEST_ASAN)
namespace {

// Heap bytes allocated and not yet freed since the hooks were installed (blocks older than them
// lower it when freed), and the most of it since the last reset.
std::atomic<long long> live{0}, peak{0};

void onMalloc(const volatile void*, std::size_t size)
{
    const long long now = live += static_cast<long long>(size);
    long long seen = peak.load();
    // The compare-exchange raises peak to now unless another thread already stored a higher value;
    // on failure seen is reloaded and the test repeats.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void onFree(const volatile void* p)
{
    if (p)
        live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

void installHooks()
{
    // The static makes installation happen once per process; later constructors reuse the stored
    // result and throw again if it failed.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!installed)
        throw std::runtime_error("the allocation hooks could not be installed");
}

} // namespace

PeakMemory::PeakMemory()
{
    installHooks();
    base_ = live.load();
    // Because peak is shared, a newer PeakMemory restarts the peak that an older one reports.
    peak = base_;
}

long long PeakMemory::growth() const
{
    return peak.load() - base_;
}
#else
namespace {

long long peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is scaled by 1024 to bytes; as a lifetime maximum it does not fall, so growth
    // stays zero until this run exceeds the earlier peak.
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

} // namespace

PeakMemory::PeakMemory() : base_(peakResident()) {}

long long PeakMemory::growth() const
{
    return peakResident() - base_;
}
#endif

} // namespace vorn::test
