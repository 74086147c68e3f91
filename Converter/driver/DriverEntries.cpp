/*
 * Exports the C entry points of the driver, each of which forwards to a fixed DriverInstance. The
 * five work slots, the splitter and the metadata variant each have their own instance. Calls made
 * through different entries never share run state, and two concurrent calls through the same entry
 * meet that instance's running guard.
 */
#include "Converter/driver/DriverEntries.h"

#include "Converter/driver/DriverInstance.h"

// Token pasting builds av_N_encoder_main, av_N_encoder_cancel and av_N_encoder_reset_cancel from
// the literal N, which also selects the slot.
#define VORN_DRIVER_ENTRIES(N)                                                                          \
    int32_t av_##N##_encoder_main(int32_t encodeIndex, int argc, char** argv,                          \
                                  av_encoder_progress_fn progress)                                     \
    {                                                                                                   \
        return driver::DriverInstance::workSlot(N).main(encodeIndex, argc, argv, progress);            \
    }                                                                                                   \
    void av_##N##_encoder_cancel(void) { driver::DriverInstance::workSlot(N).cancel(); }               \
    void av_##N##_encoder_reset_cancel(void) { driver::DriverInstance::workSlot(N).resetCancel(); }

extern "C" {
VORN_DRIVER_ENTRIES(0)
VORN_DRIVER_ENTRIES(1)
VORN_DRIVER_ENTRIES(2)
VORN_DRIVER_ENTRIES(3)
VORN_DRIVER_ENTRIES(4)

int32_t av_split_encoder_main(int32_t encodeIndex, int argc, char** argv, av_encoder_progress_fn progress)
{
    return driver::DriverInstance::splitter().main(encodeIndex, argc, argv, progress);
}
void av_split_encoder_cancel(void) { driver::DriverInstance::splitter().cancel(); }
void av_split_encoder_reset_cancel(void) { driver::DriverInstance::splitter().resetCancel(); }

int32_t meta_encoder_main(int argc, char** argv, meta_encoder_progress_fn progress)
{
    return driver::DriverInstance::metadataInstance().metaMain(argc, argv, progress);
}
}
