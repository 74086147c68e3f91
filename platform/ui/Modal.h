#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform::ui {

enum class AlertStyle { Informational, Warning, Critical };

struct AlertRequest {
    QString message;
    QString informativeText;
    QStringList buttons;  // first is the default; empty means one "OK"
    AlertStyle style = AlertStyle::Warning;
};

// A pop-up choice shown beside the panel's own controls (format of a saved file, ...).
struct AccessoryField {
    QString label;
    QStringList choices;
    int selected = 0;
};

// Open panel: files, folders or both; one or several; filtered by extensions.
struct OpenPanelRequest {
    QString message;
    QString prompt;              // the default button's title
    QString startFolder;
    bool chooseFiles = true;
    bool chooseFolders = false;
    bool multiple = false;
    bool canCreateFolders = false;
    QStringList fileTypes;       // extensions without dot; empty = every file
    // An explanatory view (built on the main thread when the panel opens); may be empty.
    std::function<QWidget*()> accessoryView;
    QString accessoryName;       // names the accessory for responders that draw none
    std::vector<AccessoryField> fields;
};

struct SavePanelRequest {
    QString message;
    QString prompt;
    QString startFolder;
    QString fileName;
    QStringList fileTypes;
    bool canCreateFolders = true;
    std::vector<AccessoryField> fields;
};

struct PanelResult {
    QStringList paths;
    std::vector<int> fieldChoices;  // index chosen in each accessory field, in order
};

// Alerts and panels. Every modal question of the application goes through the current
// responder, which tests replace so that nothing ever waits for a person.
class Modal {
public:
    virtual ~Modal() = default;
    // Index of the button pressed, or kAlertNoChoice when the alert ended without one (the
    // program quit while it was open): callers treat that as Cancel.
    virtual int runAlert(const AlertRequest& request) = 0;
    static constexpr int kAlertNoChoice = -1;
    // nullopt when cancelled.
    virtual std::optional<PanelResult> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<PanelResult> runSavePanel(const SavePanelRequest& request) = 0;
};

// The responder in use (the Qt dialogs unless replaced).
std::shared_ptr<Modal> modal();
// Replaces the responder; nullptr restores the Qt dialogs. Returns the previous one.
std::shared_ptr<Modal> setModal(std::shared_ptr<Modal> responder);

// Shortcut: an alert with one "OK" button (already localized texts).
void showAlert(const QString& message, const QString& informativeText,
               AlertStyle style = AlertStyle::Warning);

} // namespace platform::ui
