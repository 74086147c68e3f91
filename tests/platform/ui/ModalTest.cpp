/*
 * Tests the modal responder layer. modal() normally returns QtModal. ScopedScriptedModal swaps in
 * a responder that answers from queued alertAnswers and panelAnswers and records each request,
 * then restores QtModal when it ends. The translation helpers are checked with nothing installed.
 * The later tests drive the real Qt dialogs: a timer polls for the active modal widget while
 * runAlert or runOpenPanel spins its own loop, then presses a button, sends Esc, closes the box or
 * selects items.
 */
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/QtModal.h"
#include "platform/ui/ScriptedModal.h"
#include "tests/support/QtTestApp.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;

TEST(Modal, DefaultResponderIsTheQtDialogs)
{
    EXPECT_NE(dynamic_cast<QtModal*>(modal().get()), nullptr);
}

TEST(Modal, ScriptedResponderAnswersAndRecords)
{
    {
        ScopedScriptedModal scripted;
        // The first alert answers with button index 1.
        scripted->alertAnswers = {1};
        // Queues one open-panel answer holding two paths.
        scripted->panelAnswers.push_back(PanelResult{{"/music/a.flac", "/music/b"}, {}});

        EXPECT_EQ(modal()->runAlert({"Message", "Details", {"OK", "Cancel"}, AlertStyle::Warning}), 1);
        // showAlert also goes through modal(), so it is recorded as the second alert.
        showAlert("Second", "More");
        OpenPanelRequest open;
        open.chooseFolders = true;
        open.multiple = true;
        open.fileTypes = {"flac", "dsf"};
        open.startFolder = "/music";
        const auto chosen = modal()->runOpenPanel(open);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->paths, (QStringList{"/music/a.flac", "/music/b"}));
        SavePanelRequest save;
        save.message = "Save";
        save.startFolder = "/tmp";
        save.fileName = "list.vnl";
        save.fileTypes = {"vnl"};
        // The only panel answer went to the open panel, so the save panel gets no result.
        EXPECT_FALSE(modal()->runSavePanel(save));

        ASSERT_EQ(scripted->alerts.size(), 2u);
        EXPECT_EQ(scripted->alerts[0].message, "Message");
        EXPECT_EQ(scripted->alerts[1].informativeText, "More");
        ASSERT_EQ(scripted->openPanels.size(), 1u);
        EXPECT_EQ(scripted->openPanels[0].fileTypes, (QStringList{"flac", "dsf"}));
        EXPECT_EQ(scripted->openPanels[0].startFolder, "/music");
        ASSERT_EQ(scripted->savePanels.size(), 1u);
        EXPECT_EQ(scripted->savePanels[0].fileName, "list.vnl");
    }
    // Leaving the scope puts the Qt responder back.
    EXPECT_NE(dynamic_cast<QtModal*>(modal().get()), nullptr);
}

TEST(Localized, UnknownOrEnglishInstallsNothing)
{
    vorn::test::qtApp();
    // English, an unknown code and a missing folder all install nothing.
    EXPECT_FALSE(installTranslation("en"));
    EXPECT_FALSE(installTranslation("xx"));
    EXPECT_FALSE(installTranslation("ko", "/nonexistent"));
    // With no translation installed, text comes back as given and a label gains " :".
    EXPECT_EQ(localized("Preferences"), "Preferences");
    EXPECT_EQ(localizedLabel("Language"), "Language :");
    // The hyphen becomes an underscore after the vorn_ prefix.
    EXPECT_EQ(translationFileName("zh-Hans"), "vorn_zh_Hans");
}

} // namespace

#include "tests/support/AlertDriver.h"
#include "tests/support/PanelDriver.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>

namespace {

// The real alert: the pressed button's index, and no choice at all (the program quitting while
// the alert is open ends its loop) is kAlertNoChoice, never the first button.
TEST(QtModalAlert, AnswerIsThePressedButtonOrNoChoice)
{
    vorn::test::qtApp();
    // Builds an action that clicks the button whose text matches the title.
    auto press = [](const char* title) {
        return [title](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                if (button->text() == title)
                    button->click();
        };
    };
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        int expected;
    };
    const Case cases[] = {
        {"second button", press("Cancel"), 1},
        {"first button", press("Move to Trash"), 0},
        {"quit while open", [](QMessageBox&) { QCoreApplication::exit(0); }, platform::ui::Modal::kAlertNoChoice},
    };
    for (const Case& c : cases) {
        bool acted = false;
        // Polls every 10 ms from inside the alert's own event loop, since runAlert does not return
        // until the box ends.
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Waits until the box is shown with its buttons added, and acts only once per case.
            if (!box || acted || box->buttons().size() < 2)
                return;
            acted = true;
            c.act(*box);
        });
        driver.start();
        const int answer =
            platform::ui::QtModal().runAlert({"Move the selected files to the Trash?", "", {"Move to Trash", "Cancel"}});
        EXPECT_TRUE(acted) << c.name;
        EXPECT_EQ(answer, c.expected) << c.name;
    }
    // exit() leaves every later nested loop ending at once until the main loop has run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // Running the main loop once, ended by the queued exit, clears the earlier exit so later
    // dialogs keep their loops.
    QCoreApplication::exec();
}

