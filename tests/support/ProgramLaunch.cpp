/*
 * Starts built programs the way a shell would and collects their results. launchProgram forks and,
 * in the child, redirects the standard streams, resets signal dispositions and the signal mask,
 * applies the file size limit, working folder and umask, then execs. waitProgram reaps the child
 * and decodes its status. runProgram and runOnTerminal fill a ProgramLaunch, catch output in files
 * or through a pseudo-terminal, and wait for the end.
 */
#include "tests/support/ProgramLaunch.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn::test {

pid_t launchProgram(const ProgramLaunch& launch)
{
    // execve takes mutable char* arguments, so they point into copies built before the fork; the
    // child then needs no allocation.
    std::vector<std::string> copies = launch.argv;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Fewer than two entries means argv was empty apart from the terminating null, so there is no
    // program to run.
    if (argv.size() < 2)
        return -1;
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls between fork and exec.
    const int out = launch.stdoutFd >= 0 ? launch.stdoutFd
                                         : ::open(launch.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = launch.stderrFd >= 0 ? launch.stderrFd
                                         : ::open(launch.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit code 127 reports any setup failure in the child, the code shells use for a command that
    // cannot run; waitProgram returns it as the status.
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(127);
    if (!launch.stdinPath.empty()) {
        const int in = ::open(launch.stdinPath.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0)
            ::_exit(127);
    }
    // Ignored dispositions survive exec, so these are put back to default first; the next loop
    // then ignores only the signals this launch asks for.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        ::signal(sig, SIG_DFL);
    for (int sig : launch.ignoredSignals)
        ::signal(sig, SIG_IGN);
    // The signal mask also survives exec, so it is emptied for the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
    // RLIM_INFINITY leaves the inherited limit as it is; any other value sets both soft and hard
    // limits, so the program cannot raise it again.
    if (launch.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(127);
    if (!launch.workingFolder.empty() && ::chdir(launch.workingFolder.c_str()) != 0)
        ::_exit(127);
    if (launch.fileMask >= 0)
        ::umask(static_cast<mode_t>(launch.fileMask));
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
}

ProgramEnd waitProgram(pid_t pid)
{
    ProgramEnd end;
    int status = 0;
    // A pid of -1 from a failed launch, or a failed wait, leaves status -1 and signal 0.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return end;
    if (WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    ProgramLaunch launch;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.stdoutPath = folder + "/program-stdout";
    launch.stderrPath = folder + "/program-stderr";
    ProgramRun run;
    run.status = waitProgram(launchProgram(launch)).status;
    // The files are read only after the wait, so they hold everything the program wrote; they are
    // removed afterwards so the folder can be reused.
    run.out = readFile(launch.stdoutPath);
    run.err = readFile(launch.stderrPath);
    ::unlink(launch.stdoutPath.c_str());
    ::unlink(launch.stderrPath.c_str());
    return run;
}

ProgramRun runOnTerminal(const std::string& program, const std::vector<std::string>& args)
{
    ProgramRun run;
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal, and
    // O_CLOEXEC keeps both ends out of the program except through the dup2 onto its standard
    // streams.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0)
            ::close(master);
        return run;
    }
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (terminal < 0 || ::tcgetattr(terminal, &raw) != 0) {
        ::close(master);
        return run;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    ProgramLaunch launch;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.stdoutFd = terminal;
    launch.stderrFd = terminal;
    const pid_t pid = launchProgram(launch);
    ::close(terminal);
    // Read until the program's end closes the terminal's last descriptor.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file, or an error other than EINTR, ends the loop; once no descriptor of the
        // terminal is left, reading the master returns no more data.
        if (n <= 0)
            break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    // The child is reaped only after its output is drained, so it cannot block on a full terminal
    // buffer while the parent waits.
    run.status = waitProgram(pid).status;
    return run;
}

} // namespace vorn::test
