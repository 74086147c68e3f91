#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class HVSandBoxAlert;
}

// The explanation shown in the folder-permission panel, with a button to the maker's page.
class HVSandBoxAlert : public QWidget {
    Q_OBJECT
public:
    explicit HVSandBoxAlert(QWidget* parent = nullptr);
    ~HVSandBoxAlert() override;

    static const char* const kPermissionPage;

    void DetailInfoShow();

private:
    std::unique_ptr<Ui::HVSandBoxAlert> ui_;
};

// Installs the folder-grant panel: the modal folder panel with this explanation.
void installFolderGrantPanel();