// An alert of three buttons (one default, two others) ends without a choice on Esc and on the
// window's close button. A box that ignores both is ended by its first button after a while.
TEST(QtModalAlert, EscAndTheCloseButtonEndThreeButtonsWithoutAChoice)
{
    vorn::test::qtApp();
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
    };
    const Case cases[] = {
        {"Esc", [](QMessageBox& box) { vorn::test::AlertDriver::pressEscape(box); }},
        {"close button", [](QMessageBox& box) { box.close(); }},
    };
    for (const Case& c : cases) {
        const vorn::test::AlertDriver driver(3, c.act, 0);
        const int answer = platform::ui::QtModal().runAlert({"Do you want to change the format of the sound output device?",
                                                             "",
                                                             {"Change Settings", "Keep Use", "No More Warnings"}});
        EXPECT_EQ(driver.ticks(), 1) << c.name;
        EXPECT_EQ(answer, platform::ui::Modal::kAlertNoChoice) << c.name;
    }
}

// Drives the real folder-and-file panel: once the folder is listed, selects a file and a
// folder and presses the default button.
TEST(QtModalPanel, FilesAndFoldersAreChosenTogether)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    vorn::test::writeFile(dir.file("song.flac"), "x");
    std::filesystem::create_directories(dir.path() / "Album");
    bool pressed = false;
    QTimer driver;
    driver.setInterval(20);
    // The model lists the folder in the background, so the handler returns until both the file and
    // the folder have valid indexes.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || pressed)
            return;
        // A null list or model makes the handler wait for the next tick.
        auto* list = dialog->findChild<QListView*>("listView");
        auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
        if (!files)
            return;
        const QModelIndex song = files->index(QString::fromStdString(dir.file("song.flac")));
        const QModelIndex album = files->index(QString::fromStdString(dir.file("Album")));
        if (!song.isValid() || !album.isValid())
            return;
        // Select with Rows adds each item to the selection, so both stay chosen.
        list->selectionModel()->select(song, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(album, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        // Marked before emitting, since accepted starts ending the dialog and the handler must not
        // act twice.
        pressed = true;
        // Emitting the button box's accepted signal takes the default button's path without a
        // click.
        emit buttons->accepted();
    });
    // After 5 s a still-open dialog is closed, so a stuck panel fails the pressed check instead of
    // hanging.
    QTimer::singleShot(5000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget())
            stuck->close();
    });
    driver.start();
    platform::ui::OpenPanelRequest request;
    request.chooseFiles = true;
    request.chooseFolders = true;
    request.multiple = true;
    request.startFolder = QString::fromStdString(dir.path().string());
    const auto result = platform::ui::QtModal().runOpenPanel(request);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(result);
    QStringList paths = result->paths;
    // Sorted, because the check does not fix the order of the two paths.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QString::fromStdString(dir.file("Album")), QString::fromStdString(dir.file("song.flac"))}));
}

// The real panel of the open command, driven as a person does: one item selected, then a click
// on the default button, which must be enabled for a file as for a folder.
TEST(QtModalPanel, TheDefaultButtonTakesOneFileOrOneFolder)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    vorn::test::writeFile(dir.file("song.flac"), "x");
    std::filesystem::create_directories(dir.path() / "Album");
    for (const char* name : {"song.flac", "Album"}) {
        SCOPED_TRACE(name);
        const QString item = QString::fromStdString(dir.file(name));
        // Lives for one run of the panel; pressed and enabled are read after the panel returns.
        const vorn::test::PanelDriver driver(item);
        platform::ui::OpenPanelRequest request;
        request.chooseFiles = request.chooseFolders = request.multiple = true;
        // The filter keeps the .flac file listed alongside the folder.
        request.fileTypes = {"flac", "wav"};
        request.startFolder = QString::fromStdString(dir.path().string());
        const auto result = platform::ui::QtModal().runOpenPanel(request);
        ASSERT_TRUE(driver.pressed());
        EXPECT_TRUE(driver.enabled());
        ASSERT_TRUE(result);
        // Exactly the selected item comes back, whether a file or a folder.
        EXPECT_EQ(result->paths, QStringList{item});
    }
}

} // namespace
