/*
 * Holds the process-wide Modal responder behind a mutex, a QtModal by default, so that another can
 * be swapped in; showAlert runs through whichever responder is current.
 */
#include "platform/ui/Modal.h"

#include "platform/ui/QtModal.h"

#include <mutex>

namespace platform::ui {

namespace {
std::mutex responderMutex;
std::shared_ptr<Modal>& currentResponder()
{
    static std::shared_ptr<Modal> responder = std::make_shared<QtModal>();
    return responder;
}
} // namespace

std::shared_ptr<Modal> modal()
{
    std::lock_guard lock(responderMutex);
    return currentResponder();
}

std::shared_ptr<Modal> setModal(std::shared_ptr<Modal> responder)
{
    std::lock_guard lock(responderMutex);
    auto previous = currentResponder();
    // A null replacement installs a new QtModal, so modal() never yields null.
    currentResponder() = responder ? std::move(responder) : std::make_shared<QtModal>();
    return previous;
}

void showAlert(const QString& message, const QString& informativeText, AlertStyle style)
{
    modal()->runAlert(AlertRequest{message, informativeText, {}, style});
}

} // namespace platform::ui
