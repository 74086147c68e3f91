/*
 * Runs the FLAC metadata tool while a StopSignals object stays alive for the whole run.
 */
#include "platform/foundation/StopSignals.h"
#include "tagging/flac_tool/MetadataTool.h"

int main(int argc, char* argv[])
{
    const platform::StopSignals stopSignals;
    return vorn::flac_tool::metadata_tool_main(argc, argv);
}
