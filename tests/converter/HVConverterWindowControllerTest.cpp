/*
 * Drives HVConverterWindowController through its widgets, with a scripted modal layer that records
 * panels and alerts and hands out queued panel answers. The fixture sets the globals' sample
 * choices, records closeconverter notifications, and builds the window with a counting save hook
 * and a QuickSleeper; make() can rebuild it to check what the stored defaults bring back. Tests
 * append rows to the shared convert list and refresh the table. They then trigger actions through
 * controller methods or button clicks, and use ended() to wait until both the jobs object and the
 * converting flag are idle before checking row images, labels and buttons.
 */
#include "Converter/ui/HVConverterWindowController.h"

#include "Converter/ui/HVConvertlistCellView.h"
#include "Converter/ui/HVConvertlistTableView.h"
#include "core/ConvertListEntry.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/ScriptedModal.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/UiTestSupport.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/WavFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace vorn::test;
namespace note = platform::notification;

namespace {

class ConverterWindowTest : public ConverterTest {
protected:
    // Open panels take their answers from panelAnswers; with none queued, the first test treats
    // the panel as cancelled.
    platform::ui::ScopedScriptedModal modal;
    // Stored in a file in the test folder, so values written by one window can be read back by the
    // next one make() builds.
    platform::UserDefaults defaults{dir.file("defaults.json")};
    platform::NotificationCenter center;
    std::vector<std::string> posted;
    // Counts saveSetupData calls, which tests compare after each action to see which ones save.
    int saves = 0;
    std::unique_ptr<HVConverterWindowController> window;

    void SetUp() override
    {
        ConverterTest::SetUp();
        // The Qt application must exist before any widget is made.
        uiApp();
        globals.setConvSampleFormat("PCM(wav)");
        globals.setConvSampleBit("16Bit");
        globals.setConvSampleRate("44.1KHz");
        center.addObserver(note::closeconverter, [this](const platform::Notification& n) { posted.push_back(n.name); });
        make();
    }
    void TearDown() override
    {
        // The window goes first; processEvents then runs whatever it queued while the base fixture
        // is still in place.
        window.reset();
        processEvents();
        ConverterTest::TearDown();
    }
    // The old controller is destroyed before the new one is built, and the new one reads whatever
    // the defaults hold at that time.
    void make()
    {
        window.reset();
        HVConverterWindowController::Deps deps;
        deps.saveSetupData = [this] { ++saves; };
        deps.sleeper = std::make_shared<QuickSleeper>();
        window = std::make_unique<HVConverterWindowController>(globals, std::move(deps), defaults, center);
    }
    void addSources(const std::vector<std::string>& names, double seconds = 0.2)
    {
        for (const auto& n : names) {
            const std::string path = dir.file(n);
            if (n.rfind("missing", 0) != 0)
                writeWav(path, 8000, 1, seconds);
            globals.convertList()->append({{ConvertListEntry::source, path}});
        }
        // The refresh keeps the table's rows and cell views in step with the list just appended
        // to.
        window->refreshConvertlistTable();
    }
    // The folder is created first and then queued as the answer for the next open panel only.
    void chooseFolderNext(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        platform::ui::PanelResult result;
        result.paths << QString::fromStdString(folder);
        modal->panelAnswers.push_back(result);
    }
    // Qt emits activated only for user interaction, not for setCurrentIndex, so the signal is
    // emitted by hand to reach the controller's handler. A failed ASSERT here ends only this
    // helper, and the test goes on.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Both conditions are needed because the converting flag can outlast isRunning after a cancel.
    bool ended() { return waitFor([this] { return !window->jobs().isRunning() && !globals.isFormatConverting(); }); }
    QString rowImage(int row) const
    {
        // Yields an empty name when the row's cell shows no image.
        return platform::ui::imageName(window->convertTable()->cellView(row)->imageConvert());
    }
};

} // namespace

