#pragma once

#include <string>

namespace vorn::test {

// Path of a real-world sample file: "<folder>/<name>", the folder being $VORN_REAL_FIXTURES or,
// when that is unset, the shared fixtures' "real" folder beside the checkout. When the folder
// does not exist (a clone made elsewhere) the running test is skipped with a one-line reason;
// call it only from a test's body, its SetUp or a helper they call.
std::string realFixture(const std::string& name);

} // namespace vorn::test
