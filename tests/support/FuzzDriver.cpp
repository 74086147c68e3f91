// Stand-in for libFuzzer where the compiler has none: runs LLVMFuzzerTestOneInput over seed
// inputs and a fixed number of deterministic mutations of them, so the target also runs under
// the sanitizers of an ordinary build. Usage: <target> [iterations]
// Seeds come from vornFuzzSeeds(), defined by the target's seed file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<std::string> vornFuzzSeeds();

namespace {

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, std::mt19937& rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t at = rng() % s.size();
        switch (rng() % 5) {
        case 0: s[at] = static_cast<char>(s[at] ^ (1u << (rng() % 8))); break;
        case 1: s[at] = static_cast<char>(rng()); break;
        case 2: // a size-like value
            for (int i = 0; i < 4 && at + i < s.size(); ++i)
                s[at + i] = static_cast<char>((rng() % 3 == 0) ? 0xff : (rng() % 3 == 0 ? 0 : rng()));
            break;
        case 3: s.resize(at); break;
        case 4: s.insert(at, std::string(1 + rng() % 16, static_cast<char>(rng()))); break;
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    const auto seeds = vornFuzzSeeds();
    for (const auto& s : seeds)
        run(s);
    std::mt19937 rng(20240601);
    for (long i = 0; i < iterations; ++i)
        run(mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], rng));
    std::printf("%zu seeds, %ld mutations\n", seeds.size(), iterations);
    return 0;
}
