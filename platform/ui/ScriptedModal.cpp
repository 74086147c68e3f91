/*
 * Scripted Modal responder that records each request, then answers from front-of-queue scripted
 * replies, falling back to 0 or cancel once the queue is empty. ScopedScriptedModal installs one
 * for its lifetime and restores the previous responder on destruction.
 */
#include "platform/ui/ScriptedModal.h"

namespace platform::ui {

int ScriptedModal::runAlert(const AlertRequest& request)
{
    // The request is recorded before the answer is chosen, so unscripted calls are recorded too.
    alerts.push_back(request);
    if (alertAnswers.empty())
        return 0;
    const int answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

std::optional<PanelResult> ScriptedModal::runOpenPanel(const OpenPanelRequest& request)
{
    openPanels.push_back(request);
    // One queue serves both panel kinds: with answers [A, B], an open panel followed by a save
    // panel gets A and then B.
    if (panelAnswers.empty())
        return std::nullopt;
    auto answer = panelAnswers.front();
    panelAnswers.pop_front();
    return answer;
}

std::optional<PanelResult> ScriptedModal::runSavePanel(const SavePanelRequest& request)
{
    savePanels.push_back(request);
    if (panelAnswers.empty())
        return std::nullopt;
    auto answer = panelAnswers.front();
    panelAnswers.pop_front();
    return answer;
}

ScopedScriptedModal::ScopedScriptedModal()
    : modal_(std::make_shared<ScriptedModal>()), previous_(setModal(modal_))
{
}

ScopedScriptedModal::~ScopedScriptedModal()
{
    // A null previous responder restores the Qt dialogs.
    setModal(previous_);
}

} // namespace platform::ui
