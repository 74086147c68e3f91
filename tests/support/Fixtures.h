#pragma once

#include <optional>
#include <string>

namespace vorn::test {

// Path of a real-world sample file: "<folder>/<name>", the folder being $VORN_REAL_FIXTURES or,
// when that is unset, the shared fixtures' "real" folder beside the checkout. When the folder
// does not exist (a clone made elsewhere) the running test is skipped with a one-line reason;
// call it only from a test's body, its SetUp or a helper they call.
std::string realFixture(const std::string& name);
// The same path without skipping: nullopt when the folder does not exist, for a test whose
// real-world cases come on top of its own.
std::optional<std::string> realFixtureIfPresent(const std::string& name);

} // namespace vorn::test
