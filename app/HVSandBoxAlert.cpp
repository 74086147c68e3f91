/*
 * Provides the explanation widget shown in the folder-permission panel and installs the two
 * callbacks that HVFolderGrant calls. The first runs a modal folder chooser and returns the chosen
 * paths. The second reports a grant that could not be stored.
 */
#include "app/HVSandBoxAlert.h"

#include "ui_HVSandBoxAlert.h"

#include "core/HVFolderGrant.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

using platform::ui::localized;

const char* const HVSandBoxAlert::kPermissionPage = "https://vornplayer.app/help/folder-permission";

HVSandBoxAlert::HVSandBoxAlert(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::HVSandBoxAlert>())
{
    ui_->setupUi(this);
    ui_->labelInfo->setText(localized("Vorn Player could not read this file. Choose the folder that holds your "
                                      "music, or the whole disk, to let it read the files there."));
    ui_->btnDetail->setText(localized("More Information"));
    // The button opens the help page in the desktop's web browser.
    connect(ui_->btnDetail, &QPushButton::clicked, this, [this] { DetailInfoShow(); });
}

HVSandBoxAlert::~HVSandBoxAlert() = default;

void HVSandBoxAlert::DetailInfoShow()
{
    platform::ui::openWebUrl(kPermissionPage);
}

void installFolderGrantPanel()
{
    HVFolderGrant::setPanel(
        [](const HVFolderGrant::PanelRequest& request) -> std::optional<std::vector<std::string>> {
            platform::ui::OpenPanelRequest panel;
            panel.chooseFiles = false;
            panel.chooseFolders = true;
            panel.multiple = true;
            panel.message = localized("Sandbox Permisson");
            panel.prompt = localized("Allow Permission");
            panel.startFolder = QString::fromStdString(request.startFolder);
            // The explanation is attached only when the request asks for it; each run of the panel
            // gets a newly created widget from the factory.
            if (request.showAccessory) {
                panel.accessoryName = QStringLiteral("HVSandBoxAlert");
                panel.accessoryView = [] { return new HVSandBoxAlert; };
            }
            // Blocks until the modal panel is closed.
            const auto chosen = platform::ui::modal()->runOpenPanel(panel);
            if (!chosen)
                return std::nullopt;
            std::vector<std::string> folders;
            for (const QString& path : chosen->paths)
                folders.push_back(path.toStdString());
            return folders;
        },
        [](const std::string& path) {
            platform::ui::showAlert(localized("The folder permission could not be stored."),
                                    QString::fromStdString(path), platform::ui::AlertStyle::Critical);
        });
}