TEST_F(ConverterWindowTest, FirstStartAsksForAFolderBeforeConverting)
{
    // With nothing stored, the thread combo starts at 4, and the globals take that value.
    EXPECT_EQ(window->comboThreads()->currentText(), "4");
    EXPECT_EQ(globals.convThreads(), 4);
    EXPECT_TRUE(window->comboOutput()->currentText().isEmpty());
    EXPECT_FALSE(window->btnRename()->isEnabled());
    addSources({"a.wav"});

    window->doConvertAll();  // the panel is cancelled: no batch
    ASSERT_EQ(modal->openPanels.size(), 1u);
    // The panel must ask for a directory, not for files.
    EXPECT_EQ(modal->openPanels[0].message, "Select Output Directory for Converted Music Files.");
    EXPECT_FALSE(modal->openPanels[0].chooseFiles);
    EXPECT_FALSE(window->jobs().isRunning());
    EXPECT_EQ(window->btnConvertAll()->text(), "Convert All");

    // With a folder answered, that folder goes into the combo, both default keys and lastOpenDir
    // before the batch runs.
    chooseFolderNext(out);
    window->doConvertAll();
    EXPECT_EQ(window->comboOutput()->currentText().toStdString(), out);
    EXPECT_EQ(defaults.string("converterOutputDirectory"), out);
    EXPECT_EQ(defaults.string("sandboxConvertBookmark"), out);
    EXPECT_EQ(globals.lastOpenDir(), out);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(std::filesystem::exists(out + "/a.wav"));

    // A stored folder and thread count come back with the next window.
    defaults.set("converterThreads", "2");
    // The rebuilt window reads the stored thread count and folder back into its combos and the
    // globals.
    make();
    EXPECT_EQ(window->comboThreads()->currentText(), "2");
    EXPECT_EQ(globals.convThreads(), 2);
    EXPECT_EQ(window->comboOutput()->currentText().toStdString(), out);
}

// Bit and rate are first set to 24Bit and 96KHz. For formats that hide the rate combo (AAC, MP3),
// both combos must fall back to 16Bit and 44.1KHz. Wave Pack hides only the bit combo, and its
// values are not checked.
TEST_F(ConverterWindowTest, SampleControlsFollowTheFormat)
{
    struct Case {
        const char* format;
        bool bitShown, rateShown;
    } cases[] = {
        {"AAC 256K(m4a)", false, false}, {"MP3 320K", false, false}, {"Wave Pack(wv)", false, true},
        {"FLAC(Low Compression)", true, true}, {"PCM(wav)", true, true},
    };
    choose(window->comboSampleBit(), "24Bit");
    choose(window->comboSampleRate(), "96KHz");
    for (const auto& c : cases) {
        choose(window->comboFormat(), c.format);
        processEvents();
        EXPECT_EQ(!window->comboSampleBit()->isHidden(), c.bitShown) << c.format;
        EXPECT_EQ(!window->comboSampleRate()->isHidden(), c.rateShown) << c.format;
        if (!c.rateShown) {
            EXPECT_EQ(window->comboSampleBit()->currentText(), "16Bit");
            EXPECT_EQ(window->comboSampleRate()->currentText(), "44.1KHz");
        }
    }
}

TEST_F(ConverterWindowTest, WindowKeepsItsMinimumSize)
{
    // A size below 600x200 is raised to it. Column 0 follows the width minus 42: 600 gives 558,
    // and 800 gives 758.
    EXPECT_EQ(window->windowWillResize(QSize(500, 150)), QSize(600, 200));
    EXPECT_EQ(window->convertTable()->columnWidth(0), 558);
    EXPECT_EQ(window->windowWillResize(QSize(800, 400)), QSize(800, 400));
    EXPECT_EQ(window->convertTable()->columnWidth(0), 758);
    // Resizing the real window is clamped the same way.
    window->window()->resize(500, 150);
    EXPECT_EQ(window->window()->size(), QSize(600, 200));
}

