/*
 * Measures the process's user CPU time with getrusage, and under -benchmark_all logs the time
 * spent since the previous mark. A call without a label only moves the mark, which sets where the
 * next step starts.
 */
#include "Converter/driver/Benchmark.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>

namespace driver {

int64_t user_cpu_microseconds()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<int64_t>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec;
}

void benchmark_mark(DriverRunState& state, const char* fmt, ...)
{
    // While off, the mark is not moved either.
    if (!state.metadata_variant || !state.opts.benchmark_all)
        return;
    const int64_t now = user_cpu_microseconds();
    if (fmt) {
        char label[1024];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(label, sizeof label, fmt, ap);
        va_end(ap);
        state.log(AV_LOG_INFO, "bench: %8llu %s \n", static_cast<unsigned long long>(now - state.benchmark_mark), label);
    }
    state.benchmark_mark = now;
}

} // namespace driver
