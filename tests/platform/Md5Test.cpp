/*
 * Compares md5Hex with fixed digests for empty input, an 80-byte input longer than one 64-byte
 * block, and a two-byte string with a NUL, which is built with an explicit length so it is not cut
 * short.
 */
#include "platform/foundation/Md5.h"

#include <gtest/gtest.h>

TEST(Md5, KnownVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& [input, digest] : vectors)
        EXPECT_EQ(platform::md5Hex(input), digest) << input;
}
