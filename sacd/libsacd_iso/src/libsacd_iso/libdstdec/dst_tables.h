#pragma once

#include <array>
#include <cstdint>

// Probability of the arithmetic decoder's first bit: 1 + the 7-bit reversal of i.
inline constexpr std::array<uint8_t, 128> dst_start_probability = [] {
    std::array<uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i) {
        int r = 0;
        for (int b = 0; b < 7; ++b)
            if (i & (1 << b))
                r |= 1 << (6 - b);
        t[i] = static_cast<uint8_t>(1 + r);
    }
    return t;
}();

// A 4-bit value spread into four bytes of 0 or 1, most significant bit first.
inline constexpr std::array<std::array<uint8_t, 4>, 16> dst_spread4 = [] {
    std::array<std::array<uint8_t, 4>, 16> t{};
    for (int v = 0; v < 16; ++v)
        for (int b = 0; b < 4; ++b)
            t[v][b] = static_cast<uint8_t>((v >> (3 - b)) & 1);
    return t;
}();

// Coefficient prediction of coded filters and probability tables; method m uses m + 1 taps.
inline constexpr int dst_filter_prediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}};
inline constexpr int dst_ptable_prediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}};

// floor(v / 8) for any sign.
constexpr int dst_floor_div8(int v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }
