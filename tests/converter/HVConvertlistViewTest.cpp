#include "Converter/ui/HVConvertlistCommands.h"
#include "Converter/ui/HVConvertlistTableView.h"
#include "Converter/ui/HVConvertlistView.h"
#include "core/ConvertListEntry.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/UiTestSupport.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <fstream>

using namespace vorn::test;

namespace {

// Records each command the view issues, in call order, so a test can check both which commands
// fired and how many times. getOutputDirectory returns whatever the test put in outputDirectory.
struct RecordingCommands : HVConvertlistCommands {
    std::vector<std::string> calls;
    std::string outputDirectory;
    // Starts at -2, a row no test expects, so a drop that never scrolls still fails the check.
    int64_t scrolledTo = -2;
    void convertSelectedFiles() override { calls.push_back("convertSelected"); }
    void convertAllFiles() override { calls.push_back("convertAll"); }
    void removeSelectedPlaylist() override { calls.push_back("removeSelected"); }
    void selectConvertlistAll() override { calls.push_back("selectAll"); }
    std::string getOutputDirectory() const override { return outputDirectory; }
    void refreshConvertlistTable() override { calls.push_back("refresh"); }
    void scrollRowToVisibleConvertlist(int64_t row) override { scrolledTo = row; }
};

class ConvertlistViewTest : public ConverterTest {
protected:
    // Declared before view, so it is destroyed after the view that was built over it.
    RecordingCommands commands;
    std::unique_ptr<HVConvertlistView> view;

    void SetUp() override
    {
        ConverterTest::SetUp();
        // The Qt application has to exist before any widget is made.
        uiApp();
        view = std::make_unique<HVConvertlistView>(globals, commands);
        view->resize(600, 300);
    }

    // Builds a drag payload with one local-file URL per path, in the given order. A directory path
    // gives a folder drop.
    static std::unique_ptr<QMimeData> urls(const std::vector<std::string>& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const auto& p : paths)
            list << QUrl::fromLocalFile(QString::fromStdString(p));
        data->setUrls(list);
        return data;
    }
    // Writes a single byte, so the file exists and is not empty.
    void touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Lists the source path of every convert-list entry, in list order.
    std::vector<std::string> sources() const
    {
        std::vector<std::string> out;
        for (const auto& e : globals.convertList()->snapshot())
            out.push_back(e[ConvertListEntry::source].get<std::string>());
        return out;
    }
    // The list entries and the table rows are filled separately. The table needs its own items,
    // and the view must be shown and its events processed, before visualItemRect gives usable
    // positions.
    void fillRows(int n)
    {
        for (int i = 0; i < n; ++i)
            globals.convertList()->append({{ConvertListEntry::source, dir.file("row" + std::to_string(i) + ".wav")}});
        view->table()->setRowCount(n);
        for (int i = 0; i < n; ++i)
            view->table()->setItem(i, 0, new QTableWidgetItem);
        view->show();
        processEvents();
    }
    QPoint pointOfRow(int row) const
    {
        return view->table()->visualItemRect(view->table()->item(row, 0)).center();
    }
};

} // namespace

// The drop should walk the folder recursively: it takes a.flac, b.flac and sub/c.mp3, and leaves
// out the text file, the cue sheet, the disc image and every playlist extension. The one entry
// that was already there stays first.
TEST_F(ConvertlistViewTest, DropOfAFolderAppendsItsMusicFiles)
{
    const std::string folder = dir.file("drop");
    std::filesystem::create_directories(folder + "/sub");
    touch(folder + "/a.flac");
    touch(folder + "/b.flac");
    touch(folder + "/notes.txt");
    touch(folder + "/sub/c.mp3");
    // Sheets, images and playlists are the player's files, not conversion sources.
    for (const char* other : {"album.cue", "disc.iso", "list.m3u", "list.m3u8", "list.pls", "list.xspf", "list.vnl"})
        touch(folder + "/" + other);
    globals.convertList()->append({{ConvertListEntry::source, "/earlier.wav"}});

    EXPECT_TRUE(view->draggingEntered(*urls({folder})));
    EXPECT_TRUE(view->performDragOperation(*urls({folder})));
    auto list = sources();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "/earlier.wav");
    // The order of a directory walk is not fixed, so only the appended part is sorted before
    // checking.
    std::sort(list.begin() + 1, list.end());
    EXPECT_EQ(list[1], folder + "/a.flac");
    EXPECT_EQ(list[2], folder + "/b.flac");
    EXPECT_EQ(list[3], folder + "/sub/c.mp3");
    // A single refresh for the whole drop, not one per file.
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"refresh"}));
    // Row 3 is the last appended entry: index 0 is /earlier.wav, and indexes 1 to 3 are the three
    // dropped files.
    EXPECT_EQ(commands.scrolledTo, 3);
    // Dropped entries start without a status field.
    for (const auto& e : globals.convertList()->snapshot())
        EXPECT_FALSE(e.contains(ConvertListEntry::status));
}

// For each case, draggingEntered must give the expected answer for the whole payload.
// performDragOperation still accepts, appends only the music files and refreshes even when nothing
// was added. The mixed PDF-and-WAV drop is refused on entry but still adds its WAV. The upper-case
// .CUE extension is refused like a lower-case one.
TEST_F(ConvertlistViewTest, DropsAcceptOnlyMusicFilesAndFolders)
{
    touch(dir.file("song.wav"));
    touch(dir.file("paper.pdf"));
    touch(dir.file("album.CUE"));
    struct Case {
        std::vector<std::string> paths;
        bool accepted;
        size_t appended;
    } cases[] = {
        {{dir.file("song.wav")}, true, 1},
        {{dir.file("paper.pdf")}, false, 0},
        {{dir.file("album.CUE")}, false, 0},
        {{dir.path().string()}, true, 1},  // the folder holds song.wav
        {{dir.file("paper.pdf"), dir.file("song.wav")}, false, 1},
    };
    for (const auto& c : cases) {
        // Clearing the list and the recorded calls makes the appended count and the single refresh
        // belong to this case only.
        globals.convertList()->clear();
        commands.calls.clear();
        EXPECT_EQ(view->draggingEntered(*urls(c.paths)), c.accepted) << c.paths.front();
        EXPECT_TRUE(view->performDragOperation(*urls(c.paths)));
        EXPECT_EQ(globals.convertList()->size(), c.appended) << c.paths.front();
        EXPECT_EQ(commands.calls, (std::vector<std::string>{"refresh"}));
    }
    // No file names at all: nothing appended, nothing reloaded, still accepted.
    commands.calls.clear();
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(view->draggingEntered(text));
    EXPECT_TRUE(view->performDragOperation(text));
    EXPECT_TRUE(commands.calls.empty());
}

// Five rows leave empty space at the bottom of the 300-pixel-high view. A menu asked for two
// pixels above the viewport's bottom edge lands on no row, so it returns null.
TEST_F(ConvertlistViewTest, RowMenuSelectsTheRowItOpensOn)
{
    fillRows(5);
    auto* table = view->table();
    EXPECT_EQ(table->menuForEvent(QPoint(10, table->viewport()->height() - 2)), nullptr);

    // Rows 1 and 2 are selected first, so the test can show that opening the menu on row 3
    // replaces that selection instead of adding to it.
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto menu = table->menuForEvent(pointOfRow(3));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "PlayItem");
    EXPECT_EQ(table->rowPlayIndex(), 3);
    const auto selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 3);

    QStringList titles;
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text() + "/" + a->shortcut().toString());
    EXPECT_EQ(titles, (QStringList{"Convert/C", "Convert All/A", "-", "Show in Finder/S", "-", "Remove/R"}));
    // Actions 0, 1 and 5 are Convert, Convert All and Remove. The reveal action at index 3 is left
    // untriggered because it goes through the desktop rather than the commands.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    menu->actions()[5]->trigger();
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"convertSelected", "convertAll", "removeSelected"}));
}

// Ctrl+A becomes selectAll, and Delete or Backspace becomes removeSelected. Adding Shift to
// Ctrl+A, or pressing an arrow key, leaves the key to the table's own handling, so no command is
// recorded.
TEST_F(ConvertlistViewTest, KeysSelectAllAndDelete)
{
    fillRows(3);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* call;  // nullptr: the table's own handling
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, "selectAll"},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_Delete, Qt::NoModifier, "removeSelected"},
        {Qt::Key_Backspace, Qt::NoModifier, "removeSelected"},
        {Qt::Key_Down, Qt::NoModifier, nullptr},
    };
    for (const auto& c : cases) {
        commands.calls.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // The event is sent to the table itself, not to the view, because the table is where the
        // keys are handled.
        QCoreApplication::sendEvent(view->table(), &press);
        if (c.call)
            EXPECT_EQ(commands.calls, (std::vector<std::string>{c.call})) << c.key;
        else
            EXPECT_TRUE(commands.calls.empty()) << c.key;
    }
}

TEST_F(ConvertlistViewTest, ShowInFinderRevealsTheOutputOrTheFolder)
{
    // Catches reveal and open requests, so they are recorded instead of reaching the desktop.
    ScopedDesktop desktop;
    const std::string output = dir.file("done.flac");
    touch(output);
    std::filesystem::create_directories(out);
    fillRows(2);
    // Only row 0 gets an output path. Row 1 keeps just its source.
    globals.convertList()->modify([&](nlohmann::json& items) { items[0][ConvertListEntry::output] = output; });
    auto* table = view->table();

    // Opening the menu on a row makes that row the one the reveal action works on.
    table->menuForEvent(pointOfRow(0));
    table->showInFinderOutputAction();
    table->menuForEvent(pointOfRow(1));
    table->showInFinderOutputAction();  // no output, no folder text: nothing is shown
    commands.outputDirectory = out;
    // With no output on row 1, the action falls back to the output folder once getOutputDirectory
    // returns one.
    table->showInFinderOutputAction();
    EXPECT_EQ(desktop->revealed, (std::vector<std::string>{output, out}));
    // Revealing only selects the path. Nothing is opened or started.
    EXPECT_TRUE(desktop->started.empty());
}
