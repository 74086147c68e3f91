/*
 * Implements every HVConverterView callback as a no-op, so converter jobs can run in tests without
 * a window; status, list, error, progress and cancel-alert notifications are all dropped.
 */
#pragma once

#include "Converter/encoder/HVConverterJobs.h"

namespace vorn::test {

// A converter window that shows nothing.
struct QuietConverterView : HVConverterView {
    void disableControls(Sender) override {}
    void enableControls(Sender) override {}
    void statusChanged(int64_t, int) override {}
    void listChanged() override {}
    void showErrorCount(uint64_t) override {}
    void showProgressCount(uint64_t, uint64_t) override {}
    void progress(int32_t, int32_t, int32_t) override {}
    void showWaitingForCancelAlert() override {}
};

} // namespace vorn::test
