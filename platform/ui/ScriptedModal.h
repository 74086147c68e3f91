#pragma once

#include "platform/ui/Modal.h"

#include <deque>
#include <memory>

namespace platform::ui {

// A responder that answers from a script and records every request, for tests and for
// running without a person. Unscripted alerts answer 0; unscripted panels are cancelled.
class ScriptedModal : public Modal {
public:
    int runAlert(const AlertRequest& request) override;
    std::optional<PanelResult> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<PanelResult> runSavePanel(const SavePanelRequest& request) override;

    std::deque<int> alertAnswers;
    std::deque<std::optional<PanelResult>> panelAnswers;  // shared by open and save panels

    std::vector<AlertRequest> alerts;
    std::vector<OpenPanelRequest> openPanels;
    std::vector<SavePanelRequest> savePanels;
};

// Installs a ScriptedModal for its lifetime and restores the previous responder afterwards.
class ScopedScriptedModal {
public:
    ScopedScriptedModal();
    ~ScopedScriptedModal();
    ScopedScriptedModal(const ScopedScriptedModal&) = delete;
    ScopedScriptedModal& operator=(const ScopedScriptedModal&) = delete;

    ScriptedModal& operator*() const { return *modal_; }
    ScriptedModal* operator->() const { return modal_.get(); }

private:
    std::shared_ptr<ScriptedModal> modal_;
    std::shared_ptr<Modal> previous_;
};

} // namespace platform::ui
