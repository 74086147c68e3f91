#include "tagging/flac_tool/MetadataTool.h"

int main(int argc, char* argv[])
{
    return vorn::flac_tool::metadata_tool_main(argc, argv);
}
