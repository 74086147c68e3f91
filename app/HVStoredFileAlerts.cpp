/*
 * Turns reports of stored-file problems, which may come from any thread, into one alert on the
 * main thread. The listener appends each message under the mutex and posts showPending only when
 * the list was empty, so later messages join the alert already queued.
 */
#include "app/HVStoredFileAlerts.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StoredFile.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PathText.h"

#include <QStringList>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex pendingMutex;
std::vector<std::string> pending;  // guarded by pendingMutex; an alert is queued while not empty

void showPending()
{
    std::vector<std::string> messages;
    {
        std::lock_guard lock(pendingMutex);
        // Swapping empties pending under the lock, so a message arriving after this starts a new
        // alert instead of being lost.
        messages.swap(pending);
    }
    QStringList lines;
    for (const std::string& message : messages)
        lines << platform::ui::pathToQString(message);
    platform::ui::showAlert(platform::ui::localized("Vorn Player could not read or save one of its files."),
                            lines.join(QLatin1Char('\n')), platform::ui::AlertStyle::Critical);
}

} // namespace

void tellStoredFileProblems()
{
    platform::setStoredFileProblemListener([](const std::string& message) {
        bool queue = false;
        {
            std::lock_guard lock(pendingMutex);
            // Only the first message of a batch posts; the rest ride on that post.
            queue = pending.empty();
            pending.push_back(message);
        }
        if (queue)
            platform::mainQueue().post(showPending);
    });
}
