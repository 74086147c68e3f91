// Seed files of the MPEG-4 fuzz targets: hand-built trees of the shapes the tool meets.
#include "tests/support/Mp4Fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorn::test;

namespace {

// A fragmented file as a streaming writer makes it: an empty moov, then fragments of 100 ms.
std::string fragmented(const char* movflags)
{
    // mkstemp makes and names the file, and writeM4a then writes to it by path; the bytes are read
    // back and the file is removed, so the seed exists only in memory.
    char path[] = "/tmp/vorn-fuzz-mp4-seed-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    ::close(fd);
    // Ten frames in fragments of 100000 microseconds give one frame to a fragment.
    mp4::M4aOptions o;
    o.movflags = movflags;
    o.fragmentMicroseconds = 100000;
    o.frames = 10;
    mp4::writeM4a(path, o);
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path);
    return bytes;
}

} // namespace

std::vector<std::string> vornFuzzSeeds()
{
    // Starts each seed from the default TinyOptions and applies the given setter, so each seed
    // differs from tinyM4a() only in the fields that setter changes.
    const auto tiny = [](auto set) {
        mp4::TinyOptions o;
        set(o);
        return mp4::tinyM4a(o);
    };
    // A cover item with a data full box, made with 13, whose payload is a zero word followed by
    // picture bytes, plus a name box.
    const std::string covr = mp4::box("covr", mp4::fullBox("data", 13, mp4::be32(0) + "\xFF\xD8\xFF\xE0jpeg")
            + mp4::fullBox("name", 0, "front"));
    // A reverse-DNS item, whose mean, name and data children all sit inside one "----" box.
    const std::string reverseDns = mp4::box("----", mp4::fullBox("mean", 0, "com.apple.iTunes") + mp4::fullBox("name", 0, "iTunNORM")
            + mp4::fullBox("data", 1, mp4::be32(0) + "x"));
    // The seeds cover both orders of mdat and moov, 64-bit chunk offsets and mdat size, an mdat
    // running to the end, trailing zero bytes, a missing dinf, an external data reference, other
    // brands, a keys box, a top-level uuid and two fragmented layouts.
    return {
        mp4::tinyM4a(),
        tiny([](auto& o) { o.mdatFirst = false; }),
        tiny([](auto& o) { o.co64 = true; o.mdat64 = true; }),
        tiny([](auto& o) { o.mdatFirst = false; o.mdatToEnd = true; }),
        tiny([](auto& o) { o.withTags = false; o.trailingZeros = 6; }),
        tiny([](auto& o) { o.withDinf = false; }),
        tiny([](auto& o) { o.drefFlags = 0; o.drefLocation = "file:///x.m4a"; }),
        tiny([&](auto& o) { o.extraItems = covr + reverseDns; }),
        tiny([](auto& o) { o.brand = "MSNV"; }),
        tiny([](auto& o) { o.brand = "3gp6"; o.extraUserData = mp4::fullBox("titl", 0, mp4::be16(5575) + "t"); }),
        tiny([](auto& o) { o.extraMeta = mp4::fullBox("keys", 0, mp4::be32(0)); }),
        tiny([](auto& o) { o.extraFileLevel = mp4::box("uuid", std::string(16, '\x11') + "xyz"); }),
        fragmented("frag_keyframe+empty_moov"),
        fragmented("frag_keyframe+empty_moov+default_base_moof"),
    };
}