TEST_F(ConverterWindowTest, ChoicesAreStored)
{
    choose(window->comboFormat(), "FLAC(Mid Compression)");
    choose(window->comboSampleBit(), "24Bit");
    choose(window->comboSampleRate(), "96KHz");
    // The thread choice is written to defaults and the globals at once, with no save call.
    choose(window->comboThreads(), "3");
    EXPECT_EQ(defaults.string("converterThreads"), "3");
    EXPECT_EQ(globals.convThreads(), 3);
    EXPECT_EQ(saves, 0);
    // The default-format button saves once; format, bit and rate are checked in the globals only
    // after it.
    window->btnDefaultFormat()->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(globals.convSampleFormat(), "FLAC(Mid Compression)");
    EXPECT_EQ(globals.convSampleBit(), "24Bit");
    EXPECT_EQ(globals.convSampleRate(), "96KHz");

    // The same-folder box disables both ways of choosing a folder and triggers a second save.
    window->checkSameFolder()->click();
    EXPECT_TRUE(globals.isConvSameFolder());
    EXPECT_FALSE(window->comboOutput()->isEnabled());
    EXPECT_FALSE(window->btnBrowser()->isEnabled());
    EXPECT_EQ(saves, 2);

    // Renaming is enabled only while the file name format differs from "Same as source file".
    choose(window->comboFileFormat(), "ARTIST-TITLE");
    EXPECT_TRUE(window->btnRename()->isEnabled());
    choose(window->comboFileFormat(), "Same as source file");
    EXPECT_FALSE(window->btnRename()->isEnabled());
}

// Four rows, one missing, two threads. While the batch runs, Convert All becomes Cancel and the
// other controls are disabled; afterwards the totals count all four rows, and the error label
// counts the missing one.
TEST_F(ConverterWindowTest, BatchShowsRowsAndTotals)
{
    window->comboOutput()->setCurrentText(QString::fromStdString(out));
    addSources({"a.wav", "b.wav", "missing.wav", "c.wav"});
    globals.setConvThreads(2);
    window->doConvertAll();
    EXPECT_EQ(window->btnConvertAll()->text(), "Cancel");
    EXPECT_FALSE(window->btnConvertSelected()->isEnabled());
    EXPECT_FALSE(window->comboFormat()->isEnabled());
    EXPECT_FALSE(window->btnRename()->isEnabled());
    ASSERT_TRUE(ended());
    EXPECT_EQ(window->btnConvertAll()->text(), "Convert All");
    EXPECT_TRUE(window->btnConvertSelected()->isEnabled());
    EXPECT_EQ(window->labelMessage()->text(), "Total Song(s) : 4");
    EXPECT_EQ(window->labelAlert()->text(), "File Read/write error : 1");
    EXPECT_EQ(rowImage(0), "Encodedone");
    EXPECT_EQ(rowImage(2), "Encodeerr");
    EXPECT_EQ(rowImage(3), "Encodedone");
    // A finished row hides its progress bar.
    EXPECT_TRUE(window->convertTable()->cellView(0)->prograssConvert()->isHidden());
    // The source cell's tooltip holds the full source path.
    EXPECT_EQ(window->convertTable()->cellView(1)->labelSourceFile()->toolTip().toStdString(), dir.file("b.wav"));

    // Selected rows only; "Remove Done" then keeps the failed and the waiting rows.
    window->convertTable()->selectRow(1);
    EXPECT_EQ(window->labelMessage()->text(), "Selected Song(s) : 1");
    window->doConvertSelected();
    EXPECT_EQ(window->btnConvertSelected()->text(), "Cancel");
    ASSERT_TRUE(ended());
    EXPECT_EQ(window->btnConvertSelected()->text(), "Convert Selected");
    // After the selected run, row 0 no longer shows the done image it had from the first batch.
    EXPECT_EQ(rowImage(0), "");
    EXPECT_EQ(rowImage(1), "Encodedone");
    // Only row 1 is at done here, so the list shrinks from 4 rows to 3.
    window->removeConvertedItem();
    EXPECT_EQ(globals.convertList()->size(), 3u);
    EXPECT_EQ(window->convertTable()->rowCount(), 3);
    window->removeAll();
    EXPECT_EQ(window->convertTable()->rowCount(), 0);
}

// The working folder is moved to "elsewhere" so any output that resolved against it would show up
// there.
TEST_F(ConverterWindowTest, TypedOutputFolderIsHomeBasedOrRefused)
{
    addSources({"a.wav"});
    ScopedChdir here(dir.path() / "elsewhere");
    // A relative folder is refused with a message; nothing lands in the working folder.
    for (const char* typed : {"x", "./x", "~x"}) {
        SCOPED_TRACE(typed);
        window->comboOutput()->setCurrentText(typed);
        window->doConvertAll();
        EXPECT_FALSE(window->jobs().isRunning());
        ASSERT_FALSE(modal->alerts.empty());
        EXPECT_EQ(modal->alerts.back().message, "The output folder must be a full path.");
        EXPECT_EQ(modal->alerts.back().informativeText.toStdString(), typed);
    }
    const size_t refusals = modal->alerts.size();
    // "~" is the home folder.
    window->comboOutput()->setCurrentText("~/x");
    window->doConvertAll();
    ASSERT_TRUE(ended());
    EXPECT_EQ(window->comboOutput()->currentText().toStdString(), dir.file("x"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("x/a.wav")));
    EXPECT_EQ(modal->alerts.size(), refusals);
    // Nothing was written next to the working folder by the refused attempts.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
}

