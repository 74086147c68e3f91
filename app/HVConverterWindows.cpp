/*
 * Wraps the converter and splitter window controllers behind the delegate's window interfaces, and
 * builds them for the production factories. Each adapter owns its controller through a unique_ptr
 * and passes every interface call straight through, with no state of its own. Both make functions
 * hand their controller the shared global data. Only the converter also receives a callback, which
 * saves the setup data.
 */
#include "app/HVConverterWindows.h"

#include "Converter/ui/HVConverterWindowController.h"
#include "Converter/ui/HVSplitterWindowController.h"
#include "core/HVGlobalData.h"

HVConverterWindowAdapter::HVConverterWindowAdapter(std::unique_ptr<HVConverterWindowController> controller)
    : controller_(std::move(controller))
{
}

// Defaulted here rather than in the header, because unique_ptr can only delete a complete
// controller type and the header sees just forward declarations.
HVConverterWindowAdapter::~HVConverterWindowAdapter() = default;

// Every forwarder dereferences controller_ unchecked, so each adapter must be built with a
// non-null controller.
QWidget* HVConverterWindowAdapter::window() const { return controller_->window(); }
void HVConverterWindowAdapter::showWindow() { controller_->showWindow(); }
void HVConverterWindowAdapter::close() { controller_->close(); }
void HVConverterWindowAdapter::refreshConvertlistTable() { controller_->refreshConvertlistTable(); }
void HVConverterWindowAdapter::changeDarkModeOnOff() { controller_->changeDarkModeOnOff(); }

HVSplitterWindowAdapter::HVSplitterWindowAdapter(std::unique_ptr<HVSplitterWindowController> controller)
    : controller_(std::move(controller))
{
}

HVSplitterWindowAdapter::~HVSplitterWindowAdapter() = default;

QWidget* HVSplitterWindowAdapter::window() const { return controller_->window(); }
void HVSplitterWindowAdapter::showWindow() { controller_->showWindow(); }
void HVSplitterWindowAdapter::close() { controller_->close(); }
void HVSplitterWindowAdapter::setOutFolder(const std::string& folder) { controller_->setOutFolder(folder); }
void HVSplitterWindowAdapter::setCueTitle(const std::string& title) { controller_->setCueTitle(title); }
void HVSplitterWindowAdapter::setCueArtist(const std::string& artist) { controller_->setCueArtist(artist); }
void HVSplitterWindowAdapter::setCueFilePath(const std::string& path) { controller_->setCueFilePath(path); }
void HVSplitterWindowAdapter::setCueArray(const nlohmann::json& cueTracks) { controller_->setCueArray(cueTracks); }
void HVSplitterWindowAdapter::initControls() { controller_->initControls(); }
void HVSplitterWindowAdapter::initControlsISO(bool dsf) { controller_->initControlsISO(dsf); }
void HVSplitterWindowAdapter::spliteFilesDefault() { controller_->spliteFilesDefault(); }
void HVSplitterWindowAdapter::spliteDSDFiles() { controller_->spliteDSDFiles(); }

std::unique_ptr<HVConverterWindowInterface> makeConverterWindow()
{
    HVConverterWindowController::Deps deps;
    // Saves through the same global setup store that the setup and EQ windows write to.
    deps.saveSetupData = [] { HVGlobalData::saveSetupData(); };
    return std::make_unique<HVConverterWindowAdapter>(
        std::make_unique<HVConverterWindowController>(HVGlobalData::theGlobalData(), std::move(deps)));
}

// Unlike the converter, the splitter controller gets only the global data and no save callback.
std::unique_ptr<HVSplitterWindowInterface> makeSplitterWindow()
{
    return std::make_unique<HVSplitterWindowAdapter>(
        std::make_unique<HVSplitterWindowController>(HVGlobalData::theGlobalData()));
}
