/*
 * Keeps a per-thread count of live ThreadLogSilence objects; each constructor calls
 * install_log_sink before raising the count.
 */
#include "Converter/driver/LogSilence.h"

#include "Converter/driver/ReportFile.h"

namespace driver {

namespace {

thread_local int t_silenced = 0;

} // namespace

ThreadLogSilence::ThreadLogSilence()
{
    install_log_sink();
    ++t_silenced;
}

ThreadLogSilence::~ThreadLogSilence()
{
    --t_silenced;
}

bool log_silenced_on_this_thread()
{
    return t_silenced > 0;
}

} // namespace driver
