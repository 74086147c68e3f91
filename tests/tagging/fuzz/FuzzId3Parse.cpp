// Fuzz target of the ID3v2 tag reader of ID32 atoms: parses arbitrary bytes as a tag, prints it,
// renders it and parses the rendered tag again.
#include "tagging/mp4_tool/Id32Listing.h"
#include "tagging/mp4_tool/Id32Tags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vorn::mp4_tool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Listings go nowhere; the tool's warnings are buffered (sanitizer reports bypass stdio).
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr && std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16) == 0;
    (void)quiet;
    std::optional<Id3Tag> tag = parse_id3_tag(data, size);
    if (!tag) return 0;
    ToolState s;
    AtomRecord& r = s.atoms.emplace_back();
    std::memcpy(r.name.data(), "ID32", 4);
    r.level = 2;
    r.id3Tag = std::make_shared<Id3Tag>(std::move(*tag));
    print_id32_tag(s, 0);
    Id3Tag& parsed = *r.id3Tag;
    parsed.tagChanged = true;
    if (!tag_needs_render(parsed)) return 0;
    std::vector<uint8_t> out;
    const uint32_t capacity = uint32_t(std::min<uint64_t>(render_capacity(parsed), UINT32_MAX));
    // Every tag that was read can be written, and the tool reads back what it wrote.
    const std::optional<uint32_t> n = render_id3_tag(parsed, 0, capacity, out);
    if (!n) std::abort();
    if (*n > 0 && (out.size() != *n + 2u || !parse_id3_tag(out.data() + 2, out.size() - 2))) std::abort();
    return 0;
}
