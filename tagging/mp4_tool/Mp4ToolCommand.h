#pragma once

namespace vorn::mp4_tool {

// vornmp4 FILE --artwork IMAGE [-o OUTPUT]: the tool's command line (also its help and list
// pages, and FILE --brands). Without -o the result is written beside FILE under a "-temp-" name;
// OUTPUT is another file than FILE. Anything the command line does not take is refused. FILE and
// OUTPUT hold their rewrite locks for the run. The program's exit status.
int vornmp4_command(int argc, char** argv);

} // namespace vorn::mp4_tool
