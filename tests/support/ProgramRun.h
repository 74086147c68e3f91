#pragma once

#include <string>
#include <vector>

namespace vorn::test {

struct ProgramRun {
    int status = -1; // the exit status; -1 when the program did not start or did not exit
    std::string out, err;
};

// Runs a built program with the arguments and this process's environment, its standard output
// and error caught in files of `folder`, and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

} // namespace vorn::test
