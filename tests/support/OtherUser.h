#pragma once

#include <functional>
#include <string>

namespace vorn::test {

// The unprivileged account (uid and gid 65534) that plays another user of the machine.
inline constexpr unsigned kOtherUser = 65534;

// Whether this process can act as the other user (it runs as root, as CI does).
bool canActAsOtherUser();

// Runs `act` in a child process that switched to the other user; whether it returned true there.
bool asOtherUser(const std::function<bool()>& act);

// A folder every user may write into, without the sticky bit, so that the other user may rename
// and remove what is in it (a shared folder), and a folder only this user may enter, with a file
// of the victim's in it ("private" holding `content`, also linked as "private-backup").
struct SharedAndPrivate {
    explicit SharedAndPrivate(const std::string& root, const std::string& content = "the victim's own bytes");
    std::string shared;
    std::string privateFolder;
    std::string victim;   // privateFolder + "/private"
};

} // namespace vorn::test