// With "Same as source file" no rename runs. With ARTIST-TITLE, the rename button turns into
// Cancel and stays enabled while Convert All is disabled, and everything is restored when the run
// ends.
TEST_F(ConverterWindowTest, RenameCopiesEveryRow)
{
    window->comboOutput()->setCurrentText(QString::fromStdString(out));
    addSources({"a.wav", "b.wav"});
    window->doRenameAll();  // "Same as source file": nothing to do
    EXPECT_FALSE(window->jobs().isRunning());
    choose(window->comboFileFormat(), "ARTIST-TITLE");
    window->doRenameAll();
    EXPECT_EQ(window->btnRename()->text(), "Cancel");
    EXPECT_TRUE(window->btnRename()->isEnabled());
    EXPECT_FALSE(window->btnConvertAll()->isEnabled());
    ASSERT_TRUE(ended());
    EXPECT_EQ(window->btnRename()->text(), "File Rename");
    EXPECT_TRUE(window->btnConvertAll()->isEnabled());
    EXPECT_EQ(window->labelMessage()->text(), "Total Song(s) : 2");
    EXPECT_EQ(rowImage(0), "Encodedone");
    EXPECT_EQ(rowImage(1), "Encodedone");
    // Untagged sources keep their names.
    EXPECT_TRUE(std::filesystem::exists(out + "/a.wav"));
    EXPECT_TRUE(std::filesystem::exists(out + "/b.wav"));
}

TEST_F(ConverterWindowTest, BusySlotsShowTheWaitingAlert)
{
    window->comboOutput()->setCurrentText(QString::fromStdString(out));
    addSources({"a.wav"});
    // Holding a slot by hand makes the start see work still in progress, so it shows the waiting
    // alert instead of starting.
    const int64_t slot = window->jobs().workSlot().getWorkSlot();  // a cancelled job still cleaning up
    window->doConvertAll();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message, "Canceling conversion job");
    EXPECT_EQ(modal->alerts[0].informativeText, "Please wait for the remain conversion progress to complete.");
    EXPECT_FALSE(window->jobs().isRunning());
    // The slot is released so no slot stays held after the test.
    window->jobs().workSlot().setWorkSlotRelease(slot);
}

// Clicking Close during a two-thread batch over three rows resets all three button captions, hides
// the window, posts closeconverter once and stores the output folder. The converter still counts
// as opened afterwards.
TEST_F(ConverterWindowTest, CloseCancelsRunningJobs)
{
    window->comboOutput()->setCurrentText(QString::fromStdString(out));
    choose(window->comboFormat(), "FLAC(High Compression)");
    const std::string big = dir.file("big.wav");
    writeWav(big, 44100, 2, 60.0);
    for (int i = 0; i < 3; ++i)
        globals.convertList()->append({{ConvertListEntry::source, big}});
    window->refreshConvertlistTable();
    globals.setConvThreads(2);
    window->showWindow();
    window->doConvertAll();
    // The test waits until row 0 shows the converting icon, so the close hits a job that has
    // started.
    ASSERT_TRUE(waitFor([this] { return rowImage(0) == "Encodeicon"; }));
    window->btnClose()->click();
    EXPECT_EQ(window->btnConvertAll()->text(), "Convert All");
    EXPECT_EQ(window->btnConvertSelected()->text(), "Convert Selected");
    EXPECT_EQ(window->btnRename()->text(), "File Rename");
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(posted, (std::vector<std::string>{note::closeconverter}));
    EXPECT_EQ(defaults.string("converterOutputDirectory"), out);
    // waitForIdle lets the stopped workers finish before the rows are checked.
    window->jobs().waitForIdle();
    ASSERT_TRUE(ended());
    EXPECT_EQ(rowImage(0), "Encodeerr");  // stopped, so nothing written
    EXPECT_EQ(rowImage(2), "");           // never started
    EXPECT_EQ(window->jobs().workSlot().getWorkingSlotConut(), 0u);
    EXPECT_TRUE(globals.isConverterOpened());
}

