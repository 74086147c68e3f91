/*
 * Writes log lines under one process-wide mutex: log() hands the raw line to an installed hook, or
 * else writes logLineText's escaped and capped form plus a newline to stderr. setLogHook swaps the
 * hook under the same mutex. A hook runs with that mutex held, so it must not call log() or
 * setLogHook().
 */
#include "platform/foundation/Log.h"

#include "platform/foundation/TerminalText.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
LogHook& hookSlot()
{
    static LogHook hook;
    return hook;
}

} // namespace

std::string logLineText(std::string_view line)
{
    std::size_t keep = std::min(line.size(), kMaxLogLineBytes);
    // Backs off over UTF-8 continuation bytes so the cut lands before a character, not inside it:
    // a two-byte character starting at offset 8191 gives keep 8191.
    while (keep > 0 && keep < line.size() && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80)
        --keep;
    std::string out;
    out.reserve(keep + 32);
    for (std::size_t i = 0; i < keep; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const auto next = i + 1 < keep ? static_cast<unsigned char>(line[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendByteEscape(out, c);
            appendByteEscape(out, next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (keep < line.size())
        out += "... (" + std::to_string(line.size() - keep) + " more bytes)";
    return out;
}

void log(std::string_view line)
{
    std::lock_guard lock(logMutex());
    if (hookSlot()) {
        hookSlot()(std::string(line));
        return;
    }
    std::string text = logLineText(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogHook setLogHook(LogHook hook)
{
    std::lock_guard lock(logMutex());
    LogHook old = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return old;
}

} // namespace platform
