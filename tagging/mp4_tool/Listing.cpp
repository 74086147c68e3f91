#include "tagging/mp4_tool/Listing.h"

#include <atomic>
#include <cstdio>

namespace vorn::mp4_tool {

void write_listing_bom()
{
    static std::atomic<bool> written{false};
    if (!written.exchange(true)) std::fputs("\xEF\xBB\xBF", stdout);
}

} // namespace vorn::mp4_tool
