#pragma once

#include "platform/ui/Modal.h"

namespace platform::ui {

// The real responder: QMessageBox and QFileDialog, run modally on the main thread. Their
// event loops keep serving the main queue.
class QtModal : public Modal {
public:
    int runAlert(const AlertRequest& request) override;
    std::optional<PanelResult> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<PanelResult> runSavePanel(const SavePanelRequest& request) override;
};

} // namespace platform::ui
