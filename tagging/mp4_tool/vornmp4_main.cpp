/*
 * Runs the vornmp4 command with the process's arguments and returns its status, holding a
 * platform::StopSignals for the whole run.
 */
#include "platform/foundation/StopSignals.h"
#include "tagging/mp4_tool/Mp4ToolCommand.h"

int main(int argc, char** argv)
{
    const platform::StopSignals stopSignals;
    return vorn::mp4_tool::vornmp4_command(argc, argv);
}
