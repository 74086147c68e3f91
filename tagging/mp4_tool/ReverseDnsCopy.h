#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::mp4_tool {

// One value of a '----' item of an iTunes-style ilst.
struct ReverseDnsValue {
    std::string domain;
    std::string name;
    uint32_t dataType = 1;
    std::string value;
    bool operator==(const ReverseDnsValue&) const = default;
};

// The '----' values of an MPEG-4 file in file order; empty when it has none or cannot be read.
std::vector<ReverseDnsValue> read_reverse_dns_items(const std::string& path);

// Writes `media` with the values set to outPath (a value replaces one of the same name in the
// iTunes domain, and is added in any other domain). True when outPath was written.
bool write_reverse_dns_items(const std::string& media, const std::vector<ReverseDnsValue>& values,
    const std::string& outPath);

} // namespace vorn::mp4_tool
