/*
 * Lets the delegate hold the converter and splitter controllers through their window interfaces,
 * and declares the factory functions that build them. Each adapter owns its controller, and its
 * controller() accessor gives calls the interface does not cover.
 */
#pragma once

#include "app/HVWindowInterfaces.h"

#include <memory>

// Forward declarations keep the controller headers out of every file that includes this one, which
// is why the destructors are declared here but defined out of line.
class HVConverterWindowController;
class HVSplitterWindowController;

// The converter and splitter window controllers as the delegate sees them.
class HVConverterWindowAdapter final : public HVConverterWindowInterface {
public:
    explicit HVConverterWindowAdapter(std::unique_ptr<HVConverterWindowController> controller);
    ~HVConverterWindowAdapter() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;
    void refreshConvertlistTable() override;
    void changeDarkModeOnOff() override;
    // Returns a reference to the owned controller, valid only while this adapter lives.
    HVConverterWindowController& controller() const { return *controller_; }

private:
    // Set once in the constructor and never reset.
    std::unique_ptr<HVConverterWindowController> controller_;
};

class HVSplitterWindowAdapter final : public HVSplitterWindowInterface {
public:
    explicit HVSplitterWindowAdapter(std::unique_ptr<HVSplitterWindowController> controller);
    ~HVSplitterWindowAdapter() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;
    void setOutFolder(const std::string& folder) override;
    void setCueTitle(const std::string& title) override;
    void setCueArtist(const std::string& artist) override;
    void setCueFilePath(const std::string& path) override;
    void setCueArray(const nlohmann::json& cueTracks) override;
    void initControls() override;
    void initControlsISO(bool dsf) override;
    void spliteFilesDefault() override;
    void spliteDSDFiles() override;
    HVSplitterWindowController& controller() const { return *controller_; }

private:
    std::unique_ptr<HVSplitterWindowController> controller_;
};

// The production factories' products.
std::unique_ptr<HVConverterWindowInterface> makeConverterWindow();
// Each call builds a new controller and adapter, and the caller owns the result.
std::unique_ptr<HVSplitterWindowInterface> makeSplitterWindow();
