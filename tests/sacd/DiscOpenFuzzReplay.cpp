// Runs the disc_open fuzz entry over images from the builder and a fixed series of mutations
// of them, for compilers without libFuzzer. Argument: number of mutated inputs, or
// "--seeds DIR" to write the builder's images as a seed corpus for the libFuzzer target.

#include "tests/support/SacdImage.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace img = vorn::test::sacdimage;

namespace {

std::vector<std::string> seeds()
{
    std::vector<img::Disc> discs;
    discs.push_back(img::stereoDisc());
    img::Disc hybrid = img::stereoDisc();
    hybrid.multichannel = img::multichannelArea();
    hybrid.twoChannel->textChannels = 2;
    discs.push_back(hybrid);
    img::Disc access = img::stereoDisc();
    access.twoChannel->accessList = true;
    discs.push_back(access);
    // From the Master TOC to the end of the last Area TOC: disc_open reads nothing else.
    std::vector<std::string> out;
    for (const auto& d : discs) {
        const img::Image image = img::build(d);
        const img::AreaLayout& last = image.multichannel.toc ? image.multichannel : image.twoChannel;
        const std::size_t begin = img::kMasterTocSector * img::kSectorSize;
        const std::size_t end = (last.toc + last.tocLength) * img::kSectorSize;
        out.push_back(image.bytes.substr(begin, end - begin));
    }
    return out;
}

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--seeds") {
        const std::vector<std::string> images = seeds();
        for (std::size_t i = 0; i < images.size(); ++i)
            vorn::test::writeFile(std::filesystem::path(argv[2]) / ("seed" + std::to_string(i)), images[i]);
        return 0;
    }
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    // The parser's messages would drown the output.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);

    const std::vector<std::string> base = seeds();
    std::mt19937 random(20261215);
    for (const auto& s : base)
        run(s);
    for (long i = 0; i < count; ++i) {
        std::string input = base[static_cast<std::size_t>(i) % base.size()];
        // Most mutations land in the Master TOC and its texts (10 sectors) or in the Area
        // TOCs that follow them.
        const std::size_t master = 10 * img::kSectorSize;
        const std::size_t areas = input.size() - master;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const unsigned region = random() % 5;
            const std::size_t at = region < 2 ? random() % master
                                   : region < 4 ? master + random() % areas
                                                : random() % input.size();
            switch (random() % 4) {
            case 0: input[at] = static_cast<char>(random()); break;
            case 1: input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8))); break;
            case 2: input[at] = static_cast<char>(random() % 2 ? 0xFF : 0x00); break;
            default:
                if (at + 1 < input.size())
                    input[at + 1] = input[at] = static_cast<char>(0xFF);
                break;
            }
        }
        if (random() % 10 == 0)
            input.resize(random() % input.size());
        run(input);
    }
    std::printf("disc_open: %ld mutated inputs\n", count);
    return 0;
}
