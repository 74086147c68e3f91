#include "tests/support/Fixtures.h"

namespace vorn::test {

std::string realFixture(const std::string& name)
{
    return std::string(VORN_SHARED_FIXTURES) + "/real/" + name;
}

} // namespace vorn::test
