#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn::test {

// A built program started as a shell would start it: the signals a test process may ignore are at
// their defaults, standard output goes to a descriptor or a file, standard error to a file, and a
// file size limit (ulimit -f) may be set.
struct ProgramLaunch {
    std::vector<std::string> argv;   // the program first
    int stdoutFd = -1;               // -1: stdoutPath
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
    int stderrFd = -1;               // -1: stderrPath
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string workingFolder;       // empty: the test's
    int fileMask = -1;               // the umask; -1: the test's
    std::vector<int> ignoredSignals; // ignored as nohup or a shell's background job leaves them
    std::string stdinPath;           // standard input read from this file; empty: the test's
};

// The process id, -1 when it could not be started.
pid_t launchProgram(const ProgramLaunch& launch);

struct ProgramEnd {
    int status = -1;   // exit status, -1 when the program ended by a signal
    int signal = 0;    // the signal that ended it
};
ProgramEnd waitProgram(pid_t pid);

struct ProgramRun {
    int status = -1; // the exit status; -1 when the program did not start or did not exit
    std::string out, err;
};

// Runs a built program with the arguments and this process's environment, its standard output
// and error caught in files of `folder`, and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

// Runs a built program with standard output and error on a terminal (a pseudo-terminal in raw
// mode, so the bytes arrive as written) and waits for it; `out` holds what the terminal received.
ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args);

} // namespace vorn::test
