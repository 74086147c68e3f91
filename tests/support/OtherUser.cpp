/*
 * Lets a test run code as the unprivileged account kOtherUser and prepares folders for it.
 * asOtherUser forks and, in the child, drops supplementary groups, then gid, then uid, runs the
 * callback and exits with its result, which the parent reads back. SharedAndPrivate makes a folder
 * anyone may write next to an owner-only folder holding the victim file and its hard link.
 */
#include "tests/support/OtherUser.h"

#include "tests/support/TempDir.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace vorn::test {

bool canActAsOtherUser()
{
    return ::geteuid() == 0;
}

bool asOtherUser(const std::function<bool()>& act)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Groups and gid are changed before setuid, because after setuid the child may no longer
        // change them; exit code 2 marks a failed switch, which the parent reports as false.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SharedAndPrivate::SharedAndPrivate(const std::string& root, const std::string& content)
    : shared(root + "/shared"), privateFolder(root + "/private"), victim(privateFolder + "/private")
{
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(privateFolder);
    ::chmod(root.c_str(), 0755);
    ::chmod(shared.c_str(), 0777);
    ::chmod(privateFolder.c_str(), 0700);
    writeFile(victim, content);
    ::chmod(victim.c_str(), 0600);
    ::link(victim.c_str(), (privateFolder + "/private-backup").c_str());
}

} // namespace vorn::test
