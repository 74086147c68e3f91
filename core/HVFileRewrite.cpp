/*
 * Holds the single process-wide count that Scope changes and inProgress reads.
 */
#include "core/HVFileRewrite.h"

namespace HVFileRewrite {

std::atomic<int>& counter()
{
    static std::atomic<int> rewrites{0};
    return rewrites;
}

} // namespace HVFileRewrite
