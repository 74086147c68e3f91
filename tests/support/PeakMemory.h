#pragma once

namespace vorn::test {

// The most memory the process takes from the object's making on, above what it took then: the
// peak resident set in a plain build; under AddressSanitizer, whose quarantine keeps freed blocks
// resident, the peak of the heap bytes allocated and not yet freed.
class PeakMemory {
public:
    PeakMemory();
    long long growth() const;

private:
    long long base_;
};

} // namespace vorn::test