TEST_F(ConverterWindowTest, RowColoursAndDarkMode)
{
    // Row 2 is marked failed by hand, so its colour and image can be checked in both modes.
    addSources({"a.wav", "b.wav", "c.wav"});
    globals.convertList()->modify([](nlohmann::json& items) { items[2][ConvertListEntry::status] = 9; });
    struct Case {
        bool dark;
        QColor even, odd, failed, folder;
        const char* folderImage;
        const char* failedImage;
    } cases[] = {
        {false, QColor(255, 255, 255), QColor(247, 246, 239), QColor(255, 255, 255), {}, "Folderbutton", "Encodeerr"},
        {true, QColor(50, 50, 50), QColor(45, 45, 45), QColor(50, 50, 50), {}, "FolderbuttonDark", "EncodeerrDark"},
    };
    for (const auto& c : cases) {
        globals.setIsDarkMode(c.dark);
        window->changeDarkModeOnOff();
        auto* table = window->convertTable();
        EXPECT_EQ(table->cellView(0)->background(), c.even);
        EXPECT_EQ(table->cellView(1)->background(), c.odd);
        EXPECT_EQ(table->cellView(2)->background(), c.failed);
        EXPECT_EQ(rowImage(2), c.failedImage);
        EXPECT_EQ(platform::ui::imageName(window->btnBrowser()), c.folderImage);
        // With row 0 selected, its colour depends on the mode, while failed row 2 shows (255, 230,
        // 230) in both.
        table->selectRow(0);
        EXPECT_EQ(table->cellView(0)->background(), c.dark ? QColor(100, 70, 70) : QColor(207, 221, 203));
        EXPECT_EQ(table->cellView(2)->background(), QColor(255, 230, 230));
        table->clearSelection();
    }
    // Dark mode is switched back off so later tests start in light mode.
    globals.setIsDarkMode(false);
}

TEST_F(ConverterWindowTest, ProgressReachesTheRowsBar)
{
    addSources({"a.wav", "b.wav"});
    // The arguments are row, maximum and value: row 1 gets a bar of 200 with 50 filled.
    window->updateProgressbar(1, 200, 50);
    QProgressBar* bar = window->indicatorConvert();
    ASSERT_EQ(bar, window->convertTable()->cellView(1)->prograssConvert());
    EXPECT_EQ(bar->maximum(), 200);
    EXPECT_EQ(bar->value(), 50);
    // Row 7 is outside the table, so the indicator keeps pointing at row 1's bar.
    window->updateProgressbar(7, 10, 5);  // not a row: nothing changes
    EXPECT_EQ(window->indicatorConvert(), bar);
}

// Shows the window in light and then dark mode, with rows at done, converting, untouched and
// failed, and row 1 at 40 of 100. Each mode is saved as a PNG under VORN_SCREENSHOT_DIR, and the
// pixel at (2, 2) must be dark exactly when dark mode is on.
TEST_F(ConverterWindowTest, Screenshots)
{
    addSources({"first.flac", "second.flac", "third.flac", "missing.flac"});
    globals.convertList()->modify([](nlohmann::json& items) {
        items[0][ConvertListEntry::status] = 3;
        items[1][ConvertListEntry::status] = 2;
        items[3][ConvertListEntry::status] = 9;
    });
    window->comboOutput()->setCurrentText(QString::fromStdString(out));
    for (bool dark : {false, true}) {
        platform::ui::setupApplication(qtApp(), dark);
        globals.setIsDarkMode(dark);
        window->changeDarkModeOnOff();
        window->showWindow();
        window->updateProgressbar(1, 100, 40);
        processEvents();
        const QImage shot = window->window()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/converter-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(path));
        EXPECT_EQ(shot.pixelColor(2, 2).lightness() < 128, dark);
        window->window()->hide();
    }
    // The light palette and flag are restored so later tests are not drawn in dark mode.
    platform::ui::applyPalette(false);
    globals.setIsDarkMode(false);
}
