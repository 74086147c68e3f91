#pragma once

#include <string>

namespace vorn::test {

// Path of a real-world sample file in the shared fixtures folder ("real/<name>").
std::string realFixture(const std::string& name);

} // namespace vorn::test
