#include "tagging/editor/HVMetaEditorWindowController.h"

#include "core/DsdId3.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ScriptedModal.h"
#include "platform/ui/UiApplication.h"
#include "tagging/editor/HVComboBox.h"
#include "tagging/editor/HVImageView.h"
#include "tagging/editor/HVMetaEncoder.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/TagEditMetaDic.h"
#include "platform/foundation/Md5.h"
#include "tagging/editor/HVTextField.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/AsfFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DsdiffChunks.h"
#include "tests/support/FileLockHolder.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

using vorn::test::readFile;
using vorn::test::writeFile;
using vorn::test::TempDir;
namespace me = vorn::test::metaedit;
namespace note = platform::notification;

namespace {

struct FreshGlobalData : HVGlobalData {};

QImage solidImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The picture bytes of a DSF file's ID3 tag; empty when it has none.
std::string dsfPicture(const std::string& path)
{
    DsdId3TagsPtr t(dsd_id3_tags_new());
    dsd_id3_read(path.c_str(), t.get(), "dsf");
    return t->picture ? std::string(reinterpret_cast<char*>(t->picture), t->picture_length) : std::string();
}

class MetaEditorWindow : public testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_QUIET);
        vorn::test::qtApp();
        g = std::make_unique<FreshGlobalData>();
        g->setOsVersion(15);
        g->setCurPlayList(g->playList());
        for (const char* name : {note::restartplay, note::updateplaylist, note::selectplaylist, note::closemetaeditor,
                                 note::scrollCurrentplaying})
            observers.push_back(center().addObserver(name, [this](const platform::Notification& n) {
                std::lock_guard lock(postedMutex);
                posted.push_back(n.name);
            }));
    }
    void TearDown() override
    {
        editor.reset();
        for (auto id : observers)
            center().removeObserver(id);
        platform::setMainQueue(previousQueue);
    }
    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

    HVMetaEditorWindowController& make()
    {
        editor = std::make_unique<HVMetaEditorWindowController>(*g);
        return *editor;
    }
    std::string addFile(const std::string& name, const me::Tags& tags, const std::string& picture = {})
    {
        const std::string path = dir.file(name);
        if (!tags.empty() || !picture.empty() || name.find(".cue") == std::string::npos)
            me::writeTagged(path, tags, picture);
        addRow(path);
        return path;
    }
    void addRow(const std::string& path)
    {
        g->playList()->append({{PlaylistEntry::filepath, path}, {PlaylistEntry::title, "row title"},
                               {PlaylistEntry::type, "X"}});
    }
    // Pumps the main queue until the background work is done.
    void settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            queue->pump();
            if (!editor->isBusy()) {
                queue->pump();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "background work did not end";
    }
    void show(int row, std::optional<HVIndexSet> rows = std::nullopt)
    {
        g->setMetaIndex(row);
        g->setMetaIndexSet(std::move(rows));
        editor->displayMetaInfo();
        settle();
    }
    void save()
    {
        editor->saveMetaInfo();
        settle();
    }
    // Saves while another rewrite holds the file's rewrite lock (as vornflac and vornmp4 take it):
    // once the save waits for it, that rewrite puts its result (writeOthers) in the file's place
    // and lets go.
    void saveWhileAnotherRewriteHolds(const std::string& path, const std::function<void(const std::string&)>& writeOthers);
    int postedCount(const std::string& name)
    {
        std::lock_guard lock(postedMutex);
        return int(std::count(posted.begin(), posted.end(), name));
    }
    std::string rowValue(std::size_t row, const char* key) { return g->playList()->at(row)->textOr(key, ""); }
    bool noTemporaryFiles()
    {
        for (const std::string& name : me::folderNames(dir.path().string()))
            if (name.find("_tmp_") != std::string::npos)
                return false;
        return true;
    }

    TempDir dir;
    vorn::test::ScopedEnv home{"HOME", dir.path().string() + "/home"};
    vorn::test::ScopedEnv data{"XDG_DATA_HOME", dir.path().string() + "/home/data"};
    vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string() + "/home/config"};
    std::shared_ptr<platform::ManualMainQueue> queue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previousQueue = platform::setMainQueue(queue);
    platform::ui::ScopedScriptedModal modal;
    std::unique_ptr<FreshGlobalData> g;
    std::unique_ptr<HVMetaEditorWindowController> editor;
    std::vector<platform::NotificationCenter::ObserverId> observers;
    std::mutex postedMutex;
    std::vector<std::string> posted;
};

} // namespace

TEST_F(MetaEditorWindow, OneEntryIsShownPerFormat)
{
    const std::string jpeg = vorn::test::makeJpeg(16, 16);
    struct Case {
        std::string file;
        me::Tags tags;
        std::string picture;
        QString title, artist, album;
        bool art, error;
    };
    const std::vector<Case> cases = {
        {"a.mp3", {{"title", "T1"}, {"artist", "A1"}, {"album", "B1"}}, jpeg, "T1", "A1", "B1", true, false},
        {"b.flac", {{"title", "T2"}, {"artist", "A2"}}, jpeg, "T2", "A2", "", true, false},
        {"c.m4a", {{"artist", "A3"}}, "", "c", "A3", "", false, false},  // no title: the file name
        {"d.dsf", {{"title", "T4"}, {"album", "B4"}}, jpeg, "T4", "", "B4", true, false},
        {"e.cue", {}, "", "CUE File", "", "", false, true},
        {"missing.mp3", {}, "", "File dose not exist.", "", "", false, true},
    };
    for (const Case& c : cases) {
        if (c.file == "missing.mp3")
            addRow(dir.file(c.file));
        else if (c.file == "e.cue") {
            vorn::test::writeFile(dir.file(c.file), "FILE \"x.wav\" WAVE\n");
            addRow(dir.file(c.file));
        } else
            addFile(c.file, c.tags, c.picture);
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        show(int(i));
        EXPECT_EQ(e.fieldText(MetaField::Title), c.title);
        EXPECT_EQ(e.fieldText(MetaField::Artist), c.artist);
        EXPECT_EQ(e.fieldText(MetaField::Album), c.album);
        EXPECT_EQ(e.filePathField()->text().toStdString(), c.file);
        EXPECT_EQ(!e.albumArt()->image().isNull(), c.art);
        EXPECT_EQ(e.isError(), c.error);
        EXPECT_EQ(e.playIndexLabel()->text(), QStringLiteral("Playlist Index : %1 / 6").arg(i + 1));
        EXPECT_TRUE(e.nextButton()->isEnabled());
        EXPECT_FALSE(e.clearAllLabel()->isVisibleTo(e.window()));
    }
    EXPECT_EQ(e.codecFormat(), "MP3");
}

TEST_F(MetaEditorWindow, AnIndexOutsideTheListShowsNothing)
{
    auto& e = make();
    show(0);
    EXPECT_EQ(g->metaIndex(), 0);
    addFile("a.mp3", {{"title", "T"}});
    show(1);
    EXPECT_EQ(g->metaIndex(), 0);
    EXPECT_EQ(e.fieldText(MetaField::Title), "");
}

TEST_F(MetaEditorWindow, NextAndPreviousWrapAround)
{
    addFile("a.mp3", {{"title", "A"}});
    addFile("b.mp3", {{"title", "B"}});
    auto& e = make();
    show(1);
    e.nextMetaShow();
    queue->pump();
    EXPECT_EQ(g->metaIndex(), 0);
    EXPECT_EQ(e.fieldText(MetaField::Title), "A");
    e.prevMetaShow();
    queue->pump();
    EXPECT_EQ(g->metaIndex(), 1);
    EXPECT_EQ(e.fieldText(MetaField::Title), "B");
    EXPECT_EQ(postedCount(note::selectplaylist), 2);
}

TEST_F(MetaEditorWindow, AMultiSelectionShowsWhatAllEntriesShare)
{
    const std::string one = vorn::test::makeJpeg(16, 16);
    const std::string two = vorn::test::makePng(20, 20);
    struct Case {
        const char* name;
        std::vector<std::pair<me::Tags, std::string>> files;
        QString artist;
        QStringList offered;
        bool art;
    };
    const std::vector<Case> cases = {
        {"same artist, same art",
         {{{{"artist", "X"}, {"disc", "1"}}, one}, {{{"artist", "X"}}, one}, {{{"artist", "X"}}, one}}, "X", {"X"}, true},
        {"one without artist", {{{{"artist", "X"}}, one}, {{{"title", "t"}}, one}, {{{"artist", "X"}}, one}}, "", {"X"}, true},
        {"different artists", {{{{"artist", "X"}}, one}, {{{"artist", "Y"}}, two}}, "", {"X", "Y"}, false},
        {"art one, two, one", {{{{"artist", "X"}}, one}, {{{"artist", "X"}}, two}, {{{"artist", "X"}}, one}}, "X", {"X"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->playList()->clear();
        HVIndexSet rows;
        for (const auto& [tags, picture] : c.files) {
            addFile("m" + std::to_string(n++) + ".mp3", tags, picture);
            rows.insert(rows.size());
        }
        auto& e = make();
        show(0, rows);
        EXPECT_TRUE(e.isMultiEdit());
        EXPECT_EQ(e.fieldText(MetaField::Artist), c.artist);
        EXPECT_EQ(e.fieldText(MetaField::Disc), "");
        EXPECT_FALSE(e.fieldControl(MetaField::Title)->isVisibleTo(e.window()));
        EXPECT_TRUE(e.clearAllLabel()->isVisibleTo(e.window()));
        EXPECT_FALSE(e.nextButton()->isEnabled());
        auto* combo = static_cast<HVComboBox*>(e.fieldControl(MetaField::Artist));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, c.offered);
        EXPECT_EQ(!e.albumArt()->image().isNull(), c.art);
        EXPECT_EQ(e.window()->windowTitle(), "Vorn Meta Editor Multiple Songs");
        EXPECT_EQ(e.progressView(), nullptr);
    }
}

TEST_F(MetaEditorWindow, CancelDuringAMultiSelectionReadClosesTheWindow)
{
    HVIndexSet rows;
    for (int i = 0; i < 5; ++i) {
        addFile("r" + std::to_string(i) + ".mp3", {{"artist", "X"}});
        rows.insert(std::size_t(i));
    }
    auto& e = make();
    e.showWindow();
    g->setMetaIndexSet(rows);
    e.displayMetaInfo();
    // Cancel while the overlay shows the second entry.
    while (e.isBusy()) {
        if (queue->runOne() && e.progressView() && e.progressView()->countText()->text().endsWith("2 / 5"))
            e.clickCancelButton();
    }
    settle();
    EXPECT_FALSE(e.window()->isVisible());
    EXPECT_EQ(postedCount(note::closemetaeditor), 1);
    EXPECT_FALSE(g->metaIndexSet().has_value());
}

TEST_F(MetaEditorWindow, SavingOneEntryWritesTagsAndArtByFormat)
{
    const std::string own = vorn::test::makeJpeg(16, 16);
    const QImage added = solidImage(40, 30, Qt::red);
    enum Art { Keep, Add, Remove };
    struct Case {
        std::string file;
        Art art;
        std::size_t pictures;  // pictures libavformat sees afterwards
        bool refused = false;  // the format holds no picture: the save says so and writes nothing
    };
    const std::vector<Case> cases = {
        {"a.mp3", Add, 1},    {"b.mp3", Remove, 0}, {"c.mp3", Keep, 1},  {"d.flac", Add, 1},
        {"e.flac", Remove, 0}, {"f.flac", Keep, 1}, {"g.m4a", Add, 1},   {"h.m4a", Remove, 0},
        {"i.aiff", Add, 1},   {"j.wav", Add, 1},    {"k.dsf", Add, 1},   {"l.dff", Remove, 0},
        {"m.ogg", Add, 1},    {"n.opus", Add, 1},   {"o.wav", Remove, 0}, {"p.mka", Add, 0, true},
    };
    for (const Case& c : cases) {
        const me::Tags tags = {{"title", "Old"}, {"artist", "Old Artist"}};
        if (c.file == "p.mka") {
            vorn::test::AvSpec spec;
            spec.format = "matroska";
            spec.codec = "flac";
            spec.tags = tags;
            vorn::test::writeAvFile(dir.file(c.file), spec);
            addRow(dir.file(c.file));
            continue;
        }
        // The fixture writer gives no picture to these.
        const bool ownArt = !std::set<std::string>{"i.aiff", "j.wav", "m.ogg", "n.opus"}.contains(c.file);
        addFile(c.file, tags, ownArt ? own : "");
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        show(int(i));
        const me::Probe before = me::probe(dir.file(c.file));
        e.setFieldText(MetaField::Artist, "New Artist");
        e.setFieldText(MetaField::Genre, "Jazz");
        if (c.art == Add) {
            e.albumArt()->setImage(added);
            g->setArtWorkDone(true);
        } else if (c.art == Remove) {
            e.removeAlbumArt();
        }
        const int restarts = postedCount(note::restartplay);
        const std::string path = dir.file(c.file);
        const std::string bytes = readFile(path);
        modal->alerts.clear();
        save();
        EXPECT_EQ(postedCount(note::restartplay), restarts + 1);
        if (c.refused) {
            ASSERT_EQ(modal->alerts.size(), 1u);
            EXPECT_EQ(modal->alerts[0].informativeText.toStdString(), c.file + ": its format cannot hold a picture; nothing was saved");
            EXPECT_EQ(readFile(path), bytes);
            EXPECT_NE(rowValue(i, PlaylistEntry::artist), "New Artist");
            continue;
        }
        EXPECT_TRUE(modal->alerts.empty());
        if (c.file.find(".ds") != std::string::npos || c.file.find(".dff") != std::string::npos) {
            DsdId3TagsPtr tags(dsd_id3_tags_new());
            ASSERT_EQ(dsd_id3_read(path.c_str(), tags.get(), c.file.substr(c.file.size() - 3).c_str()), 0);
            EXPECT_STREQ(tags->artist, "New Artist");
            EXPECT_STREQ(tags->genre, "Jazz");
            EXPECT_EQ(tags->picture_length > 0, c.pictures == 1);
            if (tags->picture_length > 0) {
                EXPECT_EQ(tags->picture_type, 1);
                EXPECT_EQ(metaedit::imageFromBytes(std::string(reinterpret_cast<char*>(tags->picture), tags->picture_length)).size(),
                          added.size());
            }
        } else {
            me::Probe after = me::probe(path);
            ASSERT_TRUE(after.ok);
            EXPECT_EQ(after.audio, before.audio);
            EXPECT_EQ(after.tags["artist"], "New Artist");
            EXPECT_EQ(after.tags["genre"], "Jazz");
            EXPECT_EQ(after.pictures.size(), c.pictures);
            if (c.art == Add && c.pictures == 1) {
                EXPECT_EQ(metaedit::imageFromBytes(after.pictures[0]).size(), added.size());
            }
        }
        // The window shows the file as now stored, and the row follows.
        EXPECT_EQ(e.fieldText(MetaField::Artist), "New Artist");
        EXPECT_EQ(rowValue(i, PlaylistEntry::artist), "New Artist");
        EXPECT_EQ(rowValue(i, PlaylistEntry::title), "Old");
        EXPECT_EQ(e.progressView(), nullptr);
        EXPECT_TRUE(e.saveButton()->isEnabled());
        EXPECT_TRUE(noTemporaryFiles());
    }
    EXPECT_EQ(postedCount(note::updateplaylist), int(cases.size()));
}

TEST_F(MetaEditorWindow, SavingWithNothingChangedWritesNothing)
{
    const std::string path = addFile("a.mp3", {{"title", "T"}, {"artist", "A"}});
    auto& e = make();
    show(0);
    const std::string bytes = readFile(path);
    save();
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(postedCount(note::restartplay), 1);
    EXPECT_EQ(postedCount(note::updateplaylist), 1);
    EXPECT_EQ(rowValue(0, PlaylistEntry::title), "T");
    EXPECT_EQ(e.fieldText(MetaField::Artist), "A");
}

TEST_F(MetaEditorWindow, AFileWithoutTitleGetsItsNameAsTitle)
{
    const std::string path = addFile("My Song.mp3", {{"artist", "A"}});
    auto& e = make();
    show(0);
    EXPECT_EQ(e.fieldText(MetaField::Title), "My Song");
    save();
    EXPECT_EQ(me::probe(path).tags["title"], "My Song");
}

TEST_F(MetaEditorWindow, ReadOnlyEntriesAreNotWrittenAndKeepTheirRow)
{
    vorn::test::writeFile(dir.file("sheet.cue"), "FILE \"x.wav\" WAVE\n");
    addRow(dir.file("sheet.cue"));
    addRow(dir.file("gone.mp3"));
    auto& e = make();
    for (int row : {0, 1}) {
        show(row);
        e.setFieldText(MetaField::Artist, "X");
        save();
        EXPECT_EQ(rowValue(std::size_t(row), PlaylistEntry::title), "row title");
    }
    EXPECT_EQ(postedCount(note::restartplay), 0);
    EXPECT_EQ(postedCount(note::updateplaylist), 2);
    EXPECT_EQ(me::folderNames(dir.path().string()), (std::vector<std::string>{"home", "sheet.cue"}));
}

TEST_F(MetaEditorWindow, MultiEditMergesTheTextsAndTheDeleteAllMarker)
{
    const std::vector<std::string> files = {"a.mp3", "b.flac", "c.m4a", "d.dsf"};
    HVIndexSet rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        addFile(files[i], {{"title", "T" + std::to_string(i)}, {"artist", "A" + std::to_string(i)},
                           {"album", "Old"}, {"track", std::to_string(i + 1)}});
        rows.insert(i);
    }
    auto& e = make();
    show(0, rows);
    auto* artist = static_cast<HVComboBox*>(e.fieldControl(MetaField::Artist))->textField();
    artist->setText("A0");
    QKeyEvent commandDelete(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
    QApplication::sendEvent(artist, &commandDelete);
    EXPECT_EQ(artist->text(), e.multiSelectClearAll());
    e.setFieldText(MetaField::Album, "Shared");
    save();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string path = dir.file(files[i]);
        std::map<std::string, std::string> tags;
        if (files[i] == "d.dsf") {
            DsdId3TagsPtr t(dsd_id3_tags_new());
            ASSERT_EQ(dsd_id3_read(path.c_str(), t.get(), "dsf"), 0);
            tags["title"] = t->title ? t->title : "";
            tags["album"] = t->album ? t->album : "";
            tags["track"] = t->track ? t->track : "";
            EXPECT_TRUE(!t->artist || std::string(t->artist).empty());
        } else {
            tags = me::probe(path).tags;
            EXPECT_EQ(tags.count("artist"), 0u);
        }
        EXPECT_EQ(tags["title"], "T" + std::to_string(i));
        EXPECT_EQ(tags["album"], "Shared");
        EXPECT_EQ(tags["track"].substr(0, 1), std::to_string(i + 1));
        EXPECT_EQ(rowValue(i, PlaylistEntry::album), "Shared");
        EXPECT_EQ(rowValue(i, PlaylistEntry::artist), "");
        EXPECT_EQ(rowValue(i, PlaylistEntry::title), "T" + std::to_string(i));
    }
    EXPECT_EQ(postedCount(note::updateplaylist), 1);
    EXPECT_EQ(postedCount(note::restartplay), int(files.size()));
    EXPECT_EQ(e.fieldText(MetaField::Title), "");
    EXPECT_TRUE(noTemporaryFiles());
}

// A DSF or DSDIFF tag as other programs write it (ID3v2.4 with a cover between the texts, a year
// as TDRC, a UTF-16 comment with its language and an empty description) keeps every field and
// the cover through a save that changes only the genre.
TEST_F(MetaEditorWindow, ADsdSaveKeepsTheFieldsOfAnotherProgramsTag)
{
    using namespace vorn::test;
    const std::string png = makePng(48, 48);
    const auto text = [](const char* id, const std::string& t) { return id3Frame(id, id3TextContent(t, 3), 4); };
    const std::string comment = std::string("\x01" "eng\xFF\xFE\0\0", 8) + id3TextContent("Gr\xC3\xBC\xC3\x9F" "e", 1).substr(1);
    DsdSpec spec;
    spec.tag = id3v2Tag(text("TIT2", "Title") + id3Frame("APIC", id3PictureContent("image/png", png), 4) + text("TPE1", "Artist")
                            + text("TALB", "Album") + text("TDRC", "2021-04-05") + id3Frame("COMM", comment, 4),
                        4);
    const std::vector<std::string> files = {"d.dsf", "e.dff"};
    for (const std::string& name : files) {
        writeFile(dir.file(name), name.ends_with(".dsf") ? dsfBytes(spec) : dffBytes(spec));
        addRow(dir.file(name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        show(int(i));
        EXPECT_EQ(e.fieldText(MetaField::Artist), "Artist");
        e.setFieldText(MetaField::Genre, "Jazz");
        save();
        DsdId3TagsPtr t(dsd_id3_tags_new());
        ASSERT_EQ(dsd_id3_read(dir.file(files[i]).c_str(), t.get(), files[i].substr(2).c_str()), 0);
        const auto str = [](const char* v) { return std::string(v ? v : "(null)"); };
        EXPECT_EQ(str(t->title), "Title");
        EXPECT_EQ(str(t->artist), "Artist");
        EXPECT_EQ(str(t->album), "Album");
        EXPECT_EQ(str(t->year), "2021");
        EXPECT_EQ(str(t->comment), "Gr\xC3\xBC\xC3\x9F" "e");
        EXPECT_EQ(str(t->genre), "Jazz");
        EXPECT_EQ(t->picture ? std::string(reinterpret_cast<char*>(t->picture), t->picture_length) : "", png);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

// A comment frame with a description ("iTunNORM") is data of its own: the Comment field does not
// show it, setting or clearing the comment saves, and the described frame stays byte for byte.
TEST_F(MetaEditorWindow, ADsdCommentWithADescriptionIsNotTheComment)
{
    using namespace vorn::test;
    const std::string nul(1, '\0');
    const std::string itunNorm = id3Frame("COMM", nul + "eng" + "iTunNORM" + nul + " 00000A2B 00000B3C");
    const std::string title = id3Frame("TIT2", id3TextContent("Song"));
    const std::string described = id3v2Tag(title + itunNorm);
    const std::string withPlain = id3v2Tag(title + itunNorm + id3Frame("COMM", id3LanguageTextContent("Note")));
    const auto file = [](const std::string& name, const std::string& tag) {
        DsdSpec spec;
        if (name.starts_with("chunk"))
            spec.innerChunks = dsdiffChunk("ID3 ", tag);
        else
            spec.tag = tag;
        return name.ends_with(".dsf") ? dsfBytes(spec) : dffBytes(spec);
    };
    struct Case {
        std::string name;
        std::string tag;
        std::string shown; // the comment the field shows
        std::string value; // what the user makes of it
    };
    std::vector<Case> cases;
    for (const std::string name : {"song.dsf", "song.dff", "chunk.dff"}) {
        cases.push_back({"described-" + name, described, "", "New note"});
        cases.push_back({"plain-" + name, withPlain, "Note", ""});
    }
    for (const Case& c : cases) {
        writeFile(dir.file(c.name), file(c.name.substr(c.name.find('-') + 1), c.tag));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        show(int(i));
        EXPECT_EQ(e.fieldText(MetaField::Comment).toStdString(), c.shown);
        e.setFieldText(MetaField::Comment, QString::fromStdString(c.value));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(e.fieldText(MetaField::Comment).toStdString(), c.value);
        DsdId3TagsPtr t(dsd_id3_tags_new());
        ASSERT_EQ(dsd_id3_read(path.c_str(), t.get(), c.name.ends_with(".dsf") ? "dsf" : "dff"), 0);
        EXPECT_EQ(std::string(t->comment ? t->comment : ""), c.value);
        const std::string bytes = readFile(path);
        EXPECT_NE(bytes.find(itunNorm), std::string::npos);
        EXPECT_EQ(bytes.find("Note"), std::string::npos);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(MetaEditorWindow, CancelStopsAMultiEditSaveBeforeTheNextEntry)
{
    HVIndexSet rows;
    for (std::size_t i = 0; i < 4; ++i) {
        addFile("s" + std::to_string(i) + ".mp3", {{"artist", "Old"}});
        rows.insert(i);
    }
    auto& e = make();
    show(0, rows);
    e.setFieldText(MetaField::Artist, "New");
    e.saveMetaInfo();
    while (e.isBusy()) {
        if (queue->runOne() && e.progressView() && e.progressView()->countText()->text().endsWith("2 / 4"))
            e.clickCancelButton();
    }
    settle();
    std::vector<std::string> artists;
    for (std::size_t i = 0; i < 4; ++i)
        artists.push_back(me::probe(dir.file("s" + std::to_string(i) + ".mp3")).tags["artist"]);
    EXPECT_EQ(artists, (std::vector<std::string>{"New", "New", "Old", "Old"}));
    EXPECT_EQ(postedCount(note::updateplaylist), 1);
    EXPECT_EQ(e.progressView(), nullptr);
}

TEST_F(MetaEditorWindow, TheDeleteAllMarkerComesAndGoes)
{
    auto& e = make();
    auto* field = static_cast<HVTextField*>(e.fieldControl(MetaField::Comment));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(field, &up);
    };
    field->setText("note");
    g->setIsMultiEditWindow(false);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_NE(field->text(), HVTextField::deleteAllMarker());

    g->setIsMultiEditWindow(true);
    field->setText("note");
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "<Delete All>");
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "<Delete All>");
    EXPECT_EQ(g->HVTEXTFIELD_prevSavedText(), "note");
    field->setCursorPosition(int(field->text().size()));
    press(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(field->text(), "note");
}

TEST_F(MetaEditorWindow, TheArtWellCutsCopiesAndPastes)
{
    auto& e = make();
    HVImageView* well = e.albumArt();
    const QImage image = solidImage(10, 10, Qt::blue);
    well->setImage(image);
    g->setArtWorkDone(false);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(well, &copy);
    EXPECT_FALSE(g->artWorkDone()) << "a copy changes nothing";
    EXPECT_EQ(platform::ui::clipboardImage().size(), image.size());

    g->setArtWorkDone(false);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(well, &del);
    EXPECT_TRUE(well->image().isNull());
    EXPECT_TRUE(g->artWorkDone());

    well->doAlbumArtPaste();
    EXPECT_EQ(well->image().size(), image.size());
    EXPECT_EQ(well->menuForEvent()->actions().size(), 3);
}

// On a file whose format cannot store a picture the well refuses every change with the reason,
// before any edit; the text edit still saves, and the cover stays. A file that holds pictures
// takes the same changes.
TEST_F(MetaEditorWindow, TheWellOfAFileThatCannotHoldAPictureRefusesChanges)
{
    vorn::test::AvSpec spec;
    spec.format = "matroska";
    spec.codec = "flac";
    spec.tags = {{"title", "Old"}};
    vorn::test::writeAvFile(dir.file("a.mka"), spec);
    addRow(dir.file("a.mka"));
    addFile("b.mp3", {{"title", "Old"}}, vorn::test::makeJpeg(16, 16));
    auto& e = make();
    HVImageView* well = e.albumArt();
    platform::ui::setClipboardImage(solidImage(10, 10, Qt::blue));
    const auto key = [&](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, pressed, modifiers);
        QApplication::sendEvent(well, &event);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"paste", [&] { key(Qt::Key_V, Qt::ControlModifier); }},
        {"delete", [&] { key(Qt::Key_Delete, Qt::NoModifier); }},
        {"cut", [&] { well->doAlbumArtCut(); }},
        {"remove", [&] { e.removeAlbumArt(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        show(0);
        const QImage shown = well->image();
        modal->alerts.clear();
        change();
        ASSERT_EQ(modal->alerts.size(), 1u);
        EXPECT_EQ(modal->alerts[0].informativeText.toStdString(), "a.mka: its format cannot hold a picture");
        EXPECT_EQ(well->image(), shown);
        EXPECT_FALSE(g->artWorkDone());
        show(1);
        modal->alerts.clear();
        change();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_TRUE(g->artWorkDone());
    }
    show(0);
    e.setFieldText(MetaField::Title, "New");
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    EXPECT_EQ(me::probe(dir.file("a.mka")).tags["title"], "New");
}

TEST_F(MetaEditorWindow, AddedArtIsResizedAndStoredAsJpeg)
{
    auto& e = make();
    const std::string png = dir.file("big.png");
    vorn::test::writeFile(png, vorn::test::makePng(3000, 3000));
    g->setLastOpenDir(dir.path().string());
    modal->panelAnswers.push_back(platform::ui::PanelResult{{QString::fromStdString(png)}, {}});
    e.addAlbumArt();
    EXPECT_EQ(e.albumArt()->image().size(), QSize(1080, 1080));
    EXPECT_TRUE(g->artWorkDone());
    EXPECT_EQ(modal->openPanels.at(0).fileTypes, (QStringList{"png", "jpg"}));

    struct Case {
        QSize source, resized, stored;
    };
    for (const Case& c : {Case{{800, 600}, {800, 600}, {800, 600}}, Case{{1200, 800}, {1620, 1080}, {1080, 720}},
                          Case{{2000, 1500}, {1440, 1080}, {1080, 810}}}) {
        const QImage resized = metaedit::resizeImage(solidImage(c.source.width(), c.source.height(), Qt::gray));
        EXPECT_EQ(resized.size(), c.resized);
        const std::string out = dir.file("art.png");
        ASSERT_TRUE(metaedit::saveImage(resized, out));
        const std::string bytes = readFile(out);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");  // JPEG whatever the name says
        EXPECT_EQ(metaedit::imageFromBytes(bytes).size(), c.stored);
    }
}

TEST_F(MetaEditorWindow, TheOverlayCoversTheWindowAndFollowsItsSize)
{
    auto& e = make();
    e.showWindow();
    e.showProgressView();
    ASSERT_NE(e.progressView(), nullptr);
    EXPECT_FALSE(e.closeButton()->isEnabled());
    EXPECT_EQ(e.window()->focusWidget(), e.progressView()->cancelButton());
    e.window()->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(e.progressView()->geometry(), QRect(0, 0, 900, 700));
    EXPECT_EQ(e.progressView()->progressBar()->geometry().x(), 20);
    EXPECT_EQ(e.progressView()->progressBar()->width(), 860);
    EXPECT_EQ(e.progressView()->cancelButton()->geometry().x(), 120);
    EXPECT_EQ(e.progressView()->cancelButton()->width(), 660);
    e.hideProgressView();
    EXPECT_EQ(e.progressView(), nullptr);
    EXPECT_TRUE(e.closeButton()->isEnabled());
}

TEST_F(MetaEditorWindow, SearchAddressesEncodeArtistAndTitle)
{
    EXPECT_EQ(HVMetaEditorWindowController::removeSpecialCharWithNSString("a&b'c`d~e\"f"), "a b c d e f");
    EXPECT_EQ(HVMetaEditorWindowController::searchUrl("video.example", "/results?search_query=", "Tom & Jerry's", std::nullopt),
              "https://video.example/results?search_query=Tom%20%20%20Jerry%20s");
    EXPECT_EQ(HVMetaEditorWindowController::searchUrl("web.example", "/search?q=", "", std::string("Song Title")),
              "https://web.example/search?q=+Song%20Title");
}

TEST_F(MetaEditorWindow, ScreenshotsInLightAndDark)
{
    addFile("shot.mp3", {{"title", "Screenshot Title"}, {"artist", "Artist"}, {"album", "Album"}},
            vorn::test::makeJpeg(64, 64));
    auto& e = make();
    e.window()->resize(720, 560);
    show(0);
    for (bool dark : {false, true}) {
        platform::ui::applyPalette(dark);
        g->setIsDarkMode(dark);
        QApplication::processEvents();
        const QImage shot = e.window()->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(720, 560));
        const std::string name = std::string(VORN_SCREENSHOT_DIR) + "/meta-editor-" + (dark ? "dark" : "light") + ".png";
        EXPECT_TRUE(shot.save(QString::fromStdString(name)));
        e.showProgressView();
        e.progressView()->update(3, 1, "Updating the meta tags for all selected songs.", "shot.mp3");
        EXPECT_TRUE(e.window()->grab().toImage().save(
            QString::fromStdString(std::string(VORN_SCREENSHOT_DIR) + "/meta-editor-progress-" + (dark ? "dark" : "light") + ".png")));
        e.hideProgressView();
    }
    platform::ui::applyPalette(false);
}

TEST_F(MetaEditorWindow, MultiEditArtFollowsTheWell)
{
    // Each file its own picture, so the well starts empty.
    const std::vector<std::string> files = {"a.mp3", "b.flac", "c.m4a", "d.dsf", "e.aiff", "f.wav"};
    std::vector<std::string> own;
    HVIndexSet rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        own.push_back(vorn::test::makeJpeg(16 + int(i), 16));
        const bool embedded = files[i] != "e.aiff" && files[i] != "f.wav";
        addFile(files[i], {{"title", "T"}, {"album", "Old"}}, embedded ? own[i] : "");
        rows.insert(i);
    }
    auto& e = make();
    // The AIFF file gets art of its own through a save of its own.
    show(4);
    e.albumArt()->setImage(metaedit::imageFromBytes(own[4]));
    g->setArtWorkDone(true);
    save();
    auto pictureSize = [&](std::size_t i) -> QSize {
        const std::string path = dir.file(files[i]);
        if (files[i] == "d.dsf") {
            const std::string picture = dsfPicture(path);
            return picture.empty() ? QSize() : metaedit::imageFromBytes(picture).size();
        }
        const me::Probe p = me::probe(path);
        EXPECT_LE(p.pictures.size(), 1u) << files[i];
        return p.pictures.empty() ? QSize() : metaedit::imageFromBytes(p.pictures[0]).size();
    };
    const std::string ownDsfPicture = dsfPicture(dir.file("d.dsf"));

    show(0, rows);
    ASSERT_TRUE(e.albumArt()->image().isNull());
    e.setFieldText(MetaField::Album, "New");
    save();
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        EXPECT_EQ(pictureSize(i), QSize(16 + int(i), 16)) << files[i];
    EXPECT_EQ(pictureSize(5), QSize());
    {
        DsdId3TagsPtr t(dsd_id3_tags_new());
        dsd_id3_read(dir.file("d.dsf").c_str(), t.get(), "dsf");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(t->picture), t->picture_length), ownDsfPicture);
        EXPECT_STREQ(t->album, "New");
    }

    show(0, rows);
    e.albumArt()->changeImage(solidImage(50, 40, Qt::green));
    g->setArtWorkDone(true);
    save();
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(pictureSize(i), QSize(50, 40)) << files[i];
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(MetaEditorWindow, AFlacNameWithABarStillGetsItsPicture)
{
    // The FLAC tool would read such a name as a picture description (TYPE|MIME|...).
    std::filesystem::create_directories(dir.file("a|b"));
    const std::string path = addFile("a|b/s|1.flac", {{"title", "T"}}, vorn::test::makeJpeg(16, 16));
    auto& e = make();
    show(0);
    e.albumArt()->setImage(solidImage(30, 20, Qt::yellow));
    g->setArtWorkDone(true);
    save();
    const me::Probe after = me::probe(path);
    ASSERT_EQ(after.pictures.size(), 1u);
    EXPECT_EQ(metaedit::imageFromBytes(after.pictures[0]).size(), QSize(30, 20));
    EXPECT_EQ(me::folderNames(dir.file("a|b")), (std::vector<std::string>{"s|1.flac"}));
    EXPECT_TRUE(me::folderNames(g->HV_CONVERT_TEMP_FOLDER()).empty());
}

namespace {

struct StoredPicture {
    unsigned type;
    std::string mime, description, data;
    unsigned width, height;
    bool operator==(const StoredPicture&) const = default;
};

// The PICTURE blocks of a FLAC file as libFLAC reads them.
std::vector<StoredPicture> flacPictures(const std::string& path)
{
    std::vector<StoredPicture> pictures;
    vorn::test::forEachFlacBlock(path, [&](const FLAC__StreamMetadata& b) {
        if (b.type != FLAC__METADATA_TYPE_PICTURE)
            return;
        const auto& p = b.data.picture;
        pictures.push_back({unsigned(p.type), p.mime_type, reinterpret_cast<const char*>(p.description),
                            std::string(reinterpret_cast<const char*>(p.data), p.data_length), p.width, p.height});
    });
    return pictures;
}

} // namespace

TEST_F(MetaEditorWindow, AFlacSaveLeavesArtTheUserDidNotTouch)
{
    const std::string path = dir.file("covers.flac");
    vorn::test::FlacAudio audio;
    std::vector<vorn::test::FlacBlock> blocks;
    blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Old", "ARTIST=Old Artist"}));
    blocks.push_back(vorn::test::flacPicture(3, "image/png", "Front", 1500, 1500, 24, 0, vorn::test::makePng(1500, 1500)));
    blocks.push_back(vorn::test::flacPicture(4, "image/jpeg", "Back", 20, 10, 24, 0, vorn::test::makeJpeg(20, 10)));
    vorn::test::writeFlac(path, audio, blocks);
    addRow(path);
    const std::vector<StoredPicture> before = flacPictures(path);
    ASSERT_EQ(before.size(), 2u);
    const long long samples = me::decodedSamples(path);

    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Title, "New Title");
    save();
    EXPECT_EQ(me::probe(path).tags["title"], "New Title");
    EXPECT_EQ(flacPictures(path), before);
    EXPECT_EQ(me::decodedSamples(path), samples);
    EXPECT_TRUE(noTemporaryFiles());

    // Art the user removes is gone; art the user adds is the one front cover.
    show(0);
    e.removeAlbumArt();
    save();
    EXPECT_TRUE(flacPictures(path).empty());
    show(0);
    e.albumArt()->setImage(solidImage(40, 30, Qt::red));
    g->setArtWorkDone(true);
    save();
    const std::vector<StoredPicture> added = flacPictures(path);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].type, 3u);
    EXPECT_EQ(added[0].width, 40u);
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(MetaEditorWindow, CtrlZUndoesTheWellsChangesOneByOne)
{
    auto& e = make();
    HVImageView* well = e.albumArt();
    const QImage own = solidImage(10, 10, Qt::blue);
    const QImage pasted = solidImage(20, 5, Qt::green);
    well->setImage(own);
    const auto ctrlZ = [well] {
        QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(well, &undo);
    };

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(well, &del); // a cut
    platform::ui::setClipboardImage(pasted);
    well->doAlbumArtPaste();
    e.removeAlbumArt();
    ASSERT_TRUE(well->image().isNull());

    ctrlZ(); // the removal
    EXPECT_EQ(well->image().size(), pasted.size());
    ctrlZ(); // the paste
    EXPECT_TRUE(well->image().isNull());
    ctrlZ(); // the cut
    EXPECT_EQ(well->image(), own);
    ctrlZ(); // nothing more: the image the window showed stays
    EXPECT_EQ(well->image(), own);

    // Showing an image anew forgets what could be undone.
    well->doAlbumArtCut();
    well->setImage(pasted);
    EXPECT_FALSE(well->undo());
    EXPECT_EQ(well->image().size(), pasted.size());
}

TEST_F(MetaEditorWindow, ASaveThatFailsIsReportedAndKeepsTheRow)
{
    enum Fault { NoWriter, Vanished, FolderGone, ReadOnly };
    struct Case {
        std::string file;
        Fault fault;
    };
    std::vector<Case> cases = {{"b.mp3", Vanished}, {"sub/c.m4a", FolderGone}, {"d.flac", ReadOnly}};
    std::filesystem::create_directories(dir.file("sub"));
    for (const Case& c : cases)
        addFile(c.file, {{"title", "Old"}});
    // A real file under the name of a format no writer takes: read, never written.
    if (const auto real = vorn::test::realFixtureIfPresent("mac-399.ape")) {
        vorn::test::writeFile(dir.file("a.shn"), readFile(*real));
        addRow(dir.file("a.shn"));
        cases.push_back({"a.shn", NoWriter});
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        show(int(i));
        ASSERT_FALSE(e.isError());
        const std::string bytes = readFile(path);
        if (c.fault == Vanished)
            std::filesystem::remove(path);
        else if (c.fault == FolderGone)
            std::filesystem::remove_all(dir.file("sub"));
        else if (c.fault == ReadOnly)
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        e.setFieldText(MetaField::Title, "New");
        modal->alerts.clear();
        save();
        ASSERT_EQ(modal->alerts.size(), 1u);
        EXPECT_EQ(modal->alerts[0].message, "The tags could not be saved.");
        EXPECT_TRUE(modal->alerts[0].informativeText.contains(QString::fromStdString(
            std::filesystem::path(c.file).filename().string())));
        EXPECT_EQ(rowValue(i, PlaylistEntry::title), "row title");
        if (c.fault == NoWriter || c.fault == ReadOnly)
            EXPECT_EQ(readFile(path), bytes);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(noTemporaryFiles());
    }

    // A multi-edit names the files it could not write and writes the others.
    const std::size_t first = cases.size();
    const std::string kept = addFile("e.mp3", {{"title", "T"}, {"artist", "Old"}});
    const std::string gone = addFile("f.mp3", {{"title", "T"}, {"artist", "Old"}});
    show(int(first), HVIndexSet{first, first + 1});
    std::filesystem::remove(gone);
    e.setFieldText(MetaField::Artist, "New Artist");
    modal->alerts.clear();
    save();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_TRUE(modal->alerts[0].informativeText.contains("f.mp3"));
    EXPECT_FALSE(modal->alerts[0].informativeText.contains("e.mp3"));
    EXPECT_EQ(me::probe(kept).tags["artist"], "New Artist");
    EXPECT_EQ(rowValue(first, PlaylistEntry::artist), "New Artist");
    EXPECT_EQ(rowValue(first + 1, PlaylistEntry::artist), "");
}

namespace {

// The metadata blocks of a FLAC file as they lie in it: type and content bytes.
std::vector<std::pair<int, std::string>> rawFlacBlocks(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<std::pair<int, std::string>> blocks;
    if (bytes.compare(0, 4, "fLaC") != 0)
        return blocks;
    std::size_t at = 4;
    for (bool last = false; !last && at + 4 <= bytes.size();) {
        const auto byte = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(bytes[at + i])); };
        last = byte(0) & 0x80;
        const std::size_t length = byte(1) << 16 | byte(2) << 8 | byte(3);
        blocks.emplace_back(int(byte(0) & 0x7f), bytes.substr(at + 4, length));
        at += 4 + length;
    }
    return blocks;
}

// The blocks a tag edit has no business with (all but STREAMINFO, VORBIS_COMMENT, PADDING and,
// when the art changed, PICTURE), as type, length and digest of the content.
std::vector<std::string> untouchedFlacBlocks(const std::string& path, bool withPictures)
{
    std::vector<std::string> kept;
    for (const auto& [type, content] : rawFlacBlocks(path))
        if (type != 0 && type != 1 && type != 4 && (withPictures || type != 6))
            kept.push_back(std::to_string(type) + " " + std::to_string(content.size()) + " " + platform::md5Hex(content));
    return kept;
}

} // namespace

TEST_F(MetaEditorWindow, AFlacSaveKeepsItsApplicationSeekAndCueBlocks)
{
    vorn::test::FlacAudio audio;
    std::vector<vorn::test::FlacBlock> blocks;
    blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Old"}));
    blocks.push_back(vorn::test::flacSeektable(4));
    blocks.push_back(vorn::test::flacApplication("abcd", "private data"));
    blocks.push_back(vorn::test::flacCuesheet(audio.totalSamples));
    blocks.push_back(vorn::test::flacPicture(3, "image/png", "Front", 8, 8, 24, 0, vorn::test::makePng(8, 8)));
    vorn::test::writeFlac(dir.file("made.flac"), audio, blocks);
    addRow(dir.file("made.flac"));
    std::vector<std::string> files = {"made.flac"};
    // A real file with a seek table and four APPLICATION blocks holding its AIFF chunks.
    if (const auto real = vorn::test::realFixtureIfPresent("flac_application.flac")) {
        vorn::test::writeFile(dir.file("real.flac"), readFile(*real));
        addRow(dir.file("real.flac"));
        files.push_back("real.flac");
    }

    auto& e = make();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string path = dir.file(files[i]);
        const auto before = untouchedFlacBlocks(path, true);
        ASSERT_GE(before.size(), 2u);
        const me::Probe audioBefore = me::probe(path);
        show(int(i));
        e.setFieldText(MetaField::Title, "New Title");
        save();
        EXPECT_EQ(me::probe(path).tags["title"], "New Title");
        EXPECT_EQ(untouchedFlacBlocks(path, true), before);
        EXPECT_EQ(me::probe(path).audio, audioBefore.audio);
        // New art replaces the pictures and nothing else.
        const auto others = untouchedFlacBlocks(path, false);
        show(int(i));
        e.albumArt()->setImage(solidImage(40, 30, Qt::red));
        g->setArtWorkDone(true);
        save();
        EXPECT_EQ(untouchedFlacBlocks(path, false), others);
        EXPECT_EQ(me::probe(path).audio, audioBefore.audio);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// Real files as users bring them: the edit is there, read back by libavformat, and nothing
// else changed: every other tag, the pictures the format keeps, the audio packets byte for byte.
TEST_F(MetaEditorWindow, RealFilesTakeTheEditAndKeepEverythingElse)
{
    struct Case {
        const char* real;
        bool tagsReadable; // libavformat reads the tags this format stores (not DSDIFF's trailing ID3)
        int pictures;      // pictures after adding art (0: the format holds none); -1: not checked
    };
    const std::vector<Case> cases = {
        {"48k-2ch-s16-silence.aif", true, 1}, {"with-id3.aif", true, 1},
        {"5644800-2ch-s01-silence.dsf", true, 1}, {"with-id3.dsf", true, 1},
        {"5644800-2ch-s01-silence.dff", false, -1},
        {"alac.m4a", true, 1}, {"has-tags.m4a", true, 2}, {"no-tags.m4a", true, 1},
        {"flac_application.flac", true, 1}, {"no-tags.flac", true, 1}, {"silence-44-s.flac", true, 1},
        {"id3v22-test.mp3", true, 1}, {"no-tags.mp3", true, 1}, {"silence-44-s.mp3", true, 1},
        {"multipagecomment.ogg", true, 1}, {"silence-1.wma", true, 0}, {"silence-44-s.wv", true, 1},
        {"silence-2s-PCM-44100-16-ID3v23.wav", true, 1},
    };
    for (const Case& c : cases) {
        vorn::test::writeFile(dir.file(c.real), readFile(vorn::test::realFixture(c.real)));
        addRow(dir.file(c.real));
    }
    const std::map<std::string, std::string> edit = {
        {"title", "Café 東京"}, {"artist", "Ärtist ß"}, {"album", "アルバム"}, {"track", "7"}};
    // Besides the edited tags, what a rewrite may change: the writing library's name, the MPEG-4
    // brands of the new file and its movie header's creation time, which the driver does not
    // carry over.
    const std::set<std::string> rewritten = {"encoder", "major_brand", "minor_version", "compatible_brands",
                                             "creation_time"};
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.real);
        const std::string path = dir.file(c.real);
        const me::Probe before = me::probe(path);
        ASSERT_TRUE(before.ok);
        const long long samples = me::decodedSamples(path);
        show(int(i));
        ASSERT_FALSE(e.isError());
        e.setFieldText(MetaField::Title, QString::fromStdString(edit.at("title")));
        e.setFieldText(MetaField::Artist, QString::fromStdString(edit.at("artist")));
        e.setFieldText(MetaField::Album, QString::fromStdString(edit.at("album")));
        e.setFieldText(MetaField::Track, QString::fromStdString(edit.at("track")));
        e.albumArt()->setImage(solidImage(40, 30, Qt::red));
        g->setArtWorkDone(true);
        modal->alerts.clear();
        const std::string bytes = readFile(path);
        save();
        EXPECT_TRUE(noTemporaryFiles());
        // A format that holds no picture says so and keeps the file as it was.
        if (c.pictures == 0) {
            ASSERT_EQ(modal->alerts.size(), 1u);
            EXPECT_TRUE(modal->alerts[0].informativeText.contains("cannot hold a picture"));
            EXPECT_EQ(readFile(path), bytes);
            continue;
        }
        EXPECT_TRUE(modal->alerts.empty());

        const me::Probe after = me::probe(path);
        ASSERT_TRUE(after.ok);
        EXPECT_EQ(after.audio, before.audio);
        EXPECT_EQ(me::decodedSamples(path), samples);
        if (c.pictures >= 0) {
            EXPECT_EQ(int(after.pictures.size()), c.pictures);
        }
        // The new art is the front cover; a back cover the file holds stays after it.
        if (c.pictures > 0 && !after.pictures.empty()) {
            EXPECT_EQ(metaedit::imageFromBytes(after.pictures.front()).size(), QSize(40, 30));
        }
        if (c.tagsReadable) {
            for (const auto& [key, value] : edit) {
                const auto found = after.tags.find(key);
                EXPECT_TRUE(found != after.tags.end() && found->second == value) << key;
            }
            for (const auto& [key, value] : before.tags) {
                if (edit.count(key) || rewritten.count(key))
                    continue;
                const auto found = after.tags.find(key);
                EXPECT_TRUE(found != after.tags.end() && found->second == value) << "lost " << key << "=" << value;
            }
        }
        // The editor reads back what it wrote.
        EXPECT_EQ(e.fieldText(MetaField::Title).toStdString(), edit.at("title"));
        EXPECT_EQ(e.fieldText(MetaField::Album).toStdString(), edit.at("album"));
    }
}

TEST_F(MetaEditorWindow, ASaveThroughALinkWritesTheLinkedFile)
{
    std::filesystem::create_directories(dir.file("store"));
    const std::vector<std::string> formats = {"mp3", "flac", "m4a", "aiff", "dsf", "dff", "wav"};
    for (const std::string& ext : formats) {
        me::writeTagged(dir.file("store/real." + ext), {{"title", "Old"}}, ext == "wav" ? "" : vorn::test::makeJpeg(8, 8));
        std::filesystem::create_symlink("store/real." + ext, dir.file("link." + ext));
        addRow(dir.file("link." + ext));
    }
    auto& e = make();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const std::string& ext = formats[i];
        SCOPED_TRACE(ext);
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link." + ext)));
        show(int(i));
        EXPECT_EQ(e.fieldText(MetaField::Title), "New");
        EXPECT_EQ(me::folderNames(dir.file("store")).size(), formats.size());
    }
    for (const std::string& name : me::folderNames(dir.file("store")))
        EXPECT_EQ(name.find("_tmp_"), std::string::npos) << name;
    EXPECT_TRUE(noTemporaryFiles());
}

// Art the user leaves alone stays as the file holds it: not re-encoded, not dropped.
TEST_F(MetaEditorWindow, SavesLeaveArtTheUserDidNotTouch)
{
    const std::string png = vorn::test::makePng(12, 9);
    addFile("a.mp3", {{"title", "Old"}, {"artist", "A"}}, png);
    addFile("b.mp3", {{"title", "Old"}, {"artist", "A"}}, vorn::test::makeJpeg(16, 16));
    addFile("d.m4a", {{"title", "Old"}, {"artist", "A"}}, png);
    // An AIFF whose picture the editor's own picture shape put there.
    me::writeTagged(dir.file("c.aiff"), {{"title", "Old"}});
    vorn::test::writeFile(dir.file("cover.png"), png);
    ASSERT_EQ(HVMetaEncoder().saveMetaInfoWithAlbumArt(dir.file("c.aiff"), makeTagEditMetaDic({}), dir.file("cover.png")), 0);
    std::filesystem::remove(dir.file("cover.png"));
    addRow(dir.file("c.aiff"));
    // A WAV whose picture is in its ID3 chunk.
    addFile("f.wav", {{"title", "Old"}, {"artist", "A"}}, vorn::test::makeJpeg(16, 16));
    std::vector<std::string> files = {"a.mp3", "b.mp3", "d.m4a", "c.aiff", "f.wav"};
    // A real M4A with two covers, PNG and JPEG, and an iTunNORM item.
    if (const auto real = vorn::test::realFixtureIfPresent("has-tags.m4a")) {
        vorn::test::writeFile(dir.file("e.m4a"), readFile(*real));
        addRow(dir.file("e.m4a"));
        files.push_back("e.m4a");
    }
    if (const auto real = vorn::test::realFixtureIfPresent("silence-2s-PCM-44100-16-ID3v23.wav")) {
        vorn::test::writeFile(dir.file("g.wav"), readFile(*real));
        addRow(dir.file("g.wav"));
        files.push_back("g.wav");
    }
    std::vector<me::Probe> before;
    for (const std::string& name : files) {
        before.push_back(me::probe(dir.file(name)));
        ASSERT_EQ(before.back().pictures.size(), name == "e.m4a" ? 2u : 1u) << name;
    }
    auto& e = make();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        save();
        const me::Probe after = me::probe(dir.file(files[i]));
        EXPECT_EQ(after.tags.at("title"), "New");
        EXPECT_EQ(after.pictures, before[i].pictures);
        EXPECT_EQ(after.audio, before[i].audio);
        // The other tags stay too, the MPEG-4 '----' items (iTunNORM here) among them.
        for (const auto& [key, value] : before[i].tags)
            if (key != "title" && key != "encoder" && key != "creation_time" && key.find("brand") == std::string::npos
                && key != "minor_version") {
                const auto found = after.tags.find(key);
                EXPECT_TRUE(found != after.tags.end() && found->second == value) << "lost " << key;
            }
    }
    // A multi-edit with an empty well keeps every file's own art the same way.
    HVIndexSet all;
    for (std::size_t i = 0; i < files.size(); ++i)
        all.insert(i);
    show(0, all);
    e.setFieldText(MetaField::Artist, "Everyone");
    save();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const me::Probe after = me::probe(dir.file(files[i]));
        EXPECT_EQ(after.tags.at("artist"), "Everyone");
        EXPECT_EQ(after.pictures, before[i].pictures);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

namespace {

using vorn::test::asf::le16;
using vorn::test::asf::le32;

// Text as a Windows Media attribute holds it: UTF-16LE, zero-terminated.
std::string utf16Zero(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii + std::string(1, '\0'))
        out += std::string{c, '\0'};
    return out;
}

// An ASF file (as the ASF writer makes it) given a WM/Picture attribute at the end of its
// extended content description object (one of its own at the end of the header when it has none),
// as a player's tagger stores a cover: the picture type, the data length, the MIME type, the
// description, the picture.
std::string withWmPicture(std::string asf, const std::string& jpeg, uint8_t type = 3)
{
    const std::string headerGuid("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
    const std::string extendedGuid("\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50", 16);
    const std::string propertiesGuid("\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16);
    if (asf.compare(0, 16, headerGuid) != 0)
        throw std::runtime_error("no ASF header object");
    const auto le = [&](std::size_t at, std::size_t count) {
        uint64_t v = 0;
        for (std::size_t i = count; i-- > 0;)
            v = v << 8 | uint8_t(asf.at(at + i));
        return v;
    };
    const auto putLe64 = [&](std::size_t at, uint64_t v) { asf.replace(at, 8, le32(uint32_t(v)) + le32(uint32_t(v >> 32))); };
    const std::string value = std::string(1, char(type)) + le32(uint32_t(jpeg.size())) + utf16Zero("image/jpeg") + utf16Zero("") + jpeg;
    const std::string name = utf16Zero("WM/Picture");
    const std::string descriptor = le16(uint32_t(name.size())) + name + le16(1) + le16(uint32_t(value.size())) + value;
    const std::size_t headerSize = std::size_t(le(16, 8));
    std::size_t extended = 0, properties = 0;
    for (std::size_t at = 30; at + 24 <= headerSize; at += std::size_t(le(at + 16, 8))) {
        if (asf.compare(at, 16, extendedGuid) == 0)
            extended = at;
        if (asf.compare(at, 16, propertiesGuid) == 0)
            properties = at;
    }
    if (extended) {
        const std::size_t size = std::size_t(le(extended + 16, 8));
        const uint32_t count = uint32_t(le(extended + 24, 2));
        asf.insert(extended + size, descriptor);
        asf.replace(extended + 24, 2, le16(count + 1));
        putLe64(extended + 16, size + descriptor.size());
    } else {
        const std::string object = extendedGuid + le32(uint32_t(26 + descriptor.size())) + le32(0) + le16(1) + descriptor;
        asf.insert(headerSize, object);
        asf.replace(24, 4, le32(uint32_t(le(24, 4)) + 1));
    }
    putLe64(16, headerSize + (extended ? descriptor.size() : 26 + descriptor.size()));
    if (properties > extended && extended)
        properties += descriptor.size();
    putLe64(properties + 40, asf.size());
    return asf;
}

} // namespace

namespace asf {

using namespace vorn::test::asf;

// The bytes from the data object on, as their size and MD5 digest.
std::string afterHeader(const std::string& path)
{
    const std::string bytes = readFile(path);
    const std::string after = bytes.compare(0, 16, kHeader) == 0 ? bytes.substr(std::min<std::size_t>(le(bytes, 16, 8), bytes.size())) : bytes;
    return std::to_string(after.size()) + " bytes, MD5 " + platform::md5Hex(after);
}

} // namespace asf

// A WMA file's cover, stored by another tagger as a WM/Picture attribute, stays through a save of
// its tags; the audio stays as it was.
TEST_F(MetaEditorWindow, AWmaCoverStaysThroughATagSave)
{
    const std::string jpeg = vorn::test::makeJpeg(16, 16);
    vorn::test::AvSpec spec;
    spec.format = "asf";
    spec.codec = "wmav2";
    spec.tags = {{"title", "Old"}, {"artist", "Band"}};
    const std::string path = dir.file("cover.wma");
    vorn::test::writeAvFile(path, spec);
    writeFile(path, withWmPicture(readFile(path), jpeg));
    const me::Probe before = me::probe(path);
    ASSERT_EQ(before.pictures, std::vector<std::string>{jpeg});
    addRow(path);
    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Title, "New");
    modal->alerts.clear();
    save();
    for (const auto& alert : modal->alerts)
        ADD_FAILURE() << alert.informativeText.toStdString();
    const me::Probe after = me::probe(path);
    EXPECT_EQ(after.tags.at("title"), "New");
    EXPECT_EQ(after.tags.at("artist"), "Band");
    EXPECT_EQ(after.audio, before.audio);
    EXPECT_EQ(after.pictures, before.pictures);
    EXPECT_TRUE(noTemporaryFiles());
}

// What a WMA file keeps in its Metadata Library is shown and kept: its cover (of any size) where
// the extended content description holds none, and a value only it holds; a first value in the
// extended content description comes before a second one there. A header whose object runs past it is not saved, and the
// alert says why; one whose file properties name no file size (as streaming writers leave it) is.
TEST_F(MetaEditorWindow, AWmaShowsWhatItsMetadataLibraryHoldsAndACutHeaderIsNotSaved)
{
    const std::string jpeg = vorn::test::makeJpeg(16, 16), big = vorn::test::makeNoisyJpeg(400, 400);
    ASSERT_GT(big.size(), 65'535u);
    const auto layout = [&](const std::string& path) { asf::writeTaggerLayout(path, jpeg, big); };
    // The Metadata Library declares one attribute more than it holds.
    const auto cut = [&](const std::string& path) {
        layout(path);
        std::string bytes = readFile(path);
        const std::size_t library = bytes.find(asf::kMetadataLibrary);
        bytes.replace(library + 24, 2, le16(uint32_t(asf::le(bytes, library + 24, 2) + 1)));
        writeFile(path, bytes);
    };
    // Its only cover is there, large or small (libavformat sees the small one).
    const auto libraryCover = [&](const std::string& cover) {
        return [&, cover](const std::string& path) { asf::writeTaggerLayout(path, {}, cover); };
    };
    const auto unsized = [&](const std::string& path) {
        layout(path);
        std::string bytes = readFile(path);
        bytes.replace(bytes.find(asf::kFileProperties) + 40, 8, std::string(8, '\0'));
        writeFile(path, bytes);
    };
    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        bool saved;
        QSize art = QSize(16, 16);
    };
    const std::vector<Case> cases = {{"layout.wma", layout, true},
                                     {"library-cover.wma", libraryCover(big), true, QSize(400, 400)},
                                     {"small-library-cover.wma", libraryCover(jpeg), true},
                                     {"cut.wma", cut, false},
                                     {"unsized.wma", unsized, true}};
    for (const Case& c : cases) {
        c.write(dir.file(c.name));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::string before = readFile(path);
        show(int(i));
        if (c.saved) {
            EXPECT_EQ(e.albumArt()->image().size(), c.art);
            EXPECT_EQ(e.fieldText(MetaField::Composer).toStdString(), "Writer");
            EXPECT_EQ(e.fieldText(MetaField::Genre).toStdString(), "Rock");
        }
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(noTemporaryFiles());
        if (!c.saved) {
            ASSERT_EQ(modal->alerts.size(), 1u);
            EXPECT_TRUE(modal->alerts[0].informativeText.contains("do not fit in it")) << modal->alerts[0].informativeText.toStdString();
            EXPECT_EQ(readFile(path), before);
            continue;
        }
        EXPECT_TRUE(modal->alerts.empty());
        show(int(i));
        EXPECT_EQ(e.fieldText(MetaField::Genre).toStdString(), "Jazz");
        EXPECT_EQ(e.albumArt()->image().size(), c.art);
        EXPECT_EQ(e.fieldText(MetaField::Composer).toStdString(), "Writer");
        EXPECT_EQ(readFile(path).substr(readFile(path).size() - 1000), before.substr(before.size() - 1000));
    }
}

namespace {

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The APIC frames of an MP3's ID3v2.3 or 2.4 tag, each as its whole content (encoding, MIME
// type, picture type, description, data).
std::vector<std::string> apicFrames(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<std::string> frames;
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return frames;
    const auto size = [&](std::size_t at, bool synchsafe) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = synchsafe ? (v << 7) | (uint8_t(bytes[at + i]) & 0x7F) : (v << 8) | uint8_t(bytes[at + i]);
        return std::size_t(v);
    };
    const bool v4 = bytes[3] == 4;
    const std::size_t end = std::min(bytes.size(), 10 + size(6, true));
    for (std::size_t at = 10; at + 10 <= end && bytes[at] != '\0';) {
        const std::size_t length = size(at + 4, v4);
        if (bytes.compare(at, 4, "APIC") == 0)
            frames.push_back(bytes.substr(at + 10, length));
        at += 10 + length;
    }
    return frames;
}

std::string apicContent(const std::string& mime, char type, const std::string& description, const std::string& data)
{
    return std::string(1, '\0') + mime + '\0' + type + description + '\0' + data;
}

// The MP3 written by the fixture with its tag replaced: title, genre and the two covers.
void writeMp3WithCovers(const std::string& path, const std::string& title, const std::string& front,
                        const std::string& back)
{
    me::writeTagged(path, {{"title", title}});
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.compare(0, 3, "ID3"), 0);
    std::size_t tagSize = 10;
    for (std::size_t i = 6; i < 10; ++i)
        tagSize += std::size_t(uint8_t(bytes[i]) & 0x7F) << (7 * (9 - i));
    const std::string frames = vorn::test::id3Frame("TIT2", vorn::test::id3TextContent(title))
        + vorn::test::id3Frame("TCON", vorn::test::id3TextContent("Rock"))
        + vorn::test::id3Frame("APIC", apicContent("image/png", 3, "Front", front))
        + vorn::test::id3Frame("APIC", apicContent("image/jpeg", 4, "", back));
    vorn::test::writeFile(path, vorn::test::id3v2Tag(frames) + bytes.substr(tagSize));
}

// The M4A written by the fixture with the PNG cover, and the JPEG as its second cover.
void writeM4aWithCovers(const std::string& path, const std::string& title, const std::string& png,
                        const std::string& jpeg)
{
    me::writeTagged(path, {{"title", title}, {"genre", "Rock"}}, png);
    const std::string jpegItem = vorn::test::mp4::box("data", be32(13) + be32(0) + jpeg);
    vorn::test::writeFile(path, vorn::test::mp4::appendChild(readFile(path), "moov.udta.meta.ilst.covr", jpegItem));
}

std::string covrAtom(const std::string& path)
{
    const std::string bytes = readFile(path);
    const auto found = vorn::test::mp4::findBox(bytes, "moov.udta.meta.ilst.covr");
    return found ? bytes.substr(found->offset, std::size_t(found->size)) : std::string();
}

} // namespace

TEST_F(MetaEditorWindow, AMultiEditOfAnAlbumKeepsTheCoversItShares)
{
    const std::string png = vorn::test::makePng(1500, 1500), jpeg = vorn::test::makeJpeg(20, 10);
    const std::vector<std::string> files = {"1.flac", "2.flac", "3.mp3", "4.mp3", "5.m4a", "6.m4a", "7.dsf", "8.dsf"};
    HVIndexSet rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = dir.file(files[i]);
        const std::string title = "Track " + std::to_string(i + 1);
        if (files[i].ends_with(".flac")) {
            std::vector<vorn::test::FlacBlock> blocks;
            blocks.push_back(vorn::test::flacVorbisComment({"TITLE=" + title, "GENRE=Rock"}));
            blocks.push_back(vorn::test::flacPicture(3, "image/png", "Front", 1500, 1500, 24, 0, png));
            blocks.push_back(vorn::test::flacPicture(4, "image/jpeg", "", 20, 10, 24, 0, jpeg));
            vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
        } else if (files[i].ends_with(".mp3")) {
            writeMp3WithCovers(path, title, png, jpeg);
        } else if (files[i].ends_with(".dsf")) {
            me::writeTagged(path, {{"title", title}, {"genre", "Rock"}}, png); // its tag holds one picture
        } else {
            writeM4aWithCovers(path, title, png, jpeg);
        }
        addRow(path);
        rows.insert(i);
    }
    // Each picture as its size and digest (type, MIME type, description and data in it).
    const auto pictures = [&](const std::string& name) {
        const std::string path = dir.file(name);
        std::vector<std::string> all;
        if (name.ends_with(".flac"))
            for (const StoredPicture& p : flacPictures(path))
                all.push_back(std::to_string(p.type) + "|" + p.mime + "|" + p.description + "|" + p.data);
        else if (name.ends_with(".mp3"))
            all = apicFrames(path);
        else
            all = {name.ends_with(".dsf") ? dsfPicture(path) : covrAtom(path)};
        for (std::string& picture : all)
            picture = std::to_string(picture.size()) + " " + platform::md5Hex(picture);
        return all;
    };
    std::vector<std::vector<std::string>> before;
    for (const std::string& name : files) {
        before.push_back(pictures(name));
        ASSERT_EQ(before.back().size(), name.ends_with(".m4a") || name.ends_with(".dsf") ? 1u : 2u) << name;
    }
    ASSERT_EQ(vorn::test::mp4::coverImages(dir.file("5.m4a")), (std::vector<std::string>{png, jpeg}));

    auto& e = make();
    show(0, rows);
    ASSERT_FALSE(e.albumArt()->image().isNull()) << "the well shows the front cover all files share";
    e.setFieldText(MetaField::Genre, "Jazz");
    save();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const me::Probe after = me::probe(dir.file(files[i]));
        EXPECT_EQ(after.tags.at("genre"), "Jazz");
        EXPECT_EQ(after.tags.at("title"), "Track " + std::to_string(i + 1));
        EXPECT_EQ(pictures(files[i]), before[i]);
    }
    EXPECT_TRUE(noTemporaryFiles());

    // Copying the well's picture changes nothing in the files.
    show(0, rows);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(e.albumArt(), &copy);
    ASSERT_FALSE(platform::ui::clipboardImage().isNull());
    e.setFieldText(MetaField::Genre, "Blues");
    save();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(me::probe(dir.file(files[i])).tags.at("genre"), "Blues");
        EXPECT_EQ(pictures(files[i]), before[i]);
    }

    // A picture the user puts into the well replaces the front cover; a back cover stays.
    show(0, rows);
    e.albumArt()->changeImage(solidImage(40, 30, Qt::red));
    g->setArtWorkDone(true);
    save();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        SCOPED_TRACE(name);
        const me::Probe after = me::probe(dir.file(name));
        const std::vector<std::string> art = name.ends_with(".dsf") ? std::vector{dsfPicture(dir.file(name))} : after.pictures;
        const bool withBack = !name.ends_with(".dsf");
        ASSERT_EQ(art.size(), withBack ? 2u : 1u);
        EXPECT_EQ(metaedit::imageFromBytes(art[0]).size(), QSize(40, 30));
        if (name.ends_with(".m4a")) {
            EXPECT_EQ(art.at(1), jpeg);
        } else if (withBack) {
            EXPECT_EQ(pictures(name).at(1), before[i].at(1));
        }
    }
    EXPECT_EQ(flacPictures(dir.file("1.flac")).at(0).type, 3u);
    ASSERT_EQ(apicFrames(dir.file("3.mp3")).size(), 2u);
    EXPECT_EQ(apicFrames(dir.file("3.mp3"))[0].find(std::string("image/jpeg\0\x03", 12)), 1u) << "a front cover";
}

namespace {

// The Vorbis comments of a FLAC file in order, names upper-cased (they are case-insensitive)
// unless `asStored`.
std::vector<std::string> flacComments(const std::string& path, bool asStored = false)
{
    std::vector<std::string> comments;
    FLAC__StreamMetadata* tags = nullptr;
    if (FLAC__metadata_get_tags(path.c_str(), &tags)) {
        for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i) {
            const auto& c = tags->data.vorbis_comment.comments[i];
            std::string entry(reinterpret_cast<const char*>(c.entry), c.length);
            const std::size_t name = entry.find('=');
            if (!asStored)
                std::transform(entry.begin(), entry.begin() + std::ptrdiff_t(std::min(name, entry.size())), entry.begin(),
                               [](unsigned char ch) { return char(std::toupper(ch)); });
            comments.push_back(std::move(entry));
        }
        FLAC__metadata_object_delete(tags);
    }
    return comments;
}

} // namespace

TEST_F(MetaEditorWindow, FieldsTheUserDidNotEditKeepTheirRepeatedEntries)
{
    const std::vector<std::string> original = {"TITLE=Song", "ARTIST=First", "ARTIST=Second", "GENRE=Rock",
                                               "LYRICIST=One", "LYRICIST=Two"};
    for (const std::string name : {"a.flac", "b.flac"}) {
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacVorbisComment(original));
        vorn::test::writeFlac(dir.file(name), vorn::test::FlacAudio{}, blocks);
        addRow(dir.file(name));
    }
    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Genre, "Jazz");
    save();
    EXPECT_EQ(flacComments(dir.file("a.flac")),
              (std::vector<std::string>{"TITLE=Song", "ARTIST=First", "ARTIST=Second", "GENRE=Jazz", "LYRICIST=One",
                                        "LYRICIST=Two"}));
    // The same in a multi-edit; the field the user edits holds the one new value.
    show(0, HVIndexSet{0, 1});
    e.setFieldText(MetaField::Genre, "Blues");
    save();
    for (const std::string name : {"a.flac", "b.flac"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(flacComments(dir.file(name)),
                  (std::vector<std::string>{"TITLE=Song", "ARTIST=First", "ARTIST=Second", "GENRE=Blues",
                                            "LYRICIST=One", "LYRICIST=Two"}));
    }
    show(0);
    e.setFieldText(MetaField::Artist, "Both");
    e.setFieldText(MetaField::AlbumArtist, "Band");
    save();
    const std::vector<std::string> edited = flacComments(dir.file("a.flac"));
    const auto named = [&](const char* prefix) {
        return std::count_if(edited.begin(), edited.end(), [&](const std::string& c) { return c.starts_with(prefix); });
    };
    EXPECT_EQ(named("ARTIST="), 1);
    EXPECT_EQ(named("ALBUMARTIST=") + named("ALBUM_ARTIST="), 1);
    EXPECT_EQ(std::count(edited.begin(), edited.end(), "LYRICIST=Two"), 1);
    EXPECT_EQ(me::probe(dir.file("a.flac")).tags["artist"], "Both");
    EXPECT_EQ(me::probe(dir.file("a.flac")).tags["album_artist"], "Band");
}

// Ogg keeps its tags as the stream's comments: an edit replaces the values there (never doubles
// them), a field the file lacks is added, the others stay as they are.
TEST_F(MetaEditorWindow, OggEditsReplaceTheStreamComments)
{
    for (const std::string name : {"a.ogg", "b.opus"})
        addFile(name, {{"TITLE", "Old"}, {"GENRE", "Rock"}, {"ARTIST", "Band"}});
    vorn::test::writeFile(dir.file("real.ogg"), readFile(vorn::test::realFixture("multipagecomment.ogg")));
    addRow(dir.file("real.ogg"));
    auto& e = make();
    const auto withKey = [](const std::vector<std::string>& comments, const std::string& key) {
        std::vector<std::string> values;
        for (const std::string& comment : comments)
            if (comment.size() > key.size() && comment[key.size()] == '='
                && platform::asciiUpper(comment.substr(0, key.size())) == key)
                values.push_back(comment.substr(key.size() + 1));
        return values;
    };
    using Values = std::vector<std::string>;
    for (int row = 0; row < 3; ++row) {
        const std::string path = g->playList()->at(std::size_t(row))->textOr(PlaylistEntry::filepath, "");
        SCOPED_TRACE(path);
        const std::vector<std::string> before = me::oggComments(path);
        // Twice: the second save changes what the first one wrote.
        for (const char* title : {"New", "Newer"}) {
            show(row);
            e.setFieldText(MetaField::Title, title);
            e.setFieldText(MetaField::Genre, "Jazz");
            e.setFieldText(MetaField::Album, "Added");
            modal->alerts.clear();
            save();
            EXPECT_TRUE(modal->alerts.empty());
            const std::vector<std::string> after = me::oggComments(path);
            EXPECT_EQ(withKey(after, "TITLE"), Values{title});
            EXPECT_EQ(withKey(after, "GENRE"), Values{"Jazz"});
            EXPECT_EQ(withKey(after, "ALBUM"), Values{"Added"});
            EXPECT_EQ(withKey(after, "ARTIST"), withKey(before, "ARTIST"));
            EXPECT_EQ(withKey(after, "BIG"), withKey(before, "BIG"));
            show(row);
            EXPECT_EQ(e.fieldText(MetaField::Title), title);
            EXPECT_EQ(e.fieldText(MetaField::Genre), "Jazz");
        }
    }
    EXPECT_TRUE(noTemporaryFiles());
}

// The fields the user did not edit keep their ID3 frames as other taggers wrote them: several
// values in one frame, repeated frames, the encoder's name; the rewrite adds no name of its own.
// Every save is read back before it replaces the file: a field the written file does not hold
// fails the save, and the user's file stays as it was.
TEST_F(MetaEditorWindow, ASaveWhoseFileDoesNotHoldTheEditFailsAndKeepsTheFile)
{
    struct Case {
        std::string name;
        MetaField field; // one the writer of the format drops, or a value it cannot take
        std::string value = "2";
    };
    const std::vector<Case> cases = {{"a.m4a", MetaField::Conductors}, {"b.m4a", MetaField::Publisher}, {"c.m4a", MetaField::Track, "two"}};
    for (const Case& c : cases)
        addFile(c.name, {{"title", "Old"}});
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = readFile(dir.file(c.name));
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        e.setFieldText(c.field, QString::fromStdString(c.value));
        modal->alerts.clear();
        save();
        ASSERT_EQ(modal->alerts.size(), 1u);
        EXPECT_TRUE(modal->alerts[0].informativeText.contains(QString::fromStdString(c.name)));
        EXPECT_EQ(readFile(dir.file(c.name)), bytes);
        EXPECT_EQ(rowValue(i, PlaylistEntry::title), "row title");
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// Comments that older taggers wrote, a value in CP1252 and an entry without '=', stay byte for
// byte, and the edit is saved.
TEST_F(MetaEditorWindow, AFlacKeepsCommentsThatAreNotUtf8)
{
    struct Case {
        std::string placeholder; // written by libFLAC, then patched in place
        std::string stored;
    };
    const std::vector<Case> cases = {{"ALBUM=D#but", "ALBUM=D\xe9" "but"}, {"OLDTAG=1", "OLDTAG 1"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir.file(std::to_string(i) + ".flac");
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", cases[i].placeholder, "GENRE=Rock"}));
        vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
        std::string bytes = readFile(path);
        const std::size_t at = bytes.find(cases[i].placeholder);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, cases[i].stored.size(), cases[i].stored);
        vorn::test::writeFile(path, bytes);
        addRow(path);
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        const std::string path = dir.file(std::to_string(i) + ".flac");
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(flacComments(path), (std::vector<std::string>{"TITLE=Song", cases[i].stored, "GENRE=Jazz"}));
        EXPECT_TRUE(vorn::test::decodeFlac(path).ok);
    }
}

namespace {

// The chapter titles of a file as libavformat reads them.
std::vector<std::string> chapterTitles(const std::string& path)
{
    std::vector<std::string> titles;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return titles;
    for (unsigned i = 0; i < ic->nb_chapters; ++i) {
        const AVDictionaryEntry* title = av_dict_get(ic->chapters[i]->metadata, "title", nullptr, 0);
        titles.push_back(title ? title->value : "");
    }
    avformat_close_input(&ic);
    return titles;
}

} // namespace

// An audiobook keeps its chapter track and its cover through a save.
TEST_F(MetaEditorWindow, AnM4bWithChaptersAndACoverIsSaved)
{
    const std::string path = dir.file("book.m4b");
    vorn::test::mp4::M4aOptions options;
    options.title = "Book";
    options.coverJpeg = vorn::test::makeJpeg(16, 16);
    options.chapters = {"One", "Two", "Three"};
    options.frames = 30;
    vorn::test::mp4::writeM4a(path, options);
    addRow(path);
    ASSERT_EQ(chapterTitles(path), options.chapters);
    const std::vector<std::string> packets = vorn::test::mp4::audioPackets(path);
    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Title, "New Book");
    e.setFieldText(MetaField::Artist, "Reader");
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    me::Probe after = me::probe(path);
    EXPECT_EQ(after.tags["title"], "New Book");
    EXPECT_EQ(after.tags["artist"], "Reader");
    EXPECT_EQ(chapterTitles(path), options.chapters);
    EXPECT_EQ(vorn::test::mp4::coverImages(path), std::vector<std::string>{options.coverJpeg});
    EXPECT_EQ(vorn::test::mp4::audioPackets(path), packets);
    EXPECT_TRUE(noTemporaryFiles());
}

namespace {

// The entries of each VORBIS_COMMENT block of a FLAC file, in block order, names upper-cased.
std::vector<std::vector<std::string>> flacCommentBlocks(const std::string& path)
{
    std::vector<std::vector<std::string>> blocks;
    vorn::test::forEachFlacBlock(path, [&](const FLAC__StreamMetadata& b) {
        if (b.type != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return;
        std::vector<std::string>& entries = blocks.emplace_back();
        for (FLAC__uint32 i = 0; i < b.data.vorbis_comment.num_comments; ++i) {
            // Names upper-cased: they are case-insensitive.
            std::string entry(reinterpret_cast<const char*>(b.data.vorbis_comment.comments[i].entry),
                              b.data.vorbis_comment.comments[i].length);
            const std::size_t name = std::min(entry.find('='), entry.size());
            entries.push_back(platform::asciiUpper(entry.substr(0, name)) + entry.substr(name));
        }
    });
    return blocks;
}

} // namespace

// What an older tagger left in a FLAC file stays through a save: an ID3v2 tag in front of the
// stream and a second comment block.
TEST_F(MetaEditorWindow, AFlacSaveKeepsALeadingId3TagAndASecondCommentBlock)
{
    const std::string path = dir.file("old.flac");
    std::vector<vorn::test::FlacBlock> blocks;
    blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", "GENRE=Rock"}));
    blocks.push_back(vorn::test::flacPadding(32));
    vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
    // The padding becomes a second comment block: no vendor, one entry of 20 bytes.
    std::string bytes = readFile(path);
    const std::string padding = std::string("\0\0\x20", 3) + std::string(32, '\0');
    const std::size_t at = bytes.find(padding) - 1; // after the block type (and the last-block flag)
    ASSERT_EQ(bytes.at(at) & 0x7f, 1);
    const std::string second = std::string(1, char((bytes[at] & 0x80) | 4)) + std::string("\0\0\x20", 3) + std::string(4, '\0')
                               + std::string("\x01\0\0\0", 4) + std::string("\x14\0\0\0", 4) + "EXTRA=second block..";
    bytes.replace(at, second.size(), second);
    const std::string id3 = vorn::test::id3v2Tag(vorn::test::id3Frame("TIT2", vorn::test::id3TextContent("Tagged")));
    vorn::test::writeFile(path, id3 + bytes);
    addRow(path);
    ASSERT_EQ(flacCommentBlocks(path).size(), 2u);

    auto& e = make();
    show(0);
    EXPECT_EQ(e.fieldText(MetaField::Title), "Song");
    e.setFieldText(MetaField::Genre, "Jazz");
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    const std::string after = readFile(path);
    EXPECT_EQ(after.substr(0, id3.size()), id3);
    EXPECT_EQ(after.substr(id3.size(), 4), "fLaC");
    EXPECT_EQ(flacCommentBlocks(path),
              (std::vector<std::vector<std::string>>{{"TITLE=Song", "GENRE=Jazz"}, {"EXTRA=second block.."}}));
    EXPECT_TRUE(vorn::test::decodeFlac(path).ok);
    EXPECT_TRUE(noTemporaryFiles());
}

// A save needs room for one copy of the file beside it: on a file system that holds the file
// twice and no more, it succeeds, also where the tag tools add pictures.
TEST_F(MetaEditorWindow, ASaveNeedsRoomForOneCopyOfTheFile)
{
    vorn::test::PcmSpec pcm;
    pcm.frames = 44100 * 4;
    const std::string cover = vorn::test::makeJpeg(16, 16);
    // Noise, so that the JPEG passes the padding the rewrite leaves and the audio has to move.
    QImage added(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < added.height(); ++y)
        for (int x = 0; x < added.width(); ++x)
            added.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) * 13 % 253, (x ^ y) * 97 % 255));
    vorn::test::writeMp3WithTag(dir.file("made.mp3"), vorn::test::id3v2Tag(vorn::test::id3Frame("TIT2", vorn::test::id3TextContent("Old"))), pcm);
    vorn::test::FlacAudio audio;
    audio.totalSamples = 44100 * 2;
    audio.sample = [](unsigned channel, uint64_t i) { return int32_t((i * 2654435761u + channel * 40503u) % 30011) - 15005; };
    std::vector<vorn::test::FlacBlock> blocks;
    blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Old"}));
    blocks.push_back(vorn::test::flacPicture(3, "image/jpeg", "", 16, 16, 24, 0, cover));
    vorn::test::writeFlac(dir.file("made.flac"), audio, blocks);
    namespace mp4 = vorn::test::mp4;
    mp4::M4aOptions m4a;
    m4a.title = "Old";
    m4a.coverJpeg = cover;
    m4a.frames = 600;
    mp4::writeM4a(dir.file("made.m4a"), m4a);
    const std::string wav = vorn::test::wavBytes(pcm, vorn::test::riffChunk("LIST", "INFO" + vorn::test::riffChunk("INAM", std::string("Old\0", 4))));
    const struct Case {
        std::string name;
        std::string bytes;
        bool newArt;
        std::size_t pictures;
    } cases[] = {
        {"song.mp3", readFile(dir.file("made.mp3")), false, 0},
        {"song.wav", wav, false, 0},
        {"song.flac", readFile(dir.file("made.flac")), false, 1},
        {"art.flac", readFile(dir.file("made.flac")), true, 1},
        {"song.m4a", readFile(dir.file("made.m4a")), false, 1},
        {"art.m4a", readFile(dir.file("made.m4a")), true, 1},
    };
    auto& e = make();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("small" + std::to_string(i));
        std::filesystem::create_directory(folder);
        const std::string options = "size=" + std::to_string(2 * c.bytes.size() + 64 * 1024);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here";
        const std::string path = folder + "/" + c.name;
        vorn::test::writeFile(path, c.bytes);
        const me::Probe before = me::probe(path);
        addRow(path);
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        if (c.newArt) {
            e.albumArt()->setImage(added);
            g->setArtWorkDone(true);
        }
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        me::Probe after = me::probe(path);
        EXPECT_EQ(after.tags["title"], "New");
        EXPECT_EQ(after.audio, before.audio);
        ASSERT_EQ(after.pictures.size(), c.pictures);
        if (c.newArt) {
            EXPECT_EQ(metaedit::imageFromBytes(after.pictures[0]).size(), added.size());
        } else if (c.pictures > 0) {
            EXPECT_EQ(after.pictures[0], before.pictures[0]);
        }
        EXPECT_EQ(me::folderNames(folder), std::vector<std::string>{c.name});
        umount2(folder.c_str(), MNT_DETACH);
    }
}

// A save removes the temporary a stopped save of the same file left, and nothing else: the user's
// own hidden files and another program's temporaries beside the file stay.
TEST_F(MetaEditorWindow, ASaveRemovesOnlyAStaleTemporaryOfItsOwn)
{
    const std::vector<std::string> names = {"song.flac", "song.m4a", "song.mp3", "song.dsf"};
    for (const std::string& name : names) {
        std::filesystem::create_directory(dir.file("music-" + name));
        addFile("music-" + name + "/" + name, {{"title", "Old"}}, vorn::test::makeJpeg(16, 16));
    }
    auto& e = make();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string folder = dir.file("music-" + names[i]);
        const std::string path = folder + "/" + names[i];
        const std::vector<std::string> usersOwn = {"." + names[i] + ".backup", "." + names[i] + ".Old001",
                                                   "." + names[i] + ".Ab12Cd"};
        for (const std::string& own : usersOwn)
            vorn::test::writeFile(folder + "/" + own, "the user's own");
        std::string ours = platform::temporaryPatternFor(path);
        ours.replace(ours.size() - 6, 6, "Zz0099");
        vorn::test::writeFile(ours, "a stopped save's partial file");
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(e.fieldText(MetaField::Title), "New");
        for (const std::string& own : usersOwn)
            EXPECT_EQ(readFile(folder + "/" + own), "the user's own") << own;
        std::vector<std::string> expected = usersOwn;
        expected.push_back(names[i]);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(me::folderNames(folder), expected);
    }
}

namespace {

void MetaEditorWindow::saveWhileAnotherRewriteHolds(const std::string& path,
                                                    const std::function<void(const std::string&)>& writeOthers)
{
    vorn::test::FileLockHolder held(path);
    ASSERT_TRUE(held.isHeld());
    editor->saveMetaInfo();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool waiting = false;
    while (!(waiting = me::someoneWaitsForTheLockOf(path, held.fd())) && editor->isBusy() && std::chrono::steady_clock::now() < deadline) {
        queue->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting);
    const std::string others = dir.file("others-" + std::filesystem::path(path).filename().string());
    writeOthers(others);
    const bool replaced = ::rename(others.c_str(), path.c_str()) == 0;
    held.release();
    ASSERT_TRUE(replaced);
    settle();
}

} // namespace

// A save waits while another rewrite of the file holds its rewrite lock (as vornflac and vornmp4
// take it), then edits what that rewrite left: neither update is lost.
TEST_F(MetaEditorWindow, ASaveWaitsForAnotherRewriteOfTheFile)
{
    namespace mp4 = vorn::test::mp4;
    struct Case {
        std::string name;
        std::function<void(const std::string&)> writeOthers; // the other rewrite's result: a comment added
    };
    const std::vector<Case> cases = {
        {"song.flac", [](const std::string& path) {
             std::vector<vorn::test::FlacBlock> blocks;
             blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Old", "COMMENT=the other program's"}));
             vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
         }},
        {"song.m4a", [](const std::string& path) {
             mp4::M4aOptions options;
             options.title = "Old";
             mp4::writeM4a(path, options);
             const std::string data = mp4::box("data", mp4::be32(1) + mp4::be32(0) + "the other program's");
             vorn::test::writeFile(path, mp4::appendChild(readFile(path), "moov.udta.meta.ilst", mp4::box("\xa9" "cmt", data)));
         }},
    };
    for (const Case& c : cases)
        addFile(c.name, {{"title", "Old"}});
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        show(int(i));
        e.setFieldText(MetaField::Title, "New");
        modal->alerts.clear();
        saveWhileAnotherRewriteHolds(path, c.writeOthers);
        EXPECT_TRUE(modal->alerts.empty());
        me::Probe after = me::probe(path);
        EXPECT_EQ(after.tags["title"], "New");
        EXPECT_EQ(after.tags["comment"], "the other program's");
    }
}

// A save whose file another program keeps locked ends, when the user cancels its wait or at the
// end of the bounded wait, without touching the file; the alert names the file and why.
TEST_F(MetaEditorWindow, ASaveWhoseLockAnotherProgramKeepsEndsWithTheReason)
{
    const struct Case {
        const char* what;
        bool cancel;
        std::string reason;
    } cases[] = {
        {"cancelled", true, "the wait for another program's rewrite of " + dir.file("song.flac") + " was cancelled"},
        {"kept all the wait", false, "another program is rewriting " + dir.file("song.flac")},
    };
    const std::string path = addFile("song.flac", {{"title", "Old"}});
    const std::string bytes = readFile(path);
    auto& e = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(0);
        e.setFieldText(MetaField::Title, "New");
        modal->alerts.clear();
        vorn::test::FileLockHolder held(path);
        ASSERT_TRUE(held.isHeld());
        e.saveMetaInfo();
        EXPECT_TRUE(vorn::test::waitUntil([&] {
            queue->pump();
            return me::someoneWaitsForTheLockOf(path, held.fd());
        }, 30));
        if (c.cancel)
            e.progressView()->cancelButton()->click();
        settle();
        ASSERT_EQ(modal->alerts.size(), 1u);
        EXPECT_EQ(modal->alerts[0].message, "The tags could not be saved.");
        EXPECT_EQ(modal->alerts[0].informativeText.toStdString(), "song.flac: " + c.reason);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(rowValue(0, PlaylistEntry::title), "row title");
    }
}

// The rows show what a save wrote: a field the user did not edit has the value another program
// left in the file while the save waited, not the one the editor had read.
TEST_F(MetaEditorWindow, TheRowsShowWhatTheSaveWrote)
{
    const std::vector<std::string> names = {"a.flac", "b.m4a", "c.flac", "d.mp3"};
    for (const std::string& name : names)
        addFile(name, {{"title", "A"}, {"artist", "X"}, {"album", "Old"}});
    // The other program changes the artist of the first file saved.
    const auto othersArtist = [](const std::string& path) {
        me::writeTagged(path, {{"title", "A"}, {"artist", "Y"}, {"album", "Old"}});
    };
    struct Case {
        std::size_t first;
        std::optional<HVIndexSet> selection; // multi-edit
        MetaField field;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt, MetaField::Title, "B"},
        {1, std::nullopt, MetaField::Title, "B"},
        {2, HVIndexSet{2, 3}, MetaField::Album, "Shared"},
    };
    auto& e = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(names[c.first]);
        show(int(c.first), c.selection);
        e.setFieldText(c.field, QString::fromStdString(c.text));
        modal->alerts.clear();
        saveWhileAnotherRewriteHolds(dir.file(names[c.first]), othersArtist);
        EXPECT_TRUE(modal->alerts.empty());
        for (std::size_t row : c.selection.value_or(HVIndexSet{c.first})) {
            SCOPED_TRACE(names[row]);
            const std::string artist = row == c.first ? "Y" : "X";
            const std::string title = c.field == MetaField::Title ? c.text : "A";
            const std::string album = c.field == MetaField::Album ? c.text : "Old";
            me::Probe after = me::probe(dir.file(names[row]));
            EXPECT_EQ(after.tags["artist"], artist);
            EXPECT_EQ(rowValue(row, PlaylistEntry::artist), artist);
            EXPECT_EQ(rowValue(row, PlaylistEntry::title), title);
            EXPECT_EQ(rowValue(row, PlaylistEntry::album), album);
        }
        if (!c.selection) {
            EXPECT_EQ(e.fieldText(MetaField::Artist), "Y");
        }
    }
}

// A save from a search result shows in the list the result was found in, on that row alone.
TEST_F(MetaEditorWindow, ASaveFromASearchResultShowsInTheListItCameFrom)
{
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        addFile(name, {{"title", "A"}, {"artist", "X"}});
    addRow(dir.file("c.flac"));  // the same file on a row of its own
    const HVRows own = g->playList()->read([](const HVRows& rows) { return rows; });
    g->searchPlayList()->assign(HVRows{own[2], own[0]});
    g->setCurPlayList(g->searchPlayList());
    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Title, QStringLiteral("New"));
    save();
    EXPECT_EQ(me::probe(dir.file("c.flac")).tags["title"], "New");
    EXPECT_EQ(g->searchPlayList()->at(0)->textOr(PlaylistEntry::title, ""), "New");
    const std::vector<std::string> titles = {"row title", "row title", "New", "row title"};
    for (std::size_t row = 0; row < titles.size(); ++row)
        EXPECT_EQ(g->playList()->at(row)->textOr(PlaylistEntry::title, ""), titles[row]) << row;
    EXPECT_EQ(g->searchPlayList()->at(1), own[0]);
}

// The items of the fields the user did not edit stay as the file holds them: an item of two
// values, and a cover item with a "name" child.
TEST_F(MetaEditorWindow, M4aItemsTheUserDidNotEditStayAsTheyAre)
{
    namespace mp4 = vorn::test::mp4;
    const std::string path = dir.file("song.m4a");
    mp4::M4aOptions options;
    options.title = "Song";
    options.coverJpeg = vorn::test::makeJpeg(16, 16);
    mp4::writeM4a(path, options);
    const auto data = [](const std::string& text) { return mp4::box("data", mp4::be32(1) + mp4::be32(0) + text); };
    std::string bytes = readFile(path);
    bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst", mp4::box("\xa9" "ART", data("First") + data("Second")));
    bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst", mp4::box("\xa9gen", data("Rock")));
    bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst.covr", mp4::fullBox("name", 0, "Front"));
    vorn::test::writeFile(path, bytes);
    addRow(path);
    const auto item = [&](const char* atomPath) {
        const std::string file = readFile(path);
        const auto found = mp4::findBox(file, atomPath);
        return found ? file.substr(found->offset, std::size_t(found->size)) : std::string();
    };
    const std::string artist = item("moov.udta.meta.ilst.\xa9" "ART"), cover = item("moov.udta.meta.ilst.covr");
    ASSERT_FALSE(artist.empty());
    ASSERT_NE(cover.find("Front"), std::string::npos);

    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Genre, "Jazz");
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    EXPECT_EQ(item("moov.udta.meta.ilst.\xa9" "ART"), artist);
    EXPECT_EQ(item("moov.udta.meta.ilst.covr"), cover);
    EXPECT_EQ(me::probe(path).tags["genre"], "Jazz");
    EXPECT_EQ(me::probe(path).tags["title"], "Song");
    EXPECT_TRUE(noTemporaryFiles());
}

// An item whose type is four zero bytes, as an encoder writes it, is carried byte for byte through
// a save that also puts a new cover in, the audio packets as they were.
TEST_F(MetaEditorWindow, M4aItemOfNoTypeStaysThroughASaveWithANewCover)
{
    namespace mp4 = vorn::test::mp4;
    const std::string path = dir.file("song.m4a");
    mp4::M4aOptions options;
    options.title = "Song";
    options.coverJpeg = vorn::test::makeJpeg(16, 16);
    mp4::writeM4a(path, options);
    const std::string noType = mp4::box(std::string(4, '\0'), mp4::box("data", mp4::be32(1) + mp4::be32(0) + "x"));
    vorn::test::writeFile(path, mp4::appendChild(readFile(path), "moov.udta.meta.ilst", noType));
    const std::vector<std::string> packets = mp4::audioPackets(path);
    ASSERT_FALSE(packets.empty());
    addRow(path);

    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Genre, "Jazz");
    e.albumArt()->setImage(solidImage(40, 30, Qt::red));
    g->setArtWorkDone(true);
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    const std::string after = readFile(path);
    const auto kept = mp4::findBox(after, std::string("moov.udta.meta.ilst.") + std::string(4, '\0'));
    ASSERT_TRUE(kept) << "the item of no type is gone";
    EXPECT_EQ(after.substr(kept->offset, std::size_t(kept->size)), noType);
    EXPECT_EQ(me::probe(path).tags["genre"], "Jazz");
    EXPECT_EQ(mp4::coverImages(path).size(), 1u);
    EXPECT_TRUE(mp4::audioPackets(path) == packets) << "the packets differ";
    EXPECT_TRUE(noTemporaryFiles());
}

// A save that would lose what the file holds fails, and its alert says why: an MPEG-4 file whose
// atoms run past its end, one whose chunks lie outside its media data.
TEST_F(MetaEditorWindow, ASaveThatWouldLoseWhatTheFileHoldsFailsAndSaysWhy)
{
    namespace mp4 = vorn::test::mp4;
    mp4::M4aOptions options;
    options.title = "Song";
    const std::string cut = dir.file("cut.m4a"), outside = dir.file("outside.m4a");
    mp4::writeM4a(cut, options);
    std::string bytes = readFile(cut);
    const auto moov = mp4::findBox(bytes, "moov");
    bytes.replace(moov->offset, 4, mp4::be32(uint32_t(moov->size + 16)));
    writeFile(cut, bytes);
    bytes = mp4::tinyM4a();
    const auto stco = mp4::findBox(bytes, "moov.trak.mdia.minf.stbl.stco");
    ASSERT_TRUE(stco);
    bytes.replace(stco->offset + 16, 4, mp4::be32(uint32_t(bytes.size() + 100)));
    writeFile(outside, bytes);
    // A 3GPP2 file of its own brand, whose items are no iTunes-style items: never rewritten into
    // another brand.
    const std::string thirdGeneration = dir.file("phone.3g2");
    mp4::writeM4a(thirdGeneration, options);
    writeFile(thirdGeneration, readFile(thirdGeneration).replace(8, 4, "3g2a").replace(16, 4, "3g2a"));
    // A file the user may not write.
    const std::string readOnly = dir.file("read-only.m4a");
    mp4::writeM4a(readOnly, options);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                               | std::filesystem::perms::others_read);
    const struct {
        std::string path, reason;
    } cases[] = {{cut, "runs past the end of the file"},
                 {outside, "lies outside the media data the file holds"},
                 {thirdGeneration, "takes no iTunes-style items"},
                 {readOnly, "the file is read-only"}};
    for (const auto& c : cases)
        addRow(c.path);
    auto& e = make();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const std::string before = readFile(cases[i].path);
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        ASSERT_EQ(modal->alerts.size(), 1u);
        const std::string said = modal->alerts[0].informativeText.toStdString();
        EXPECT_EQ(said.rfind(std::filesystem::path(cases[i].path).filename().string() + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(cases[i].reason), std::string::npos) << said;
        EXPECT_EQ(readFile(cases[i].path), before);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// Items where a file keeps them in moov.meta (no user data atom), which the save's carry does not
// take items from: the save fails and the file keeps every item, where it lost them with success.
TEST_F(MetaEditorWindow, M4aItemsInMovieMetaAreNeverLostBySave)
{
    namespace mp4 = vorn::test::mp4;
    const std::string path = dir.file("song.m4a");
    mp4::M4aOptions options;
    options.title = "Song";
    mp4::writeM4a(path, options);
    std::string bytes = readFile(path);
    const std::string freeform = mp4::box("----", mp4::fullBox("mean", 0, "org.example") + mp4::fullBox("name", 0, "note")
                                                      + mp4::box("data", mp4::be32(1) + mp4::be32(0) + "kept"));
    bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst", freeform);
    const auto meta = mp4::findBox(bytes, "moov.udta.meta");
    ASSERT_TRUE(meta);
    bytes = mp4::replaceBox(bytes, "moov.udta", bytes.substr(meta->offset, std::size_t(meta->size)));
    vorn::test::writeFile(path, bytes);
    const std::vector<std::string> packets = mp4::audioPackets(path);
    addRow(path);

    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Genre, "Jazz");
    modal->alerts.clear();
    save();
    const std::string after = readFile(path);
    EXPECT_NE(after.find(freeform), std::string::npos) << "the freeform item is gone";
    if (me::probe(path).tags["genre"] == "Jazz") {
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_TRUE(mp4::audioPackets(path) == packets) << "the packets differ";
    } else {
        EXPECT_EQ(after, bytes) << "a failed save changed the file";
        EXPECT_EQ(modal->alerts.size(), 1u);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

namespace {

// The stored units of a tag in order (ID3 frames, comment entries, MPEG-4 items): what names
// each, and its bytes.
using TagUnits = std::vector<std::pair<std::string, std::string>>;

uint64_t numberAt(const std::string& bytes, std::size_t at, std::size_t count, bool littleEndian)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | uint8_t(bytes.at(littleEndian ? at + count - 1 - i : at + i));
    return value;
}

TagUnits id3Units(const std::string& path)
{
    return me::id3RawFrames(path);
}

// An ID3v2.2 tag's frames as the 2.3 frames a save makes of them: the 2.3 id, the same content (a
// PIC frame's "JPG" as "image/jpeg"); 2.3 frames as they are; 2.2 frames 2.3 has no counterpart of
// (CRM, ids of no version) as they are, behind the others.
TagUnits id3UnitsAsVersion3(const std::string& path)
{
    static const std::map<std::string, std::string> kIds = {
        {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TCM", "TCOM"}, {"TPA", "TPOS"}, {"TBP", "TBPM"}, {"TS2", "TSO2"},
        {"TP2", "TPE2"}, {"TCO", "TCON"}, {"COM", "COMM"}, {"PIC", "APIC"}, {"TAL", "TALB"}, {"TRK", "TRCK"},
        {"TYE", "TYER"}, {"TEN", "TENC"}};
    TagUnits units, kept;
    for (auto [id, bytes] : me::id3RawFrames(path)) {
        if (id.size() == 3 && !kIds.contains(id)) {
            kept.emplace_back(id, bytes);
            continue;
        }
        if (id.size() == 3) {
            std::string content = bytes.substr(6);
            if (id == "PIC")
                content = content.substr(0, 1) + "image/jpeg" + std::string(1, '\0') + content.substr(4);
            id = kIds.at(id);
            bytes = vorn::test::id3Frame(id, content);
        }
        units.emplace_back(id, bytes);
    }
    units.insert(units.end(), kept.begin(), kept.end());
    return units;
}

// The versions of the ID3v2 tags at the start of a file, one after another.
std::vector<int> id3Versions(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<int> versions;
    for (std::size_t at = 0; at + 10 <= bytes.size() && bytes.compare(at, 3, "ID3") == 0;) {
        versions.push_back(bytes[at + 3]);
        at += 10 + (std::size_t(bytes[at + 6] & 0x7f) << 21 | std::size_t(bytes[at + 7] & 0x7f) << 14
                    | std::size_t(bytes[at + 8] & 0x7f) << 7 | std::size_t(bytes[at + 9] & 0x7f));
    }
    return versions;
}

// The ID3 tag behind a DSF (the header names it) or DSDIFF (after the container) file's audio.
TagUnits dsdUnits(const std::string& path)
{
    const std::string bytes = readFile(path);
    const bool dsf = bytes.compare(0, 4, "DSD ") == 0;
    return me::id3RawFrames(path, std::size_t(dsf ? numberAt(bytes, 20, 8, true) : numberAt(bytes, 4, 8, false) + 12));
}

// The "ID3 " chunks of a DSDIFF file's container, among its own chunks and PROP's, in file order.
std::vector<vorn::test::Chunk> dsdiffTagChunks(const vorn::test::DsdiffFile& file)
{
    std::vector<vorn::test::Chunk> found;
    for (const vorn::test::Chunk& chunk : file.top) {
        const std::vector<vorn::test::Chunk> inside = chunk.id == "PROP" ? file.inside(chunk) : std::vector<vorn::test::Chunk>{};
        for (const vorn::test::Chunk& c : inside)
            if (c.id == "ID3 ")
                found.push_back(c);
        if (chunk.id == "ID3 ")
            found.push_back(chunk);
    }
    return found;
}

// The ID3 tag a DSDIFF file keeps in its first "ID3 " chunk.
TagUnits dsdChunkUnits(const std::string& path)
{
    const std::vector<vorn::test::Chunk> chunks = dsdiffTagChunks(vorn::test::readDsdiff(path));
    return chunks.empty() ? TagUnits{} : me::id3RawFrames(path, chunks.front().offset + 12);
}

// A DSDIFF file's chunks in order, each byte for byte (a large one by its size and MD5 digest)
// but for PROP, which stands as its own chunks, and the "ID3 " chunks, which stand as whether
// their size is that of the tag they hold; whether each list ends where what holds it does; the
// bytes after the container.
std::string dsdiffChunksButTheTag(const std::string& path)
{
    const vorn::test::DsdiffFile f = vorn::test::readDsdiff(path);
    std::string out;
    const std::function<void(const std::vector<vorn::test::Chunk>&, std::size_t)> list =
        [&](const std::vector<vorn::test::Chunk>& chunks, std::size_t end) {
            std::size_t at = 0;
            for (const vorn::test::Chunk& c : chunks) {
                const std::string stored = f.stored(c);
                if (c.id == "ID3 ") {
                    const std::string tag = f.payload(c);
                    const bool sized = tag.size() >= 10 && c.size == 10 + (std::size_t(tag[6] & 0x7f) << 21 | std::size_t(tag[7] & 0x7f) << 14
                                                                       | std::size_t(tag[8] & 0x7f) << 7 | std::size_t(tag[9] & 0x7f));
                    out += std::string("ID3 chunk of its tag's size: ") + (sized ? "yes" : "no") + "\n";
                } else if (c.id == "PROP") {
                    out += "PROP " + f.payload(c).substr(0, 4) + "\n";
                    list(f.inside(c), c.offset + 12 + c.size);
                } else {
                    out += stored.size() > 256 ? c.id + " " + std::to_string(c.size) + " bytes, MD5 " + platform::md5Hex(stored) : stored;
                    out += "\n";
                }
                at = c.offset + stored.size();
            }
            out += std::string("ends with what holds it: ") + (at == end ? "yes" : "no") + "\n";
        };
    list(f.top, f.bytes.size() - f.after.size());
    return out + "after the container: " + f.after;
}

// The frames of an ID3v2 tag given as bytes (not unsynchronised, no extended header).
TagUnits id3UnitsOfTag(const std::string& tag)
{
    const TempDir dir;
    const std::string path = dir.file("tag.id3");
    writeFile(path, tag);
    return me::id3RawFrames(path);
}

// The description of a version 2.3 COMM or TXXX frame of Latin-1 or UTF-8 text, lower-cased.
std::string id3Description(const std::pair<std::string, std::string>& frame)
{
    const std::size_t at = frame.first == "COMM" ? 14 : 11;
    if (frame.second.size() < at)
        return {};
    return platform::asciiLower(frame.second.substr(at, frame.second.find('\0', at) - at));
}

TagUnits commentUnits(const std::vector<std::string>& entries)
{
    TagUnits units;
    for (const std::string& entry : entries)
        units.emplace_back(platform::asciiUpper(entry.substr(0, entry.find('='))), entry);
    return units;
}

// Whether an MPEG-4 atom type is padding, which the writer takes and makes where the file needs it.
bool isPadding(const std::string& type)
{
    return type == "free" || type == "skip";
}

// The items of the item list (in the first meta of the user data that has one) in order, each as
// its type and its bytes (padding left out).
TagUnits ilstUnits(const std::string& path)
{
    const std::string file = readFile(path);
    std::optional<vorn::test::mp4::BoxRef> ilst;
    for (int n = 1; !ilst && vorn::test::mp4::findBox(file, "moov.udta.meta[" + std::to_string(n) + "]"); ++n)
        ilst = vorn::test::mp4::findBox(file, "moov.udta.meta[" + std::to_string(n) + "].ilst");
    TagUnits items;
    for (std::size_t at = ilst ? ilst->offset + 8 : 0; ilst && at + 8 <= ilst->offset + ilst->size;) {
        const std::size_t size = std::size_t(numberAt(file, at, 4, false));
        if (!isPadding(file.substr(at + 4, 4)))
            items.emplace_back(file.substr(at + 4, 4), file.substr(at, size));
        at += std::max<std::size_t>(size, 8);
    }
    return items;
}

// The chunks of a WAV or AIFF file in order, each as its id and its bytes (a large one as its
// size and MD5 digest); the frames of an ID3 chunk and the entries of a LIST/INFO chunk stand in
// their chunk's place, named "ID3/<id>" and "INFO/<id>".
TagUnits riffUnits(const std::string& path)
{
    const std::string file = readFile(path);
    const bool big = file.compare(0, 4, "FORM") == 0;
    const bool sixtyFour = file.compare(0, 4, "RF64") == 0 || file.compare(0, 4, "BW64") == 0;
    TagUnits units;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        std::size_t size = std::size_t(numberAt(file, at + 4, 4, !big));
        // A 64-bit form's ds64 chunk holds the container's size and the data's.
        if (sixtyFour && id == "data" && size == 0xFFFFFFFF)
            size = std::size_t(numberAt(file, 28, 8, true));
        const std::size_t stored = 8 + size + (size & 1);
        if (sixtyFour && id == "ds64") {
            const bool right = numberAt(file, 4, 4, true) == 0xFFFFFFFF && numberAt(file, 20, 8, true) == file.size() - 8;
            units.emplace_back(id, std::string(right ? "sizes right " : "sizes wrong ") + file.substr(at + 16, stored - 16));
        } else if (id == "ID3 " || id == "id3 ") {
            for (auto [frame, bytes] : me::id3RawFrames(path, at + 8))
                units.emplace_back("ID3/" + frame, bytes);
        } else if (id == "LIST" && file.compare(at + 8, 4, "INFO") == 0) {
            for (std::size_t e = at + 12; e + 8 <= at + 8 + size;) {
                const std::size_t length = std::size_t(numberAt(file, e + 4, 4, true));
                units.emplace_back("INFO/" + file.substr(e, 4), file.substr(e, 8 + length + (length & 1)));
                e += 8 + length + (length & 1);
            }
        } else if (stored > 256) {
            // A large chunk (the audio) by its size and digest.
            units.emplace_back(id, std::to_string(size) + " bytes, MD5 " + platform::md5Hex(file.substr(at, stored)));
        } else {
            units.emplace_back(id, file.substr(at, stored));
        }
        at += stored;
    }
    return units;
}

// A WAV ("RIFF") or AIFF ("FORM") file of these chunks, each whole.
std::string riffFile(const std::string& container, const std::string& form, const std::vector<std::string>& chunks)
{
    std::string body = form;
    for (const std::string& chunk : chunks)
        body += chunk;
    const uint32_t n = uint32_t(body.size());
    const std::string size = container == "FORM" ? std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}
                                                 : std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return container + size + body;
}

// The COMM and SSND chunks of a short AIFF file, and the fmt and data chunks of a WAV file.
std::pair<std::string, std::string> aiffAudioChunks()
{
    const std::string bytes = vorn::test::aiffBytes(vorn::test::PcmSpec{});
    return {bytes.substr(12, 26), bytes.substr(38)};
}
std::pair<std::string, std::string> wavAudioChunks()
{
    const std::string bytes = vorn::test::wavBytes(vorn::test::PcmSpec{});
    return {bytes.substr(12, 24), bytes.substr(36)};
}

// The header of a WMA file as units, read for checking: each attribute ("ASF/<name>") of the content
// description (the non-empty ones), the extended content description, the Metadata and the
// Metadata Library objects, in that order (the one readers take them in) and each object's in
// file order, as its object, type, stream and language and its value (text as UTF-8); then every
// other object and object of the header extension whole ("OBJ/" and "EXT/" and the GUID's first
// bytes), the file properties and header extension with whether their sizes are true.
TagUnits asfUnits(const std::string& path)
{
    const std::string file = readFile(path);
    enum { CD, ECD, MD, ML, Other };
    std::array<TagUnits, 5> homes;
    if (file.compare(0, 16, asf::kHeader) != 0)
        return {};
    const auto value = [](uint64_t type, const std::string& v) { return type == 0 ? asf::utf8(v) : v; };
    const auto records = [&](const std::string& o, int home) {
        const std::string tag = home == ECD ? "ECD:" : home == MD ? "MD:" : "ML:";
        for (std::size_t at = 26, n = std::size_t(asf::le(o, 24, 2)); n > 0; --n) {
            if (home != ECD) {
                const std::size_t name = std::size_t(asf::le(o, at + 4, 2)), type = std::size_t(asf::le(o, at + 6, 2));
                const std::size_t length = std::size_t(asf::le(o, at + 8, 4));
                homes[home].emplace_back("ASF/" + asf::utf8(o.substr(at + 12, name)),
                                         tag + std::to_string(type) + ":" + std::to_string(asf::le(o, at + 2, 2)) + ":"
                                             + std::to_string(asf::le(o, at, 2)) + ":" + value(type, o.substr(at + 12 + name, length)));
                at += 12 + name + length;
            } else {
                const std::size_t name = std::size_t(asf::le(o, at, 2));
                const std::size_t type = std::size_t(asf::le(o, at + 2 + name, 2)), length = std::size_t(asf::le(o, at + 4 + name, 2));
                homes[home].emplace_back("ASF/" + asf::utf8(o.substr(at + 2, name)),
                                         tag + std::to_string(type) + ":" + value(type, o.substr(at + 6 + name, length)));
                at += 6 + name + length;
            }
        }
    };
    const std::size_t headerSize = std::size_t(asf::le(file, 16, 8));
    for (std::size_t at = 30; at + 24 <= headerSize;) {
        const std::string o = file.substr(at, std::size_t(asf::le(file, at + 16, 8)));
        at += std::max<std::size_t>(o.size(), 24);
        if (o.compare(0, 16, asf::kContentDescription) == 0) {
            std::size_t text = 34;
            const char* names[] = {"Title", "Author", "Copyright", "Description", "Rating"};
            for (std::size_t i = 0; i < 5; ++i) {
                const std::size_t length = std::size_t(asf::le(o, 24 + 2 * i, 2));
                if (length > 0 && !asf::utf8(o.substr(text, length)).empty())
                    homes[CD].emplace_back(std::string("ASF/") + names[i], "CD:" + asf::utf8(o.substr(text, length)));
                text += length;
            }
        } else if (o.compare(0, 16, asf::kExtendedContent) == 0) {
            records(o, ECD);
        } else if (o.compare(0, 16, asf::kExtension) == 0) {
            for (std::size_t in = 46; in + 24 <= o.size();) {
                const std::string inner = o.substr(in, std::size_t(asf::le(o, in + 16, 8)));
                in += std::max<std::size_t>(inner.size(), 24);
                if (inner.compare(0, 16, asf::kMetadata) == 0)
                    records(inner, MD);
                else if (inner.compare(0, 16, asf::kMetadataLibrary) == 0)
                    records(inner, ML);
                else
                    homes[Other].emplace_back("EXT/" + inner.substr(0, 4), inner);
            }
            homes[Other].emplace_back("EXT", o.substr(24, 18) + (asf::le(o, 42, 4) == o.size() - 46 ? " sized" : " missized"));
        } else if (o.compare(0, 16, asf::kFileProperties) == 0) {
            std::string kept = o;
            kept.replace(40, 8, std::string(8, '\0'));
            homes[Other].emplace_back("OBJ/properties", kept + (asf::le(o, 40, 8) == file.size() ? " sized" : " missized"));
        } else {
            homes[Other].emplace_back("OBJ/" + o.substr(0, 4), o);
        }
    }
    TagUnits units;
    for (const TagUnits& home : homes)
        units.insert(units.end(), home.begin(), home.end());
    return units;
}

// A FLAC file without its VORBIS_COMMENT blocks, the last block kept flagged as last: the shape
// of files other taggers and rippers write (libFLAC's encoder always writes a comment block).
std::string withoutFlacComments(const std::string& file)
{
    std::string out = file.substr(0, 4);
    std::size_t at = 4, lastAt = 4;
    for (bool last = false; !last && at + 4 <= file.size();) {
        last = uint8_t(file[at]) & 0x80;
        const std::size_t length = std::size_t(numberAt(file, at + 1, 3, false));
        if ((uint8_t(file[at]) & 0x7f) != FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            lastAt = out.size();
            out += file.substr(at, 4 + length);
            out[lastAt] = char(uint8_t(out[lastAt]) & 0x7f);
        }
        at += 4 + length;
    }
    out[lastAt] = char(uint8_t(out[lastAt]) | 0x80);
    return out + file.substr(at);
}

// The metadata blocks of a FLAC file in order, by type number and content, but for STREAMINFO
// and PADDING; a comment block as its vendor string ("VENDOR") and its entries.
TagUnits flacBlockUnits(const std::string& path)
{
    const std::string file = readFile(path);
    TagUnits units;
    for (std::size_t at = 4; at + 4 <= file.size();) {
        const int type = uint8_t(file[at]) & 0x7f;
        const bool last = uint8_t(file[at]) & 0x80;
        const std::size_t length = std::size_t(numberAt(file, at + 1, 3, false));
        const std::string content = file.substr(at + 4, length);
        if (type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const std::size_t vendor = std::size_t(numberAt(content, 0, 4, true));
            units.emplace_back("VENDOR", content.substr(4, vendor));
            std::vector<std::string> entries;
            std::size_t e = 8 + vendor;
            for (uint64_t n = numberAt(content, 4 + vendor, 4, true); n > 0; --n) {
                const std::size_t size = std::size_t(numberAt(content, e, 4, true));
                entries.push_back(content.substr(e + 4, size));
                e += 4 + size;
            }
            const TagUnits comments = commentUnits(entries);
            units.insert(units.end(), comments.begin(), comments.end());
        } else if (type != FLAC__METADATA_TYPE_STREAMINFO && type != FLAC__METADATA_TYPE_PADDING) {
            units.emplace_back(std::to_string(type), content);
        }
        at += 4 + length;
        if (last)
            break;
    }
    return units;
}

// The tags that end a file, in file order, read from its end: an ID3v1 tag as its title field
// ("ID3v1/TITLE") and the rest of it ("ID3v1/REST"), a Lyrics3 version 2 block whole ("LYRICS3"),
// an APE tag's items ("APE/<key>" upper-cased, each whole) and its header and footer but for the
// size and count ("APE/<edge>").
TagUnits tailUnits(const std::string& path)
{
    const std::string file = readFile(path);
    std::vector<TagUnits> tags;
    for (std::size_t end = file.size(); end > 0;) {
        if (end >= 128 && file.compare(end - 128, 3, "TAG") == 0) {
            tags.push_back({{"ID3v1/TITLE", file.substr(end - 125, 30)},
                            {"ID3v1/REST", file.substr(end - 128, 3) + file.substr(end - 95, 95)}});
            end -= 128;
        } else if (end >= 15 && file.compare(end - 9, 9, "LYRICS200") == 0) {
            const std::size_t size = std::stoul(file.substr(end - 15, 6)) + 15;
            tags.push_back({{"LYRICS3", file.substr(end - size, size)}});
            end -= size;
        } else if (end >= 32 && file.compare(end - 32, 8, "APETAGEX") == 0) {
            const std::size_t size = std::size_t(numberAt(file, end - 20, 4, true));
            const bool header = numberAt(file, end - 12, 4, true) >> 31;
            const std::size_t count = std::size_t(numberAt(file, end - 16, 4, true));
            const std::size_t start = end - size - (header ? 32 : 0);
            const auto edge = [&](std::size_t at) { return file.substr(at, 12) + file.substr(at + 20, 12); };
            TagUnits units;
            if (header)
                units.emplace_back("APE/<edge>", edge(start));
            for (std::size_t at = start + (header ? 32 : 0), i = 0; i < count; ++i) {
                const std::size_t keyEnd = file.find('\0', at + 8);
                const std::size_t itemEnd = keyEnd + 1 + std::size_t(numberAt(file, at, 4, true));
                units.emplace_back("APE/" + platform::asciiUpper(file.substr(at + 8, keyEnd - at - 8)), file.substr(at, itemEnd - at));
                at = itemEnd;
            }
            units.emplace_back("APE/<edge>", edge(end - 32));
            tags.push_back(units);
            end = start;
        } else {
            break;
        }
    }
    TagUnits units;
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag)
        units.insert(units.end(), tag->begin(), tag->end());
    return units;
}

// The frames of an MP3's leading ID3v2 tags, then the tags at its end.
TagUnits mp3Units(const std::string& path)
{
    TagUnits units = me::id3RawFrames(path);
    const TagUnits tail = tailUnits(path);
    units.insert(units.end(), tail.begin(), tail.end());
    return units;
}

// The bytes of a file from the end of its leading ID3v2 tags on, `length` of them (all when npos).
std::function<std::string(const std::string&)> bytesAfterLeadingTags(std::size_t length = std::string::npos)
{
    return [length](const std::string& path) {
        const std::string bytes = readFile(path);
        std::size_t at = 0;
        while (at + 10 <= bytes.size() && bytes.compare(at, 3, "ID3") == 0)
            at += 10 + (std::size_t(bytes[at + 6] & 0x7f) << 21 | std::size_t(bytes[at + 7] & 0x7f) << 14
                        | std::size_t(bytes[at + 8] & 0x7f) << 7 | std::size_t(bytes[at + 9] & 0x7f));
        return bytes.substr(std::min(at, bytes.size()), length);
    };
}

// An MP3 of the signal without any tag.
std::string mp3Audio(const std::string& path)
{
    vorn::test::writeMp3WithTag(path, "");
    return readFile(path);
}

// The audio of a file of a muxer that may end it with an APE tag of its own, without that tag.
std::string audioWithoutTag(const std::string& path, const std::string& format, const std::string& codec)
{
    vorn::test::AvSpec spec;
    spec.format = format;
    spec.codec = codec;
    vorn::test::writeAvFile(path, spec);
    std::string bytes = readFile(path);
    if (bytes.size() >= 32 && bytes.compare(bytes.size() - 32, 8, "APETAGEX") == 0) {
        const std::size_t size = std::size_t(numberAt(bytes, bytes.size() - 20, 4, true));
        const bool header = numberAt(bytes, bytes.size() - 12, 4, true) >> 31;
        bytes.resize(bytes.size() - size - (header ? 32 : 0));
    }
    return bytes;
}

// The atoms of an MPEG-4 file but its items, in order, each as its path and bytes: containers by
// their children, padding left out (the writer takes and makes it), the chunk offsets as
// distances into the media data (which moves when the movie atom before it grows), the media
// data's payload whole. The meta of the items (an "mdir" handler) is left to the item checks; a
// meta of another handler counts whole.
std::string atomsButItems(const std::string& path)
{
    const std::string file = readFile(path);
    struct Atom {
        std::string type;
        std::size_t at = 0, header = 8, size = 0;
    };
    const auto atomsIn = [&file](std::size_t from, std::size_t to) {
        std::vector<Atom> atoms;
        while (from + 8 <= to) {
            Atom a{file.substr(from + 4, 4), from, 8, std::size_t(numberAt(file, from, 4, false))};
            if (a.size == 1 && from + 16 <= to) {
                a.header = 16;
                a.size = std::size_t(numberAt(file, from + 8, 8, false));
            } else if (a.size == 0) {
                a.size = to - from;
            }
            if (a.size < a.header || a.size > to - from)
                break;
            atoms.push_back(a);
            from += a.size;
        }
        return atoms;
    };
    std::size_t media = 0;
    for (const Atom& a : atomsIn(0, file.size()))
        if (a.type == "mdat")
            media = a.at + a.header;
    std::string out;
    const std::function<void(const std::string&, std::size_t, std::size_t)> walk = [&](const std::string& parent, std::size_t from,
                                                                                     std::size_t to) {
        std::map<std::string, int> seen;
        for (const Atom& a : atomsIn(from, to)) {
            const std::string bytes = file.substr(a.at, a.size);
            const std::size_t metaChildren = bytes.substr(std::min<std::size_t>(16, bytes.size()), 4) == "hdlr" ? 12 : 8;
            if (isPadding(a.type) || (a.type == "meta" && bytes.substr(std::min(metaChildren + 16, bytes.size()), 4) == "mdir"))
                continue;
            const std::string where = parent + a.type + "[" + std::to_string(++seen[a.type]) + "]";
            if (a.type == "meta") {
                out += where + ":" + bytes + "|";
            } else if (a.type == "stco" || a.type == "co64") {
                const std::size_t width = a.type == "stco" ? 4 : 8;
                out += where + ":";
                for (std::size_t at = a.at + 16; at + width <= a.at + a.size; at += width)
                    out += std::to_string(int64_t(numberAt(file, at, width, false)) - int64_t(media)) + ",";
                out += "|";
            } else if (a.type == "mdat") {
                out += where + ":" + bytes.substr(a.header) + "|";
            } else if (std::set<std::string>{"moov", "trak", "mdia", "minf", "stbl", "udta", "edts", "dinf", "tref"}.count(a.type)) {
                const std::size_t start = out.size();
                walk(where + ".", a.at + a.header, a.at + a.size);
                // A user data list ended by four zero bytes keeps them.
                const std::vector<Atom> inner = atomsIn(a.at + a.header, a.at + a.size);
                const std::size_t end = inner.empty() ? a.at + a.header : inner.back().at + inner.back().size;
                const std::string tail = file.substr(end, a.at + a.size - end);
                // User data of nothing but the items is theirs.
                if (a.type == "udta" && out.size() == start && tail.empty())
                    continue;
                out.insert(start, where + "{");
                out += "}" + tail + "|";
            } else {
                out += where + ":" + bytes + "|";
            }
        }
    };
    walk("", 0, file.size());
    return out;
}

// An MPEG-4 file whose media data atom (before the movie atom) has the 64-bit size form, as a
// phone's recorder writes it: the chunk offsets of its tracks moved with the data.
std::string withLargeMediaData(std::string file)
{
    namespace mp4 = vorn::test::mp4;
    const auto mdat = mp4::findBox(file, "mdat");
    const auto moov = mp4::findBox(file, "moov");
    if (!mdat || !moov || moov->offset < mdat->offset)
        throw std::runtime_error("no media data before the movie atom");
    file.replace(mdat->offset, 8, mp4::be32(1) + "mdat" + mp4::be64(mdat->size + 8));
    for (std::size_t track = 1;; ++track) {
        const auto stco = mp4::findBox(file, "moov.trak[" + std::to_string(track) + "].mdia.minf.stbl.stco");
        if (!stco)
            break;
        const std::size_t count = std::size_t(numberAt(file, stco->offset + 12, 4, false));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = stco->offset + 16 + 4 * i;
            file.replace(at, 4, mp4::be32(uint32_t(numberAt(file, at, 4, false) + 8)));
        }
    }
    return file;
}

// The first frame of an MP3 (an Info frame) given the LAME encoder's tag as the encoder writes it:
// its version, a lowpass, flags, an encoder delay of 576 and padding of 1104 samples, a preset, and
// the tag's CRC over the frame's bytes before it.
std::string withLameTag(std::string mp3)
{
    const std::size_t info = std::min(mp3.find("Info"), mp3.find("Xing"));
    if (info == std::string::npos)
        throw std::runtime_error("no Info frame");
    const std::size_t frame = mp3.rfind(std::string("\xff", 1), info);
    const std::size_t lame = info + 120;
    mp3.replace(lame, 9, "LAME3.100");
    mp3[lame + 9] = '\x03';   // revision 0, VBR method 3
    mp3[lame + 10] = '\xc4';  // lowpass 19.6 kHz
    mp3[lame + 19] = '\x0f';  // encoding flags
    mp3[lame + 20] = '\x80';  // bit rate
    mp3.replace(lame + 21, 3, std::string{char(576 >> 4), char((576 & 0xf) << 4 | 1104 >> 8), char(1104 & 0xff)});
    mp3.replace(lame + 26, 2, std::string("\x01\xf4", 2)); // preset
    uint16_t crc = 0;
    for (std::size_t at = frame; at < lame + 34; ++at) {
        crc ^= uint8_t(mp3[at]);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1);
    }
    mp3.replace(lame + 34, 2, std::string{char(crc >> 8), char(crc & 0xff)});
    return mp3;
}

} // namespace

// A one-field save of a file another program tagged: the tag afterwards is the file's own list of
// frames, entries or items, every one byte for byte and in order, but for the edited field's,
// which one unit of the new value takes the place of; the audio stays as it was.
TEST_F(MetaEditorWindow, AOneFieldSaveKeepsEveryOtherFrameEntryAndItem)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    const std::string nul(1, '\0');
    const std::string jpeg = vorn::test::makeJpeg(16, 16), png = vorn::test::makePng(8, 8);
    const auto v4 = [](const std::string& id, const std::string& content) { return id3Frame(id, content, 4); };
    const std::string v24Frames =
        v4("TIT2", id3TextContent("Song", 3)) + v4("TPE1", id3TextContent("First" + nul + "Second", 3))
        + v4("TCON", id3TextContent("Rock", 3)) + v4("TCMP", id3TextContent("1", 3))
        + v4("TIT1", id3TextContent("Grouping", 3)) + v4("USLT", "\x03" "eng" + nul + "Words" + nul + "la la")
        + v4("TIPL", id3TextContent("producer" + nul + "Someone", 3)) + v4("POPM", "user@example.org" + nul + "\xc4" + std::string(3, '\0') + "\x05")
        + v4("PCNT", std::string(3, '\0') + "\x07") + v4("UFID", "http://library.example/ids" + nul + "track-0042")
        + v4("WXXX", nul + "Shop" + nul + "http://example.org/buy") + v4("RVA2", "track" + nul + "\x01\xfe\x00\x00")
        + v4("GEOB", nul + "application/octet-stream" + nul + "data.bin" + nul + "Blob" + nul + "\x01\x02\x03")
        + v4("PRIV", "owner.example" + nul + "\x01\x02\x03") + v4("TXXX", "\x03" "REPLAYGAIN_TRACK_GAIN" + nul + "-6.00 dB")
        + v4("TSSE", id3TextContent("Encoder 1.0", 3)) + v4("TCOM", id3TextContent("One", 3))
        + v4("TCOM", id3TextContent("Two", 3)) + v4("TDRC", id3TextContent("2001-05", 3))
        + v4("COMM", "\x03" "eng" + nul + "Note" + nul) + v4("APIC", vorn::test::id3PictureContent("image/jpeg", jpeg, 3))
        + v4("APIC", vorn::test::id3PictureContent("image/png", png, 4));
    const std::string v23Frames =
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("First"))
        + id3Frame("TPE1", id3TextContent("Second")) + id3Frame("TCON", id3TextContent("Rock"))
        + id3Frame("TYER", id3TextContent("2001")) + id3Frame("COMM", vorn::test::id3LanguageTextContent("Note"))
        + id3Frame("TSSE", id3TextContent("Encoder 3.100")) + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234")
        + id3Frame("POPM", "a@b" + nul + "\x80" + std::string(4, '\0'))
        + id3Frame("PRIV", "owner.example" + nul + "\x01") + id3Frame("APIC", vorn::test::id3PictureContent("image/jpeg", jpeg, 3));
    const auto v2 = [](const std::string& id, const std::string& content) { return id3Frame(id, content, 2); };
    const std::string v22Frames =
        v2("TT2", id3TextContent("Song")) + v2("TP1", id3TextContent("Band")) + v2("TCM", id3TextContent("Writer"))
        + v2("TPA", id3TextContent("1/2")) + v2("TBP", id3TextContent("120")) + v2("TS2", id3TextContent("Band, The"))
        + v2("TP2", id3TextContent("Album Band")) + v2("TCO", id3TextContent("Rock"))
        + v2("COM", nul + "eng" + nul + "Note") + v2("PIC", nul + "JPG" + "\x03" + nul + jpeg);
    const auto mp3 = [](std::string tag) {
        return [tag](const std::string& path) { vorn::test::writeMp3WithTag(path, tag); };
    };
    const auto ogg = [&](const std::string& path) {
        me::writeTagged(path, {{"title", "Old"}});
        me::setOggComments(path, "Some Encoder 1.0",
                           {"TITLE=Song", "ARTIST=First", "ARTIST=Second", "GENRE=Rock", "GENRE=Pop", "DESCRIPTION=Desc",
                            "COMMENT=Note", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", me::pictureEntry(png)});
    };
    const std::string dsdFrames =
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("First"))
        + id3Frame("TPE1", id3TextContent("Second")) + id3Frame("TCON", id3TextContent("(17)Rock"))
        + id3Frame("TXXX", nul + "REPLAYGAIN_TRACK_GAIN" + nul + "-6.00 dB")
        + id3Frame("USLT", vorn::test::id3LanguageTextContent("la la")) + id3Frame("TSSE", id3TextContent("Ripper 2"))
        + id3Frame("APIC", nul + "image/jpg" + nul + "\x03" + "Front" + nul + jpeg)
        + id3Frame("APIC", nul + "image/png" + nul + "\x04" + "Back" + nul + png);
    const std::string dsdTag = vorn::test::id3v2Tag(dsdFrames);
    const auto dsdFile = [](bool dsf, const std::string& tag, const std::string& innerChunks = {}) {
        return [=](const std::string& path) {
            vorn::test::DsdSpec spec;
            spec.tag = tag;
            spec.innerChunks = innerChunks;
            writeFile(path, dsf ? vorn::test::dsfBytes(spec) : vorn::test::dffBytes(spec));
        };
    };
    const auto dsd = [&](bool dsf) { return dsdFile(dsf, dsdTag); };
    const auto m4a = [&](const std::string& path) {
        namespace mp4 = vorn::test::mp4;
        mp4::M4aOptions options;
        options.title = "Song";
        options.coverJpeg = jpeg;
        mp4::writeM4a(path, options);
        const auto data = [](const std::string& text) { return mp4::box("data", mp4::be32(1) + mp4::be32(0) + text); };
        const auto freeform = [&](const std::string& mean, const std::string& name, const std::string& value) {
            return mp4::box("----", mp4::fullBox("mean", 0, mean) + mp4::fullBox("name", 0, name) + data(value));
        };
        std::string bytes = readFile(path);
        for (const std::string& item : {freeform("com.apple.iTunes", "iTunNORM", " 00000001 00000002"),
                                        freeform("com.android.version", "version", "12"),
                                        mp4::box("\xa9too", data("Encoder 1.0")), mp4::box("\xa9gen", data("Rock")),
                                        mp4::box("\xa9" "ART", data("First") + data("Second"))})
            bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst", item);
        writeFile(path, bytes);
    };
    // MPEG-4 items as other programs leave them: a freeform item and a cover of two data atoms
    // each, track and disc numbers of odd lengths, free space among the items; a title in the
    // user data outside meta and chapters there; meta in the QuickTime form (no version, flags).
    const auto m4aShapes = [&](bool quickTimeMeta) {
        return [&, quickTimeMeta](const std::string& path) {
            namespace mp4 = vorn::test::mp4;
            mp4::M4aOptions options;
            options.title = "Song";
            options.coverJpeg = jpeg;
            mp4::writeM4a(path, options);
            const auto data = [](uint32_t type, const std::string& value) { return mp4::box("data", mp4::be32(type) + mp4::be32(0) + value); };
            std::string bytes = readFile(path);
            for (const std::string& item :
                 {mp4::box("----", mp4::fullBox("mean", 0, "com.apple.iTunes") + mp4::fullBox("name", 0, "ARTISTS")
                                       + data(1, "First") + data(1, "Second")),
                  mp4::box("trkn", data(0, std::string("\0\0\0\x03\0\x0c", 6))),
                  mp4::box("disk", data(0, std::string("\0\0\0\x01\0\x02\0\0", 8))), mp4::box("free", std::string(16, '\0')),
                  mp4::box("\xa9gen", data(1, "Rock"))})
                bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst", item);
            bytes = mp4::appendChild(bytes, "moov.udta.meta.ilst.covr", data(14, png));
            const std::string chapters = mp4::fullBox("chpl", 0x01000000, mp4::be32(0) + "\x02" + mp4::be64(0) + "\x05" "Intro"
                                                                              + mp4::be64(500000) + "\x04" "Main");
            bytes = mp4::insertBefore(bytes, "moov.udta.meta",
                                      mp4::box("\xa9nam", mp4::be16(9) + mp4::be16(0x15c7) + "User data") + chapters);
            // The QuickTime form: meta without version and flags, the user data ended by four zero bytes.
            if (quickTimeMeta) {
                const auto meta = mp4::findBox(bytes, "moov.udta.meta");
                bytes = mp4::replaceBox(bytes, "moov.udta.meta", mp4::box("meta", bytes.substr(meta->offset + 12, std::size_t(meta->size) - 12)));
                bytes = mp4::appendChild(bytes, "moov.udta", std::string(4, '\0'));
            }
            writeFile(path, bytes);
        };
    };
    // The user data beside meta, but for the items of a field (the edited one's title goes), and
    // the bytes after its last child.
    const auto userDataBut = [](const std::string& field) {
        return [field](const std::string& path) {
            const std::string file = readFile(path);
            std::string others;
            std::size_t end = 0;
            for (const auto& [type, size] : vorn::test::mp4::childBoxes(file, "moov.udta"))
                if (const auto found = vorn::test::mp4::findBox(file, "moov.udta." + type)) {
                    if (type != "meta" && type != field && !isPadding(type))
                        others += file.substr(found->offset, std::size_t(found->size));
                    end = std::max(end, found->offset + std::size_t(found->size));
                }
            const auto udta = vorn::test::mp4::findBox(file, "moov.udta");
            return others + "|" + (udta ? file.substr(end, udta->offset + std::size_t(udta->size) - end) : "");
        };
    };
    const auto userData = userDataBut({});
    // Boxes beside the items other programs keep: an ID3 tag and free space in meta beside ilst;
    // a phone's keyed metadata and an XMP packet in the movie atom beside the user data.
    const auto m4aBesideItems = [&](const std::string& path) {
        namespace mp4 = vorn::test::mp4;
        m4aShapes(false)(path);
        std::string bytes = readFile(path);
        bytes = mp4::appendChild(bytes, "moov.udta.meta",
                                 mp4::fullBox("ID32", 0, mp4::be16(0x15c7) + vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")))));
        bytes = mp4::appendChild(bytes, "moov.udta.meta", mp4::box("free", std::string(12, '\0')));
        const std::string key = "com.android.version";
        bytes = mp4::appendChild(bytes, "moov",
            mp4::fullBox("meta", 0, mp4::fullBox("hdlr", 0, mp4::be32(0) + "mdta" + std::string(13, '\0'))
                                     + mp4::fullBox("keys", 0, mp4::be32(1) + mp4::be32(uint32_t(8 + key.size())) + "mdta" + key)
                                     + mp4::box("ilst", mp4::box(mp4::be32(1), mp4::box("data", mp4::be32(1) + mp4::be32(0) + "12")))));
        bytes = mp4::appendChild(bytes, "moov", mp4::box("uuid", std::string(16, '\x5a') + "<x:xmpmeta/>"));
        writeFile(path, bytes);
    };
    // meta's children but ilst, and the movie atom's children that hold no audio layout, whole.
    const auto besideItems = [](const std::string& path) {
        const std::string file = readFile(path);
        std::string kept;
        for (const auto& [parent, skipped] : {std::pair<std::string, std::set<std::string>>{"moov.udta.meta", {"ilst"}},
                                              {"moov", {"mvhd", "trak", "udta", "iods"}}})
            for (const auto& [type, size] : vorn::test::mp4::childBoxes(file, parent))
                if (!skipped.count(type) && !isPadding(type))
                    if (const auto found = vorn::test::mp4::findBox(file, parent + "." + type))
                        kept += type + ":" + file.substr(found->offset, std::size_t(found->size)) + "|";
        return kept;
    };
    const auto flac = [](const std::string& path) {
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacVorbisComment(
            {"TITLE=Song", "COMMENT=" + std::string(12'000, 'c'), "GENRE=Rock", "ARTIST=First", "ARTIST=Second"}));
        vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
    };
    // Entries as other programs leave them: names in mixed case and repeated, no '=', gains of
    // Opus, a picture of over 100 KB that takes the header over several pages.
    const std::string bigJpeg = vorn::test::makeNoisyJpeg(400, 400);
    ASSERT_GT(bigJpeg.size(), 100'000u);
    const auto oggShapes = [&](const std::string& path) {
        me::writeTagged(path, {{"title", "Old"}});
        me::setOggComments(path, "Another Encoder 2.0",
                           {"TITLE=Song", "Artist=First", "ARTIST=Second", "no equals sign", "R128_TRACK_GAIN=-512",
                            "genre=Rock", "Genre=Pop", "comment=Note", "Description=Desc", me::pictureEntry(bigJpeg, "image/jpeg"),
                            "ALBUM=Album"});
    };
    // Two logical streams one after the other, each with its own comments.
    const auto chained = [&](const std::string& path) {
        const std::string first = path + ".first.ogg", second = path + ".second.ogg";
        me::writeTagged(first, {{"title", "One"}, {"genre", "Rock"}});
        me::writeTagged(second, {{"title", "Two"}, {"genre", "Pop"}});
        me::chainOggFiles(path, {first, second});
        std::filesystem::remove(first);
        std::filesystem::remove(second);
    };
    const auto secondLink = [](const std::string& path) {
        const std::string bytes = readFile(path);
        return bytes.substr(std::min(bytes.find(std::string("OggS\0\x02", 6), 1), bytes.size()));
    };
    const auto flacOrder = [&](const std::string& path) {
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacApplication("abcd", "first"));
        blocks.push_back(vorn::test::flacPicture(3, "image/png", "Front", 8, 8, 24, 0, png));
        blocks.push_back(vorn::test::flacPadding(64));
        blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", "GENRE=Rock", "CATALOG=X1"}));
        blocks.push_back(vorn::test::flacCuesheet(4410));
        blocks.push_back(vorn::test::flacApplication("wxyz", "last"));
        vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
    };
    // AIFF and WAV files of chunks other tools write: text chunks, markers, instrument and
    // application data, broadcast and sampler data, cue points and labels, an odd-sized chunk.
    using vorn::test::iffChunk;
    using vorn::test::riffChunk;
    const auto [comm, ssnd] = aiffAudioChunks();
    const std::string aiffId3v23 = vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("First"))
        + id3Frame("TCON", id3TextContent("Rock")) + id3Frame("TPE1", id3TextContent("Second"))
        + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234") + id3Frame("PRIV", "owner.example" + nul + "\x01")
        + id3Frame("APIC", vorn::test::id3PictureContent("image/jpeg", jpeg, 3)));
    const std::string aiffChunks = riffFile("FORM", "AIFF",
        {iffChunk("COMT", std::string("\x00\x01\x00\x00\x00\x10\x00\x00\x00\x08", 10) + "Take one"),
         iffChunk("NAME", "Song"), comm,
         iffChunk("MARK", std::string("\x00\x01\x00\x01\x00\x00\x00\x00\x05Start", 14)),
         iffChunk("INST", std::string("\x3c\x00\x00\x7f\x00\x7f\x00\x00", 8) + std::string(12, '\0')), ssnd,
         iffChunk("ID3 ", aiffId3v23), iffChunk("ANNO", "odd"), iffChunk("APPL", "pdosdata"), iffChunk("AUTH", "Someone")});
    const std::string aiffId3First = riffFile("FORM", "AIFF",
        {comm, iffChunk("ID3 ", vorn::test::id3v2Tag(v4("TIT2", id3TextContent("Song", 3)) + v4("TCON", id3TextContent("Rock", 3))
                                                     + v4("TCMP", id3TextContent("1", 3)), 4)),
         iffChunk("APPL", "stocdata!"), ssnd});
    const std::string aiffTextOnly = riffFile("FORM", "AIFF",
        {comm, iffChunk("NAME", "Song"), iffChunk("AUTH", "Someone"), iffChunk("(c) ", "2001 Someone"), ssnd});
    const auto aiff = [](std::string bytes) { return [bytes](const std::string& path) { writeFile(path, bytes); }; };
    // AIFF-C: a version chunk, the sound's compression type in COMM (none; little-endian samples).
    const auto aiffC = [&](const std::string& compression) {
        return riffFile("FORM", "AIFC",
            {iffChunk("FVER", std::string("\xa2\x80\x51\x40", 4)),
             iffChunk("COMM", comm.substr(8) + compression + "\x0e" "not compressed" + nul), iffChunk("NAME", "Song"),
             iffChunk("MARK", std::string("\x00\x01\x00\x01\x00\x00\x00\x00\x05Start", 14)), ssnd,
             iffChunk("ID3 ", aiffId3v23), iffChunk("ANNO", "odd")});
    };
    const auto wav = aiff;
    const auto [fmt, data] = wavAudioChunks();
    const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("IART", "First" + nul)
                                                   + riffChunk("IGNR", "Rock" + nul) + riffChunk("ISFT", "Some Tool" + nul)
                                                   + riffChunk("IKEY", "keyword" + nul) + riffChunk("ICMT", "Note"));
    const std::string wavId3 = riffChunk("id3 ", vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCON", id3TextContent("Rock"))
        + id3Frame("TCOM", id3TextContent("Writer")) + id3Frame("POPM", "a@b" + nul + "\x80" + std::string(4, '\0'))
        + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234") + id3Frame("APIC", vorn::test::id3PictureContent("image/jpeg", jpeg, 3))));
    // Broadcast data: a description, empty origination fields, an odd-sized coding history.
    const std::string bext = riffChunk("bext", "Take one" + std::string(602 - 8, '\0') + "A=PCM,F=44100\r\n");
    const std::string cue = riffChunk("cue ", std::string("\x01\x00\x00\x00", 4) + std::string("\x01\x00\x00\x00", 4)
                                                  + std::string(4, '\0') + "data" + std::string(12, '\0'));
    const std::string adtl = riffChunk("LIST", "adtl" + riffChunk("labl", std::string("\x01\x00\x00\x00", 4) + "Start" + nul));
    const std::string smpl = riffChunk("smpl", std::string(36, '\x02'));
    const std::string ixml = riffChunk("iXML", "<BWFXML><PROJECT>p</PROJECT></BWFXML>");
    const std::string wavInfoAndId3 = riffFile("RIFF", "WAVE", {bext, fmt, info, data, cue, adtl, smpl, ixml, wavId3});
    const std::string wavInfoOnly = riffFile("RIFF", "WAVE", {fmt, data, info, ixml});
    const std::string wavId3Only = riffFile("RIFF", "WAVE", {fmt, data, wavId3, smpl});
    // The 64-bit form: "RF64" whose sizes past 32 bits (here all) its ds64 chunk holds.
    const auto wav64 = [&](const std::string& form, std::vector<std::string> chunks) {
        const auto le64 = [](uint64_t v) {
            std::string b(8, '\0');
            for (int i = 0; i < 8; ++i)
                b[std::size_t(i)] = char(v >> (8 * i));
            return b;
        };
        std::string audio = data;
        audio.replace(4, 4, "\xff\xff\xff\xff");
        chunks.insert(chunks.begin(), {riffChunk("ds64", std::string(28, '\0')), fmt, audio});
        std::string file = riffFile(form, "WAVE", chunks);
        file.replace(20, 16, le64(file.size() - 8) + le64(data.size() - 8));
        file.replace(4, 4, "\xff\xff\xff\xff");
        return file;
    };
    // A ripper's file: INFO texts and broadcast data, which make readers pass over its ID3 chunk,
    // and the fields INFO has no entry for in that chunk.
    const std::string wavRipped = riffFile("RIFF", "WAVE",
        {bext, fmt,
         riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("IART", "First" + nul) + riffChunk("ICMT", "Note" + nul)
                               + riffChunk("IPRD", "Album" + nul)),
         data,
         riffChunk("ID3 ", vorn::test::id3v2Tag(
             id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCOM", id3TextContent("Writer"))
             + id3Frame("TPOS", id3TextContent("1/2")) + id3Frame("TPE2", id3TextContent("Album Band"))
             + id3Frame("TPE3", id3TextContent("Conductor")) + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234")
             + id3Frame("POPM", "a@b" + nul + "\x80" + std::string(4, '\0'))))});
    const auto copyOf = [](const std::string& real) {
        return [real](const std::string& path) { writeFile(path, readFile(real)); };
    };
    const auto oggUnits = [](const std::string& path) { return commentUnits(me::oggComments(path)); };
    const auto flacUnits = [](const std::string& path) { return commentUnits(flacComments(path)); };
    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        std::function<TagUnits(const std::string&)> units;
        std::set<std::string> ids; // the ids of the edited field's units
        std::vector<int> id3Versions = {}; // of the ID3v2 tags afterwards, when given
        std::set<std::string> added = {};  // ids of the new value's units where the file had no unit of its kind
        MetaField field = MetaField::Genre;
        std::string value = "Jazz";
        // The units a reader takes the file's tag for, when they are not what `units` reads from it
        // (a tag unsynchronised as a whole, an extended header).
        TagUnits stored = {};
        // Bytes of the file outside the tag that stay as they are, when given.
        std::function<std::string(const std::string&)> untouched = {};
        // The id the new value's unit has, and what else it holds, when given.
        std::string newId = {};
        std::string newHolds = {};
        // libavformat takes tag bytes behind the audio for audio (a Lyrics3 block, which it does
        // not know): the audio is compared by `untouched` alone.
        bool packetsTakeTheTail = false;
    };
    const std::string v22Unknown = v2("TT2", id3TextContent("Song")) + v2("CRM", "owner@example.org" + nul + "what" + nul + "\x01\x02")
                                   + v2("TCO", id3TextContent("Rock")) + v2("XYZ", "\x05\x06") + v2("TP1", id3TextContent("Band"));
    // Shapes other taggers write. Comments: the plain one among comments with descriptions and
    // languages, a compressed frame, a list genre and padding.
    const auto commFrame = [&](const std::string& language, const std::string& description, const std::string& text) {
        return id3Frame("COMM", nul + language + description + nul + text);
    };
    const auto compressed = [&](std::string frame) { // version 2.3: the content's size, then zlib data
        const QByteArray content = qCompress(QByteArray::fromStdString(frame.substr(10)));
        frame = frame.substr(0, 4) + vorn::test::mp4::be32(uint32_t(content.size())) + nul + "\x80" + content.toStdString();
        return frame;
    };
    const std::string commentFrames =
        id3Frame("TIT2", id3TextContent("Song")) + commFrame("eng", "iTunNORM", " 00000A2B 00000B3C 00001234")
        + commFrame("eng", "", "Note") + commFrame("eng", "ID3v1 Comment", "v1 note") + commFrame("deu", "Beschreibung", "Text")
        + compressed(id3Frame("TXXX", nul + "CATALOG" + nul + std::string(200, 'n'))) + id3Frame("TCON", id3TextContent("(17)(9)"))
        + id3Frame("COMM", "\x01" "fra" "\xff\xfe" "d" + nul + nul + nul + "\xff\xfe" "t" + nul + nul + nul) + std::string(2048, '\0');
    // Unsynchronisation: of a whole version 2.3 tag behind an extended header; of version 2.4
    // frames on their own (with data length indicators, one also compressed) behind an extended
    // header and before a footer; of a version 2.4 tag as a whole whose frames do not say so.
    const auto synchsafe = [](std::size_t size) {
        return std::string{char((size >> 21) & 0x7f), char((size >> 14) & 0x7f), char((size >> 7) & 0x7f), char(size & 0x7f)};
    };
    const auto flagged = [](std::string frame, char flags) {
        frame[9] = flags;
        return frame;
    };
    const std::string apic = vorn::test::id3PictureContent("image/jpeg", jpeg, 3);
    const std::string pictureFrames = id3Frame("TIT2", id3TextContent("Song")) + id3Frame("APIC", apic)
                                      + id3Frame("TCON", id3TextContent("Rock"));
    const std::string v23Extended = vorn::test::mp4::be32(6) + std::string(6, '\0');
    const std::string v24FlaggedFrames =
        v4("TIT2", id3TextContent("Song", 3)) + flagged(v4("APIC", synchsafe(apic.size()) + vorn::test::id3Unsynchronised(apic)), '\x03')
        + flagged(v4("TXXX", synchsafe(203) + qCompress(QByteArray::fromStdString("\x03" "CATALOG" + nul + std::string(194, 'n'))).mid(4).toStdString()),
                  '\x09')
        + v4("TCON", id3TextContent("Rock" + nul + "Pop", 3));
    const std::string v24Extended = synchsafe(6) + "\x01" + nul;
    const std::string v24Flagged = vorn::test::id3v2Tag(v24Extended + v24FlaggedFrames, 4, 0x50);
    const std::string v24Unsynchronised = v4("TIT2", id3TextContent("Song", 3)) + v4("APIC", vorn::test::id3Unsynchronised(apic))
                                          + v4("TCON", id3TextContent("Rock", 3));
    const auto eachFlagged = [&](const std::string& frames, char flags) {
        std::string out;
        for (const auto& [id, bytes] : id3UnitsOfTag(vorn::test::id3v2Tag(frames, 4)))
            out += flagged(bytes, flags);
        return out;
    };
    // DSD: comments with descriptions and frames the code names none of; a DSDIFF's edited master
    // information (DIIN) in its container.
    const std::string dsdShapes = vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Song")) + commFrame("eng", "iTunNORM", " 00000A2B") + commFrame("eng", "", "Note")
        + id3Frame("TIT1", id3TextContent("Grouping")) + id3Frame("PRIV", "owner.example" + nul + "\x01\x02")
        + id3Frame("TCON", id3TextContent("Rock")) + commFrame("eng", "ID3v1 Comment", "v1 note"));
    const auto chunk = [](const std::string& id, const std::string& content) {
        return id + vorn::test::mp4::be32(0) + vorn::test::mp4::be32(uint32_t(content.size())) + content
               + std::string(content.size() % 2, '\0');
    };
    const std::string masterInfo = chunk("DIIN", chunk("DIAR", vorn::test::mp4::be32(6) + "Artist")
                                                     + chunk("DITI", vorn::test::mp4::be32(5) + "Title"));
    const auto masterInfoOf = [size = masterInfo.size()](const std::string& path) {
        const std::string bytes = readFile(path);
        return bytes.substr(std::min(bytes.find("DIIN"), bytes.size()), size);
    };
    // DSDIFF files that keep their tag, of an odd length (so a pad byte follows it), in an "ID3 "
    // chunk of the container with chunks after it, or in one of PROP.
    const std::string oddDsdTag = vorn::test::id3v2Tag(
        dsdFrames + (dsdFrames.size() % 2 ? std::string() : id3Frame("TXXX", nul + "CATALOG" + nul + "12")));
    ASSERT_EQ(oddDsdTag.size() % 2, 1u);
    // One comment: time stamp, type and reference, then the text's length and the text.
    const std::string comt = vorn::test::dsdiffChunk("COMT", std::string("\0\x01", 2) + std::string(10, '\0')
                                                                 + vorn::test::mp4::be32(6) + "Ripped");
    const auto dsdiffWithTagChunk = [&](bool inProp) {
        return [=](const std::string& path) {
            vorn::test::DsdSpec spec;
            const std::string tagChunk = vorn::test::dsdiffChunk("ID3 ", oddDsdTag);
            if (inProp) {
                spec.propChunks = tagChunk + vorn::test::dsdiffChunk("LSCO", std::string(2, '\0'));
                spec.innerChunks = masterInfo + comt;
            } else {
                spec.innerChunks = masterInfo + tagChunk + comt;
            }
            writeFile(path, vorn::test::dffBytes(spec));
        };
    };
    std::vector<Case> cases = {
        {"comment.dsf", dsdFile(true, dsdShapes), dsdUnits, {"COMM"}, {}, {}, MetaField::Comment, "New note"},
        {"master.dff", dsdFile(false, dsdShapes, masterInfo), dsdUnits, {"COMM"}, {}, {}, MetaField::Comment, "New note", {},
         masterInfoOf},
        {"tag-chunk.dff", dsdiffWithTagChunk(false), dsdChunkUnits, {"TCON"}, {}, {}, MetaField::Genre, "Jazz", {},
         dsdiffChunksButTheTag},
        {"prop-tag-chunk.dff", dsdiffWithTagChunk(true), dsdChunkUnits, {"TCON"}, {}, {}, MetaField::Genre, "Jazz", {},
         dsdiffChunksButTheTag},
        {"comments.mp3", mp3(vorn::test::id3v2Tag(commentFrames)), id3Units, {"COMM", "TXXX"}, {}, {}, MetaField::Comment, "New note"},
        {"list-genre.mp3", mp3(vorn::test::id3v2Tag(commentFrames)), id3Units, {"TIT2"}, {}, {}, MetaField::Title, "New title"},
        {"unsynchronised-v23.mp3", mp3(vorn::test::id3v2Tag(vorn::test::id3Unsynchronised(v23Extended + pictureFrames), 3, 0xc0)),
         id3Units, {"TCON"}, {}, {}, MetaField::Genre, "Jazz", id3UnitsOfTag(vorn::test::id3v2Tag(pictureFrames))},
        {"flagged-frames-v24.mp3",
         mp3(v24Flagged + "3DI" + v24Flagged.substr(3, 7)),
         id3Units, {"TCON"}, {}, {}, MetaField::Genre, "Jazz", id3UnitsOfTag(vorn::test::id3v2Tag(v24FlaggedFrames, 4))},
        {"unsynchronised-v24.mp3", mp3(vorn::test::id3v2Tag(v24Unsynchronised, 4, 0x80)), id3Units, {"TCON"}, {}, {}, MetaField::Genre,
         "Jazz", id3UnitsOfTag(vorn::test::id3v2Tag(eachFlagged(v24Unsynchronised, '\x02'), 4))},
        {"v24.mp3", mp3(vorn::test::id3v2Tag(v24Frames, 4)), id3Units, {"TCON"}},
        {"v23.mp3", mp3(vorn::test::id3v2Tag(v23Frames, 3)), id3Units, {"TCON"}},
        {"v22.mp3", mp3(vorn::test::id3v2Tag(v22Frames, 2)), id3UnitsAsVersion3, {"TCON"}},
        {"two-tags.mp3",
         mp3(vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCON", id3TextContent("Rock")))
             + vorn::test::id3v2Tag(id3Frame("TPOS", id3TextContent("1/2")) + id3Frame("TPE1", id3TextContent("Band")))),
         id3Units,
         {"TCON"}},
        // Tags of two versions stay two; the new frame goes into the first, of the rewrite's version.
        {"v24-v23.mp3",
         mp3(vorn::test::id3v2Tag(v4("TIT2", id3TextContent("Song", 3)) + v4("TCON", id3TextContent("Rock", 3)), 4)
             + vorn::test::id3v2Tag(id3Frame("TCON", id3TextContent("Pop")) + id3Frame("PRIV", "owner.example" + nul + "\x01"))),
         id3Units,
         {"TCON"},
         {4, 3}},
        {"v23-v24.mp3",
         mp3(vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")))
             + vorn::test::id3v2Tag(v4("TCON", id3TextContent("Rock", 3)) + v4("TPE1", id3TextContent("Band", 3)), 4)),
         id3Units,
         {"TCON"},
         {3, 4}},
        {"v22-unknown.mp3", mp3(vorn::test::id3v2Tag(v22Unknown, 2)), id3UnitsAsVersion3, {"TCON"}, {3, 2}},
        {"vorbis.ogg", ogg, oggUnits, {"GENRE"}},
        {"shapes.ogg", oggShapes, oggUnits, {"GENRE"}},
        {"shapes.opus", oggShapes, oggUnits, {"GENRE"}},
        {"comment.opus", oggShapes, oggUnits, {"COMMENT", "DESCRIPTION"}, {}, {}, MetaField::Comment, "New note"},
        {"chained.ogg", chained, oggUnits, {"GENRE"}, {}, {}, MetaField::Genre, "Jazz", {}, secondLink},
        {"voice.opus", ogg, oggUnits, {"GENRE"}},
        {"song.dsf", dsd(true), dsdUnits, {"TCON"}},
        {"song.dff", dsd(false), dsdUnits, {"TCON"}},
        {"song.m4a", m4a, ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz", {}, atomsButItems},
        // Every MPEG-4 file, whatever its extension.
        {"song.mp4", m4a, ilstUnits, {"\xa9" "cmt"}, {}, {"\xa9" "cmt"}, MetaField::Comment, "New note", {}, atomsButItems},
        {"shapes.m4a", m4aShapes(false), ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz", {}, userData},
        {"quicktime-meta.m4a", m4aShapes(true), ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz", {}, userData},
        {"title.m4a", m4aShapes(false), ilstUnits, {"\xa9nam"}, {}, {}, MetaField::Title, "New title", {}, userDataBut("\xa9nam")},
        {"beside-items.m4a", m4aBesideItems, ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz", {}, besideItems},
        {"long.flac", flac, flacUnits, {"GENRE"}},
        // The blocks stay in their order around the comment block.
        {"order.flac", flacOrder, flacBlockUnits, {"GENRE"}},
        {"chunks.aiff", aiff(aiffChunks), riffUnits, {"ID3/TCON"}},
        {"id3-first.aif", aiff(aiffId3First), riffUnits, {"ID3/TCON"}},
        // Its text chunks hold no genre: a new ID3 chunk at the end holds it.
        {"text-only.aiff", aiff(aiffTextOnly), riffUnits, {"ID3/TCON"}, {}, {"ID3/TCON"}},
        {"chunks.aifc", aiff(aiffC("NONE")), riffUnits, {"ID3/TCON"}},
        {"little-endian.aifc", aiff(aiffC("sowt")), riffUnits, {"ID3/TCON"}},
        {"aiff-c-named.aif", aiff(aiffC("NONE")), riffUnits, {"ID3/TCON"}},
        {"info-id3.wav", wav(wavInfoAndId3), riffUnits, {"INFO/IGNR", "ID3/TCON"}},
        {"info-only.wav", wav(wavInfoOnly), riffUnits, {"INFO/IGNR"}},
        // Its ID3 chunk holds it; an INFO list would hide that chunk from readers.
        {"id3-only.wav", wav(wavId3Only), riffUnits, {"ID3/TCON"}},
        // Fields INFO has no entry for: the ID3 chunk's frame alone holds the new value.
        {"ripped-composer.wav", wav(wavRipped), riffUnits, {"ID3/TCOM"}, {}, {}, MetaField::Composer, "New Writer"},
        {"ripped-disc.wav", wav(wavRipped), riffUnits, {"ID3/TPOS"}, {}, {}, MetaField::Disc, "2/2"},
        {"ripped-album-artist.wav", wav(wavRipped), riffUnits, {"ID3/TPE2"}, {}, {}, MetaField::AlbumArtist, "New Band"},
        {"ripped-conductor.wav", wav(wavRipped), riffUnits, {"ID3/TPE3"}, {}, {}, MetaField::Conductors, "New Conductor"},
        {"rf64.wav", wav(wav64("RF64", {info, ixml, bext})), riffUnits, {"INFO/IGNR"}, {}, {}, MetaField::Genre, "Jazz", {},
         [](const std::string& path) { return readFile(path).substr(0, 4); }},
        {"bw64-composer.wav", wav(wav64("BW64", {ixml, wavId3})), riffUnits, {"ID3/TCOM"}, {}, {}, MetaField::Composer, "New Writer", {},
         [](const std::string& path) { return readFile(path).substr(0, 4); }},
        // Without an ID3 chunk: a new one at the end holds them.
        {"info-only-composer.wav", wav(wavInfoOnly), riffUnits, {"ID3/TCOM"}, {}, {"ID3/TCOM"}, MetaField::Composer, "New Writer"},
        {"info-only-album-artist.wav", wav(wavInfoOnly), riffUnits, {"ID3/TPE2"}, {}, {"ID3/TPE2"}, MetaField::AlbumArtist, "New Band"},
    };
    // Version 2.2 ids padded with a space in a version 2.3 tag, as one store's encoder writes them.
    const std::string spacedIds = vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TP1 ", id3TextContent("Band")) + id3Frame("TAL ", id3TextContent("Album"))
        + id3Frame("COM ", vorn::test::id3LanguageTextContent("Note")) + id3Frame("TCON", id3TextContent("Rock")));
    cases.push_back({"spaced-ids.mp3", mp3(spacedIds), id3Units, {"TCON"}});
    cases.push_back({"spaced-ids-artist.mp3", mp3(spacedIds), id3Units, {"TP1 ", "TPE1"}, {}, {}, MetaField::Artist, "New Band"});
    // The same ids padded with NUL, as the store's encoder writes them in its real files.
    const std::string tp1(std::string("TP1") + nul);
    const std::string nulIds = vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Song")) + id3Frame(tp1, id3TextContent("Band")) + id3Frame("TAL" + nul, id3TextContent("Album"))
        + id3Frame("COM" + nul, vorn::test::id3LanguageTextContent("Note")) + id3Frame("TCON", id3TextContent("Rock")));
    cases.push_back({"nul-ids.mp3", mp3(nulIds), id3Units, {"TCON"}});
    cases.push_back({"nul-ids-artist.mp3", mp3(nulIds), id3Units, {tp1, "TPE1"}, {}, {}, MetaField::Artist, "New Band"});
    // An AIFF whose ID3 chunk holds an IFF ILBM picture (an Amiga tagger's), and WAV files of
    // 24-bit samples in 4-byte containers: extensible and plain PCM formats.
    {
        const auto iff = [](const std::string& id, const std::string& content) { return vorn::test::iffChunk(id, content); };
        const std::string bmhd = vorn::test::mp4::be16(8) + vorn::test::mp4::be16(8) + std::string(4, '\0') + "\x01" + std::string(3, '\0')
                                 + std::string(2, '\0') + "\x0a\x0b" + vorn::test::mp4::be16(8) + vorn::test::mp4::be16(8);
        const std::string ilbm = "FORM" + vorn::test::mp4::be32(uint32_t(4 + 28 + 24)) + "ILBM" + iff("BMHD", bmhd) + iff("BODY", std::string(16, '\x5a'));
        const std::string ilbmTag = vorn::test::id3v2Tag(
            id3Frame("TIT2", id3TextContent("Song")) + id3Frame("APIC", nul + "image/x-ilbm" + nul + "\x03" + nul + ilbm)
            + id3Frame("TCON", id3TextContent("Rock")));
        cases.push_back({"ilbm.aiff", aiff(riffFile("FORM", "AIFF", {comm, ssnd, iff("ID3 ", ilbmTag)})), riffUnits, {"ID3/TCON"}});
        // The picture as an IFF form of its own among the chunks.
        cases.push_back({"ilbm-form.aiff", aiff(riffFile("FORM", "AIFF", {comm, ilbm, ssnd, iff("NAME", "Song")})), riffUnits, {"ID3/TCON"},
                         {}, {"ID3/TCON"}});
        const auto le16 = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8)}; };
        const auto le32 = [](uint32_t v) { return std::string{char(v & 0xff), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        std::string samples;
        for (uint32_t frame = 0; frame < 4410; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                samples += le32(((frame * 977u + uint32_t(channel) * 131u) & 0xffffffu) << 8);
        const std::string common = le16(2) + le32(44100) + le32(44100 * 8) + le16(8);
        const std::string extensible = riffChunk("fmt ", le16(0xfffe) + common + le16(32) + le16(22) + le16(24) + le32(3)
                                                             + std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16));
        const std::string plain = riffChunk("fmt ", le16(1) + common + le16(24));
        cases.push_back({"24-in-32-extensible.wav", wav(riffFile("RIFF", "WAVE", {extensible, riffChunk("data", samples), info})), riffUnits,
                         {"INFO/IGNR"}});
        cases.push_back({"24-in-32-plain.wav", wav(riffFile("RIFF", "WAVE", {plain, riffChunk("data", samples), info, wavId3})), riffUnits,
                         {"INFO/IGNR", "ID3/TCON"}});
    }
    // A comment block with bytes after its last entry, which libFLAC reads past.
    const auto flacTrailing = [&](std::size_t extra) {
        return [&, extra](const std::string& path) {
            flac(path);
            std::string bytes = readFile(path);
            for (std::size_t at = 4; at + 4 <= bytes.size();) {
                const std::size_t length = std::size_t(numberAt(bytes, at + 1, 3, false));
                if ((uint8_t(bytes[at]) & 0x7f) == 4) {
                    bytes.insert(at + 4 + length, std::string(extra, '\0'));
                    bytes.replace(at + 1, 3, vorn::test::mp4::be32(uint32_t(length + extra)).substr(1));
                    break;
                }
                at += 4 + length;
            }
            writeFile(path, bytes);
        };
    };
    cases.push_back({"comment-trailing-6.flac", flacTrailing(6), flacUnits, {"GENRE"}});
    cases.push_back({"comment-trailing-8.flac", flacTrailing(8), flacUnits, {"GENRE"}});
    // Tags no field edit names stay as they are. A FLAC file without comments gains neither a
    // vendor nor an entry of the rewriting program.
    const auto flacVendor = [](const std::string& path) {
        FLAC__StreamMetadata* tags = nullptr;
        if (!FLAC__metadata_get_tags(path.c_str(), &tags))
            return std::string();
        const auto& vendor = tags->data.vorbis_comment.vendor_string;
        std::string text(reinterpret_cast<const char*>(vendor.entry), vendor.length);
        FLAC__metadata_object_delete(tags);
        return text;
    };
    // Every block but the comment block stays, and a new comment block has no vendor.
    const auto flacBlocksAndVendor = [flacVendor](const std::string& path) {
        std::string kept = "vendor " + flacVendor(path);
        for (const auto& [type, content] : flacBlockUnits(path))
            if (!type.empty() && std::isdigit(uint8_t(type[0])))
                kept += "|" + type + ":" + content;
        return kept;
    };
    const auto flacWithoutComments = [](std::vector<vorn::test::FlacBlock> (*blocks)()) {
        return [blocks](const std::string& path) {
            vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks());
            writeFile(path, withoutFlacComments(readFile(path)));
        };
    };
    // An APPLICATION block alone; a seek table and padding, as rippers leave them. (A file without a
    // title shows its name as the title, which the save writes: the title is the field edited.)
    cases.push_back({"no-comments.flac", flacWithoutComments([] {
                         std::vector<vorn::test::FlacBlock> blocks;
                         blocks.push_back(vorn::test::flacApplication("abcd", "data"));
                         return blocks;
                     }),
                     flacUnits, {"TITLE"}, {}, {"TITLE"}, MetaField::Title, "New title"});
    cases.back().untouched = flacBlocksAndVendor;
    cases.push_back({"seektable-padding.flac", flacWithoutComments([] {
                         std::vector<vorn::test::FlacBlock> blocks;
                         blocks.push_back(vorn::test::flacSeektable(2));
                         blocks.push_back(vorn::test::flacPadding(512));
                         return blocks;
                     }),
                     flacUnits, {"TITLE"}, {}, {"TITLE"}, MetaField::Title, "New title"});
    cases.back().untouched = flacBlocksAndVendor;
    cases.back().newHolds = "TITLE=";
    if (const auto real = vorn::test::realFixtureIfPresent("no-tags.flac")) {
        cases.push_back({"real-no-tags.flac", copyOf(*real), flacUnits, {"TITLE"}, {}, {"TITLE"}, MetaField::Title, "New title"});
        cases.back().untouched = flacBlocksAndVendor;
        cases.back().newHolds = "TITLE=";
    }
    // An edited entry keeps its name as the file spells it.
    const auto flacStored = [](const std::string& path) { return commentUnits(flacComments(path, true)); };
    cases.push_back({"title-case.flac",
                     [](const std::string& path) {
                         std::vector<vorn::test::FlacBlock> blocks;
                         blocks.push_back(vorn::test::flacVorbisComment({"Title=Song", "GENRE=Rock"}));
                         vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
                     },
                     flacStored, {"TITLE"}, {}, {}, MetaField::Title, "New title"});
    cases.back().newHolds = "Title=";
    // A long comment that a short one replaces: the headers take as many pages as before, so that
    // every audio page stays byte for byte.
    cases.push_back({"long-comment.ogg",
                     [&](const std::string& path) {
                         me::writeTagged(path, {{"title", "Old"}});
                         me::setOggComments(path, "Other Tagger 1.0", {"TITLE=Song", "COMMENT=" + std::string(70'000, 'c'), "GENRE=Rock"});
                     },
                     oggUnits, {"COMMENT", "DESCRIPTION"}, {}, {}, MetaField::Comment, "Short"});
    cases.push_back({"artist-case.ogg", oggShapes, oggUnits, {"ARTIST"}, {}, {}, MetaField::Artist, "New Band"});
    cases.back().newHolds = "Artist=";
    cases.push_back({"upper-case.flac", flac, flacStored, {"GENRE"}});
    cases.back().newHolds = "GENRE=";
    // Ogg FLAC: its comment block is carried as the comments of Vorbis and Opus are.
    cases.push_back({"comment.oga",
                     [](const std::string& path) {
                         vorn::test::FlacAudio audio;
                         audio.ogg = true;
                         std::vector<vorn::test::FlacBlock> blocks;
                         blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", "COMMENT=Note", "Genre=Rock", "CATALOG=X1"}));
                         blocks.push_back(vorn::test::flacPadding(32));
                         vorn::test::writeFlac(path, audio, blocks);
                     },
                     oggUnits, {"GENRE"}});
    cases.back().newHolds = "Genre=";
    // An MPEG-4 file without items gains none but the edited field's (none naming the rewriter).
    cases.push_back({"no-items.m4a", [](const std::string& path) {
                         vorn::test::mp4::writeM4a(path, {});
                         writeFile(path, vorn::test::mp4::replaceBox(readFile(path), "moov.udta", {}));
                     },
                     ilstUnits, {"\xa9nam"}, {}, {"\xa9nam"}, MetaField::Title, "New title"});
    // A mastering tool's comment of two lines, CR LF between them.
    cases.push_back({"crlf-comment.dsf",
                     dsdFile(true, vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song"))
                                                        + commFrame("eng", "", "Generated by Some Tool 2.1\r\nLabel Code: LC 01234")
                                                        + id3Frame("TCON", id3TextContent("Rock")))),
                     dsdUnits, {"TCON"}});
    // MP3s as encoders and older taggers leave them. The encoder's Info frame with its LAME tag
    // (delay, padding, lowpass, flags, CRC), byte for byte.
    const std::string v23Tag = vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCON", id3TextContent("Rock")));
    const std::string lame = withLameTag(mp3Audio(dir.file("lame-audio.mp3")));
    cases.push_back({"lame.mp3", [&](const std::string& path) { writeFile(path, v23Tag + lame); }, id3Units, {"TCON"}});
    cases.back().untouched = bytesAfterLeadingTags();
    // Behind the audio: bytes no rule knows, an APE tag, a Lyrics3 block, an ID3v1 tag.
    const std::string audio = mp3Audio(dir.file("plain-audio.mp3")) + std::string(37, '\x55');
    using vorn::test::apeTag;
    const std::string lyrics = "LYRICSBEGIN" "IND0000210" "LYR00011[00:01]la la" "EAR00004Band";
    const std::string lyrics3 = lyrics + (std::string(6 - std::to_string(lyrics.size()).size(), '0') + std::to_string(lyrics.size()))
                                + "LYRICS200";
    const std::string tailed = v23Tag + audio
                               + apeTag({{"Title", "Song"}, {"Artist", "First" + nul + "Second"}, {"Data", "\x01\x02", 2}})
                               + lyrics3 + vorn::test::id3v1Tag("Song", "Band", "Album", "2001", "Note", 5, 17);
    cases.push_back({"tail.mp3", [&](const std::string& path) { writeFile(path, tailed); }, mp3Units,
                     {"TIT2", "APE/TITLE", "ID3v1/TITLE"}, {}, {}, MetaField::Title, "New title"});
    cases.back().untouched = bytesAfterLeadingTags(audio.size());
    cases.back().packetsTakeTheTail = true;
    // An ID3v1 tag alone, of accented Latin-1 texts (a new ID3v2 tag in front holds them all).
    const std::string latin1 = audio + vorn::test::id3v1Tag("Caf\xe9", "B\xe4nd", "\xc9t\xe9", "2001", "No\xebl", 5, 17);
    cases.push_back({"latin1-v1.mp3", [&](const std::string& path) { writeFile(path, latin1); }, tailUnits,
                     {"ID3v1/TITLE"}, {}, {}, MetaField::Title, "New title"});
    cases.back().untouched = bytesAfterLeadingTags(audio.size());
    cases.back().packetsTakeTheTail = true; // past an ID3v2 tag, libavformat passes over the ID3v1 tag
    // An edited comment stays a comment frame, in the file's language.
    cases.push_back({"comment-language.mp3",
                     mp3(vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + commFrame("fra", "", "Note")
                                              + commFrame("eng", "iTunNORM", " 00000A2B"))),
                     id3Units, {"COMM", "TXXX"}, {}, {}, MetaField::Comment, "New note"});
    cases.back().newId = "COMM";
    cases.back().newHolds = "fra";
    // The APE tag of a WavPack or TTA file: binary covers, items of several values.
    const std::string jpegBack = vorn::test::makeJpeg(12, 12);
    const std::string apeItems = apeTag({{"Title", "Song"}, {"Artist", "First" + nul + "Second"}, {"ISRC", "AA1230000001" + nul + "AA1230000002"},
                                         {"Cover Art (Front)", "front.jpg" + nul + jpeg, 2}, {"Genre", "Rock"},
                                         {"Cover Art (Back)", "back.jpg" + nul + jpegBack, 2}, {"REPLAYGAIN_TRACK_GAIN", "-6.00 dB"}});
    for (const auto& [name, format, codec] : {std::tuple<std::string, std::string, std::string>{"covers.wv", "wv", "wavpack"},
                                              {"covers.tta", "tta", "tta"}}) {
        const std::string stream = audioWithoutTag(dir.file("audio-" + name), format, codec);
        cases.push_back({name, [stream, apeItems](const std::string& path) { writeFile(path, stream + apeItems); }, tailUnits, {"APE/GENRE"}});
        cases.back().untouched = [size = stream.size()](const std::string& path) { return readFile(path).substr(0, size); };
    }
    // An APE tag and an ID3v1 tag behind it, as taggers leave both: the APE tag is the file's tag
    // (a title longer than ID3v1's field, a genre outside ID3v1's list).
    const auto apeOnly = [](const std::string& path) {
        TagUnits units = tailUnits(path);
        std::erase_if(units, [](const auto& unit) { return !unit.first.starts_with("APE/"); });
        return units;
    };
    {
        const std::string stream = audioWithoutTag(dir.file("audio-ape-id3v1.wv"), "wv", "wavpack");
        const std::string tags = apeTag({{"Title", "A Song Whose Title Runs Past Thirty"}, {"Genre", "Rock"},
                                         {"Cover Art (Front)", "front.jpg" + nul + jpeg, 2}})
                                 + vorn::test::id3v1Tag("A Song Whose Title Runs Past Thirty", "Band", "Album", "2001", "", 1, 17);
        cases.push_back({"ape-id3v1.wv", [stream, tags](const std::string& path) { writeFile(path, stream + tags); }, apeOnly,
                         {"APE/GENRE"}, {}, {}, MetaField::Genre, "Chillwave"});
        cases.back().untouched = [size = stream.size()](const std::string& path) { return readFile(path).substr(0, size); };
    }
    // A phone's recording: a 64-bit media data atom before the movie atom, freeform and encoder
    // items, a date in the user data.
    cases.push_back({"phone.m4a", [&](const std::string& path) {
                         m4a(path);
                         std::string bytes = readFile(path);
                         bytes = vorn::test::mp4::insertBefore(bytes, "moov.udta.meta",
                                                               vorn::test::mp4::box("\xa9" "day", vorn::test::mp4::be16(4) + vorn::test::mp4::be16(0x15c7) + "2024"));
                         writeFile(path, withLargeMediaData(bytes));
                     },
                     ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz", {}, atomsButItems});
    // User data without items: a date and a place as QuickTime texts, chapters, a meta of another
    // handler; the new item goes into a meta of its own beside them.
    cases.push_back({"user-data-no-items.m4a", [&](const std::string& path) {
                         namespace mp4 = vorn::test::mp4;
                         mp4::writeM4a(path, {});
                         const std::string text = mp4::be16(4) + mp4::be16(0x15c7);
                         const std::string chapters = mp4::fullBox("chpl", 0x01000000, mp4::be32(0) + "\x01" + mp4::be64(0) + "\x05" "Intro");
                         const std::string otherMeta = mp4::fullBox("meta", 0, mp4::fullBox("hdlr", 0, mp4::be32(0) + "mp7t" + std::string(13, '\0'))
                                                                             + mp4::box("xml ", std::string(4, '\0') + "<Mpeg7/>"));
                         const std::string udta = mp4::box("udta", mp4::box("\xa9" "day", text + "2024") + mp4::box("\xa9xyz", text + "+1+2/")
                                                                       + chapters + otherMeta);
                         const std::string bytes = readFile(path);
                         writeFile(path, mp4::findBox(bytes, "moov.udta") ? mp4::replaceBox(bytes, "moov.udta", udta)
                                                                          : mp4::appendChild(bytes, "moov", udta));
                     },
                     ilstUnits, {"\xa9nam"}, {}, {"\xa9nam"}, MetaField::Title, "New title", {}, atomsButItems});
    // Items of a phone's keyed meta (keys, and items named by number) in the movie atom, and a
    // chapter text track the audio refers to; no item list of the iTunes kind.
    cases.push_back({"keyed-chapters.m4a", [&](const std::string& path) {
                         namespace mp4 = vorn::test::mp4;
                         mp4::M4aOptions options;
                         options.chapters = {"One", "Two"};
                         mp4::writeM4a(path, options);
                         std::string bytes = readFile(path);
                         if (mp4::findBox(bytes, "moov.udta"))
                             bytes = mp4::replaceBox(bytes, "moov.udta", {});
                         const std::string key = "com.apple.quicktime.make";
                         bytes = mp4::appendChild(bytes, "moov",
                             mp4::fullBox("meta", 0, mp4::fullBox("hdlr", 0, mp4::be32(0) + "mdta" + std::string(13, '\0'))
                                                      + mp4::fullBox("keys", 0, mp4::be32(1) + mp4::be32(uint32_t(8 + key.size())) + "mdta" + key)
                                                      + mp4::box("ilst", mp4::box(mp4::be32(1), mp4::box("data", mp4::be32(1) + mp4::be32(0) + "Phone")))));
                         writeFile(path, bytes);
                     },
                     ilstUnits, {"\xa9nam"}, {}, {"\xa9nam"}, MetaField::Title, "New title", {}, atomsButItems});
    // The movie atom before the media data, without room to grow: the media data moves behind it,
    // and the chunk offsets with it.
    cases.push_back({"moov-first.m4a", [&](const std::string& path) {
                         vorn::test::mp4::M4aOptions options;
                         options.title = "Song";
                         options.faststart = true;
                         vorn::test::mp4::writeM4a(path, options);
                     },
                     ilstUnits, {"\xa9" "alb"}, {}, {"\xa9" "alb"}, MetaField::Album, std::string(3000, 'a'), {}, atomsButItems});
    // MPEG-4 files of other extensions: a video file's brand, a 3GPP2 one's; a creation time.
    const auto mpeg4Branded = [&](const std::string& brand, const std::string& compatible) {
        return [&, brand, compatible](const std::string& path) {
            namespace mp4 = vorn::test::mp4;
            m4a(path);
            // In place, so that no offset moves: the major brand, then the first compatible one.
            std::string bytes = readFile(path);
            bytes.replace(8, 4, brand);
            bytes.replace(16, 4, compatible);
            const auto mvhd = mp4::findBox(bytes, "moov.mvhd");
            bytes.replace(mvhd->offset + 12, 8, mp4::be32(0xdb2d1c80) + mp4::be32(0xdb2d1c80));
            writeFile(path, bytes);
        };
    };
    cases.push_back({"video.m4v", mpeg4Branded("M4V ", "M4V "), ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre,
                     "Jazz", {}, atomsButItems});
    cases.push_back({"phone.3g2", mpeg4Branded("mp42", "3g2a"), ilstUnits, {"\xa9gen", "gnre"}, {}, {}, MetaField::Genre, "Jazz",
                     {}, atomsButItems});
    const auto wmaShapes = [&](const std::string& path) { asf::writeTaggerLayout(path, jpeg, bigJpeg); };
    cases.push_back({"library.wma", wmaShapes, asfUnits, {"ASF/WM/Genre"}});
    cases.back().untouched = asf::afterHeader;
    cases.push_back({"library-title.wma", wmaShapes, asfUnits, {"ASF/Title"}, {}, {}, MetaField::Title, "New title"});
    cases.back().untouched = asf::afterHeader;
    // Without description objects: the new value's one is made (the title's in a content
    // description, the genre's in an extended content description).
    const auto wmaWithout = [](std::vector<std::string> objects) {
        return [objects](const std::string& path) {
            vorn::test::AvSpec spec;
            spec.format = "asf";
            spec.codec = "wmav2";
            vorn::test::writeAvFile(path, spec);
            writeFile(path, asf::withHeaderObjects(readFile(path), objects, {}));
        };
    };
    cases.push_back({"bare.wma", wmaWithout({}), asfUnits, {"ASF/Title"}, {}, {"ASF/Title"}, MetaField::Title, "New title"});
    cases.back().untouched = asf::afterHeader;
    cases.push_back({"title-only.wma", wmaWithout({asf::contentDescription("Song", "", "", "")}), asfUnits, {"ASF/WM/Genre"}, {},
                     {"ASF/WM/Genre"}});
    cases.back().untouched = asf::afterHeader;
    // A field whose only value is in the Metadata Library keeps it there.
    cases.push_back({"library-composer.wma", wmaShapes, asfUnits, {"ASF/WM/Composer"}, {}, {}, MetaField::Composer, "New Writer"});
    cases.back().untouched = asf::afterHeader;
    // Files of other programs, as they came.
    const auto real = [](const std::string& name) {
        return [name](const std::string& path) { writeFile(path, readFile(*vorn::test::realFixtureIfPresent(name))); };
    };
    const std::vector<Case> realCases = {
        {"real-silence.mp3", real("silence-44-s.mp3"), id3Units, {"TCON"}},
        // Without a comment: the new one is added.
        {"real-comment.mp3", real("silence-44-s.mp3"), id3Units, {"COMM", "TXXX"}, {}, {"COMM"}, MetaField::Comment, "New note"},
        // Without a genre: the new one is added.
        {"real-v22.mp3", real("id3v22-test.mp3"), id3UnitsAsVersion3, {"TCON"}, {}, {"TCON"}},
        // The plain comment gives way to the new one; those with descriptions (iTunNORM) stay.
        {"real-v22-comment.mp3", real("id3v22-test.mp3"), id3UnitsAsVersion3, {"COMM", "TXXX"}, {}, {}, MetaField::Comment,
         "New note"},
        // Without a title: its file name is the title shown, and the save writes it.
        {"real-multipage.ogg", real("multipagecomment.ogg"), oggUnits, {"TITLE"}, {}, {"TITLE"}, MetaField::Title, "New title"},
        {"real-tags.m4a", real("has-tags.m4a"), ilstUnits, {"\xa9nam"}, {}, {"\xa9nam"}, MetaField::Title, "New title"},
        {"real-id3.dsf", real("with-id3.dsf"), dsdUnits, {"TCON"}, {}, {"TCON"}},
        {"real-silence.dff", real("5644800-2ch-s01-silence.dff"), dsdUnits, {"TIT2"}, {}, {"TIT2"}, MetaField::Title, "New title"},
        // Without a genre: the new one goes into the extended content description.
        {"real-silence.wma", real("silence-1.wma"), asfUnits, {"ASF/WM/Genre"}, {}, {"ASF/WM/Genre"}, MetaField::Genre, "Jazz", {},
         asf::afterHeader},
        // Its index objects follow the data object.
        {"real-pro.wma", real("silence-2.wma"), asfUnits, {"ASF/Title"}, {}, {}, MetaField::Title, "New title", {}, asf::afterHeader},
    };
    if (vorn::test::realFixtureIfPresent("silence-44-s.mp3"))
        cases.insert(cases.end(), realCases.begin(), realCases.end());
    // Without a tag: a new APE tag behind the audio holds the new value. libavformat reads the last
    // frame to the end of the file.
    if (const auto monkey = vorn::test::realFixtureIfPresent("mac-399.ape"); monkey && std::filesystem::exists(*monkey)) {
        const auto apeItems = [](const std::string& path) {
            TagUnits units = tailUnits(path);
            std::erase_if(units, [](const auto& unit) { return unit.first == "APE/<edge>"; });
            return units;
        };
        cases.push_back({"real-monkey.ape", copyOf(*monkey), apeItems, {"APE/TITLE"}, {}, {"APE/TITLE"}, MetaField::Title, "New title"});
        cases.back().untouched = [size = std::filesystem::file_size(*monkey)](const std::string& path) {
            return readFile(path).substr(0, std::size_t(size));
        };
        cases.back().packetsTakeTheTail = true;
    }
    if (const auto real = vorn::test::realFixtureIfPresent("with-id3.aif"))
        cases.push_back({"real-with-id3.aif", copyOf(*real), riffUnits, {"ID3/TCON"}, {}, {"ID3/TCON"}});
    if (const auto real = vorn::test::realFixtureIfPresent("silence-2s-PCM-44100-16-ID3v23.wav"))
        cases.push_back({"real-id3v23.wav", copyOf(*real), riffUnits, {"INFO/IGNR", "ID3/TCON"}});
    // An Ogg file's pages from its first audio page on (the first of a granule position past the
    // headers', 0): where the headers grow no page, they stay byte for byte.
    const auto oggAudioPages = [](const std::string& path) {
        const std::string bytes = readFile(path);
        for (std::size_t at = 0; at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0;) {
            const uint64_t granule = numberAt(bytes, at + 6, 8, true);
            if (granule != 0 && granule != ~uint64_t(0))
                return bytes.substr(at);
            std::size_t size = 27 + uint8_t(bytes[at + 26]);
            for (std::size_t i = 0; i < uint8_t(bytes[at + 26]); ++i)
                size += uint8_t(bytes[at + 27 + i]);
            at += size;
        }
        return std::string("no audio page");
    };
    for (Case& c : cases)
        if (!c.untouched && !c.name.starts_with("real-")
            && (c.name.ends_with(".ogg") || c.name.ends_with(".opus") || c.name.ends_with(".oga")))
            c.untouched = oggAudioPages;
    for (const Case& c : cases) {
        c.write(dir.file(c.name));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const TagUnits before = c.stored.empty() ? c.units(path) : c.stored;
        const std::vector<std::string> audio = me::probe(path).audio;
        const std::string untouched = c.untouched ? c.untouched(path) : std::string();
        // An MP3 keeps its ID3 version, but for version 2.2, which becomes 2.3.
        std::string head = readFile(path).substr(0, 4);
        if (head == std::string("ID3\x02", 4))
            head[3] = '\x03';
        show(int(i));
        e.setFieldText(c.field, QString::fromStdString(c.value));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        // A comment frame with a description is not the comment, nor a TXXX frame of another name.
        const auto ofField = [&c](const std::pair<std::string, std::string>& unit) {
            if (!c.ids.contains(unit.first))
                return false;
            const std::string id = unit.first.substr(unit.first.find('/') + 1);
            if (id == "COMM")
                return id3Description(unit).empty();
            return id != "TXXX" || id3Description(unit) == "comment";
        };
        // The expected list: the field's units of each kind (named before a '/', as "ID3/" and
        // "INFO/", or the file's one kind) give way to one unit of the new value in the place of
        // the first.
        const auto kind = [](const std::string& id) {
            const auto slash = id.find('/');
            return slash == std::string::npos ? std::string("*") : id.substr(0, slash + 1);
        };
        TagUnits expected;
        std::vector<bool> newValue;
        for (const auto& unit : before) {
            const bool field = ofField(unit);
            if (field && std::find(expected.begin(), expected.end(), std::make_pair(kind(unit.first), std::string())) != expected.end())
                continue;
            expected.push_back(field ? std::make_pair(kind(unit.first), std::string()) : unit);
            newValue.push_back(field);
        }
        // The new value's units of a kind the file had no unit of the field in: anywhere, once each.
        TagUnits after;
        std::size_t added = 0;
        for (const auto& unit : c.units(path)) {
            if (!c.added.contains(unit.first)) {
                after.push_back(unit);
                continue;
            }
            ++added;
            EXPECT_NE(unit.second.find(c.value), std::string::npos) << unit.first;
        }
        EXPECT_EQ(added, c.added.size());
        EXPECT_EQ(after.size(), expected.size());
        for (std::size_t u = 0; u < after.size() && after.size() == expected.size(); ++u) {
            if (!newValue[u]) {
                EXPECT_EQ(after[u], expected[u]) << "unit " << u;
                continue;
            }
            EXPECT_TRUE(ofField(after[u]) && kind(after[u].first) == expected[u].first) << after[u].first;
            EXPECT_NE(after[u].second.find(c.value), std::string::npos);
            if (!c.newId.empty()) {
                EXPECT_EQ(after[u].first, c.newId);
            }
            EXPECT_NE(after[u].second.find(c.newHolds), std::string::npos) << after[u].first;
        }
        if (!c.packetsTakeTheTail) {
            EXPECT_EQ(me::probe(path).audio, audio);
        }
        if (c.untouched) {
            EXPECT_EQ(c.untouched(path), untouched);
        }
        if (head.compare(0, 3, "ID3") == 0) {
            EXPECT_EQ(readFile(path).substr(0, 4), head);
        }
        if (!c.id3Versions.empty()) {
            EXPECT_EQ(id3Versions(path), c.id3Versions);
        }
        EXPECT_EQ(e.fieldText(c.field).toStdString(), c.value);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// Files of a format with a writer of ours but a shape it does not write (a WAV file in the
// big-endian RIFX form, an Ogg file of Speex) are saved through the driver's rewrite: the edit
// holds and the audio stays.
TEST_F(MetaEditorWindow, ShapesWithoutALayoutWriterAreSavedThroughTheRewrite)
{
    const auto be16 = [](unsigned v) { return std::string{char(v >> 8), char(v & 0xff)}; };
    const auto be32 = [](uint32_t v) { return vorn::test::mp4::be32(v); };
    std::string samples;
    for (unsigned i = 0; i < 4410 * 2; ++i)
        samples += be16((i * 337u) & 0xffffu);
    const std::string fmt = "fmt " + be32(16) + be16(1) + be16(2) + be32(44100) + be32(44100 * 4) + be16(4) + be16(16);
    const std::string body = "WAVE" + fmt + "data" + be32(uint32_t(samples.size())) + samples;
    writeFile(dir.file("big-endian.wav"), "RIFX" + be32(uint32_t(body.size())) + body);
    vorn::test::AvSpec speex;
    speex.format = "ogg";
    speex.codec = "libspeex";
    speex.pcm.channels = 1;
    speex.pcm.sampleRate = 16000;
    speex.tags = {{"title", "Song"}};
    vorn::test::writeAvFile(dir.file("speech.ogg"), speex);
    const std::vector<std::string> files = {"big-endian.wav", "speech.ogg"};
    for (const std::string& file : files)
        addRow(dir.file(file));
    auto& e = make();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::string path = dir.file(files[i]);
        const std::vector<std::string> audio = me::probe(path).audio;
        ASSERT_FALSE(audio.empty());
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(me::probe(path).tags["genre"], "Jazz");
        EXPECT_EQ(me::probe(path).audio, audio);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

// A FLAC comment block is taken as every reader of the program takes it: a count that claims
// more entries than the block holds gives the entries held; an entry that runs past the block
// cannot be taken apart, and the save fails, says why and leaves the file as it was.
TEST_F(MetaEditorWindow, AFlacCommentBlockIsTakenAsItsBytesHoldIt)
{
    // The comment block's content offset, and where its count and its last entry's length are.
    const auto patched = [](int countChange, uint32_t lastLengthChange) {
        return [=](const std::string& path) {
            std::vector<vorn::test::FlacBlock> blocks;
            blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", "ARTIST=Band", "GENRE=Rock"}));
            vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
            std::string bytes = readFile(path);
            std::size_t at = 4;
            while ((uint8_t(bytes[at]) & 0x7f) != FLAC__METADATA_TYPE_VORBIS_COMMENT)
                at += 4 + std::size_t(numberAt(bytes, at + 1, 3, false));
            const std::size_t count = at + 4 + 4 + std::size_t(numberAt(bytes, at + 4, 4, true));
            bytes.replace(count, 4, le32(uint32_t(numberAt(bytes, count, 4, true) + countChange)));
            std::size_t last = count + 4;
            for (int i = 0; i < 2; ++i)
                last += 4 + std::size_t(numberAt(bytes, last, 4, true));
            bytes.replace(last, 4, le32(uint32_t(numberAt(bytes, last, 4, true) + lastLengthChange)));
            writeFile(path, bytes);
        };
    };
    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        std::vector<std::string> after; // the entries afterwards; empty: not saved
    };
    const std::vector<Case> cases = {
        {"over-counted.flac", patched(2, 0), {"TITLE=Song", "ARTIST=Band", "GENRE=Jazz"}},
        {"cut-entry.flac", patched(0, 100), {}},
    };
    for (const Case& c : cases) {
        c.write(dir.file(c.name));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::string before = readFile(path);
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(noTemporaryFiles());
        if (c.after.empty()) {
            ASSERT_EQ(modal->alerts.size(), 1u);
            EXPECT_TRUE(modal->alerts[0].informativeText.contains("comment block cannot be taken apart"))
                << modal->alerts[0].informativeText.toStdString();
            EXPECT_EQ(readFile(path), before);
            continue;
        }
        EXPECT_TRUE(modal->alerts.empty());
        std::vector<std::string> entries;
        for (const auto& [name, entry] : flacBlockUnits(path))
            if (name != "VENDOR")
                entries.push_back(entry);
        EXPECT_EQ(entries, c.after);
    }
}

// An AIFF or WAV save changes only the edited field's own chunk, INFO entry or ID3 frame: the
// file afterwards is the one expected byte for byte (text chunks of AIFF, entries under the ids
// the file uses, a frame of the ID3 chunk's version, bytes past the container, a streaming
// writer's sizes made true).
TEST_F(MetaEditorWindow, AiffAndWavSavesChangeOnlyTheEditedFieldsChunk)
{
    using vorn::test::iffChunk;
    using vorn::test::riffChunk;
    const std::string nul(1, '\0');
    const auto [comm, ssnd] = aiffAudioChunks();
    const auto [fmt, data] = wavAudioChunks();
    const std::string trailing = "TRAILING";
    const auto aiffOf = [&](const std::string& name, const std::string& comment, const std::string& copyright) {
        std::vector<std::string> chunks = {iffChunk("COMT", std::string("\x00\x01\x00\x00\x00\x10\x00\x00\x00\x04", 10) + "Take"),
                                           iffChunk("NAME", name), comm};
        if (!comment.empty())
            chunks.push_back(iffChunk("ANNO", comment));
        chunks.push_back(ssnd);
        if (comment.empty() || comment == "one")
            chunks.push_back(iffChunk("ANNO", "two"));
        if (!copyright.empty())
            chunks.push_back(iffChunk("(c) ", copyright));
        chunks.push_back(iffChunk("AUTH", "Someone"));
        return riffFile("FORM", "AIFF", chunks) + trailing;
    };
    const std::string aiff = aiffOf("Old", "one", "2001 Someone");
    const auto infoOf = [&](const std::string& track, const std::string& more = {}) {
        return riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("ITRK", track + nul)
                                     + riffChunk("ISFT", "Tool" + nul) + more);
    };
    const std::string id3v1 = vorn::test::id3v1Tag("Song", "Band", "", "", "", 0, 255);
    // A streaming writer's sizes: the container's and the data's unknown.
    std::string streamed = riffFile("RIFF", "WAVE", {fmt, riffChunk("LIST", "INFO" + riffChunk("INAM", "Old" + nul)), data});
    streamed.replace(4, 4, "\xff\xff\xff\xff");
    streamed.replace(streamed.size() - data.size() + 4, 4, "\xff\xff\xff\xff");
    const auto v4 = [](const std::string& id, const std::string& content) { return vorn::test::id3Frame(id, content, 4); };
    const std::string popm = v4("POPM", "a@b" + nul + "\x80" + std::string(4, '\0'));
    const auto id3Of = [&](const std::string& composer, const std::string& padding) {
        return riffChunk("ID3 ", vorn::test::id3v2Tag(v4("TIT2", "\x03Song") + v4("TCOM", nul + composer + nul) + popm + padding, 4));
    };
    struct Case {
        std::string name;
        std::string bytes;
        MetaField field;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"title.aiff", aiff, MetaField::Title, "New Title", aiffOf("New Title", "one", "2001 Someone")},
        // The first of its text chunks holds it, the others go.
        {"comment.aiff", aiff, MetaField::Comment, "Note", aiffOf("Old", "Note", "2001 Someone")},
        {"copyright.aiff", aiff, MetaField::Copyright, "", aiffOf("Old", "one", "")},
        {"track.wav", riffFile("RIFF", "WAVE", {fmt, infoOf("02/10"), data}) + id3v1, MetaField::Track, "3",
         riffFile("RIFF", "WAVE", {fmt, infoOf("3"), data}) + id3v1},
        // A field the file lacks: an entry at the list's end (the driver's own key for it
        // reaches no entry).
        {"publisher.wav", riffFile("RIFF", "WAVE", {fmt, infoOf("02/10"), data}), MetaField::Publisher, "Label",
         riffFile("RIFF", "WAVE", {fmt, infoOf("02/10", riffChunk("ITCH", "Label" + nul)), data})},
        {"streamed.wav", streamed, MetaField::Title, "New",
         riffFile("RIFF", "WAVE", {fmt, riffChunk("LIST", "INFO" + riffChunk("INAM", "New" + nul)), data})},
        // A field INFO has no entry for, in a frame of the chunk's version.
        {"composer.wav", riffFile("RIFF", "WAVE", {fmt, data, id3Of("Writer", "")}), MetaField::Composer, "Other",
         riffFile("RIFF", "WAVE", {fmt, data, id3Of("Other", nul)})},
    };
    for (const Case& c : cases) {
        writeFile(dir.file(c.name), c.bytes);
        writeFile(dir.file("expected-" + c.name), c.expected);
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<std::string> audio = me::probe(path).audio;
        show(int(i));
        e.setFieldText(c.field, QString::fromStdString(c.text));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(riffUnits(path), riffUnits(dir.file("expected-" + c.name)));
        EXPECT_TRUE(readFile(path) == c.expected);
        EXPECT_EQ(me::probe(path).audio, audio);
        EXPECT_EQ(e.fieldText(c.field).toStdString(), c.text);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// A change of the art leaves every other block, chunk or frame where the file has it: the new front
// cover takes the place of the first picture, so that it is the one shown, and the picture it
// replaces (the front cover, else the first) goes; a removal takes out the pictures alone.
TEST_F(MetaEditorWindow, AnArtChangeKeepsTheOrderOfTheOtherBlocksAndChunks)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    const std::string nul(1, '\0');
    const std::string png = vorn::test::makePng(8, 8);
    const auto flacOf = [&](unsigned firstType, unsigned secondType) {
        return [=](const std::string& path) {
            std::vector<vorn::test::FlacBlock> blocks;
            blocks.push_back(vorn::test::flacApplication("abcd", "first"));
            blocks.push_back(vorn::test::flacPicture(firstType, "image/png", "One", 8, 8, 24, 0, png));
            blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song"}));
            blocks.push_back(vorn::test::flacPicture(secondType, "image/png", "Two", 8, 8, 24, 0, png));
            blocks.push_back(vorn::test::flacCuesheet(4410));
            vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
        };
    };
    // One picture of type 0 ("Other"), as some taggers store every cover: PNG among other blocks,
    // or JPEG first of all, before the comments and padding.
    const std::string jpeg = vorn::test::makeJpeg(16, 16);
    const auto flacOther = [&](bool first) {
        return [=](const std::string& path) {
            std::vector<vorn::test::FlacBlock> blocks;
            if (first) {
                blocks.push_back(vorn::test::flacPicture(0, "image/jpeg", "Other", 16, 16, 24, 0, jpeg));
                blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song"}));
                blocks.push_back(vorn::test::flacPadding(1024));
            } else {
                blocks.push_back(vorn::test::flacApplication("abcd", "first"));
                blocks.push_back(vorn::test::flacPicture(0, "image/png", "", 8, 8, 24, 0, png));
                blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song"}));
                blocks.push_back(vorn::test::flacCuesheet(4410));
            }
            vorn::test::writeFlac(path, vorn::test::FlacAudio{}, blocks);
        };
    };
    const auto [comm, ssnd] = aiffAudioChunks();
    const std::string aiff = riffFile("FORM", "AIFF",
        {comm, vorn::test::iffChunk("ID3 ", vorn::test::id3v2Tag(
             id3Frame("TIT2", id3TextContent("Song")) + id3Frame("APIC", vorn::test::id3PictureContent("image/png", png, 4))
             + id3Frame("TCON", id3TextContent("Rock")) + id3Frame("APIC", vorn::test::id3PictureContent("image/png", png, 3))
             + id3Frame("PRIV", "owner.example" + nul + "\x01"))),
         ssnd, vorn::test::iffChunk("APPL", "pdosdata")});
    const auto aiffFile = [aiff](const std::string& path) { writeFile(path, aiff); };
    const std::string mp3Tag = aiff.substr(12 + comm.size() + 8, aiff.find("SSND") - 12 - comm.size() - 8);
    const auto mp3File = [mp3Tag](const std::string& path) { vorn::test::writeMp3WithTag(path, mp3Tag); };
    // What names a unit here: the kind of a FLAC block (with a picture's type and description) or
    // the chunk and frame ids of an AIFF (with a picture's type).
    const auto flacNames = [](const std::string& path) {
        std::vector<std::string> names;
        for (const auto& [type, content] : flacBlockUnits(path)) {
            std::string name = type;
            if (type == std::to_string(FLAC__METADATA_TYPE_PICTURE)) {
                const std::size_t mime = std::size_t(numberAt(content, 4, 4, false));
                const std::size_t description = std::size_t(numberAt(content, 8 + mime, 4, false));
                name += ":" + std::to_string(numberAt(content, 0, 4, false)) + ":" + content.substr(12 + mime, description);
            }
            names.push_back(name);
        }
        return names;
    };
    const auto aiffNames = [](const std::string& path) {
        std::vector<std::string> names;
        for (const auto& [id, bytes] : riffUnits(path)) {
            std::string name = id;
            if (id == "ID3/APIC")
                name += ":" + std::to_string(uint8_t(bytes[bytes.find('\0', 11) + 1]));
            names.push_back(name);
        }
        return names;
    };
    // Ogg Vorbis, Opus and Ogg FLAC comments with a back cover before the front cover, as a
    // tagger leaves them; a picture entry stands as its type and MIME type.
    const std::vector<std::string> oggEntries = {"TITLE=Song", me::pictureEntry(png, "image/png", 4, "Back"), "GENRE=Rock",
                                                 me::pictureEntry(png, "image/png", 3), "CATALOG=X1"};
    const auto oggFile = [&](const std::string& path) {
        me::writeTagged(path, {{"title", "Old"}});
        me::setOggComments(path, "Other Tagger 1.0", oggEntries);
    };
    const auto oggFlacFile = [&](const std::string& path) {
        vorn::test::FlacAudio audio;
        audio.ogg = true;
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacVorbisComment(oggEntries));
        vorn::test::writeFlac(path, audio, blocks);
    };
    const auto oggNames = [](const std::string& path) {
        std::vector<std::string> names;
        for (const std::string& entry : me::oggComments(path)) {
            std::string name = entry.substr(0, entry.find('='));
            if (name == "METADATA_BLOCK_PICTURE") {
                const std::string block = QByteArray::fromBase64(QByteArray::fromStdString(entry.substr(name.size() + 1))).toStdString();
                const std::size_t mime = std::size_t(numberAt(block, 4, 4, false));
                name += ":" + std::to_string(numberAt(block, 0, 4, false)) + ":" + block.substr(8, mime);
            }
            names.push_back(name);
        }
        return names;
    };
    // WAV: the pictures of an "id3 " chunk behind the audio and INFO texts; a file with INFO texts alone.
    const auto [fmt, data] = wavAudioChunks();
    const std::string info = vorn::test::riffChunk("LIST", "INFO" + vorn::test::riffChunk("INAM", "Song" + nul));
    const std::string wav = riffFile("RIFF", "WAVE", {fmt, info, data, vorn::test::riffChunk("id3 ", mp3Tag)});
    const auto wavFile = [wav](const std::string& path) { writeFile(path, wav); };
    const auto wavInfoFile = [&](const std::string& path) { writeFile(path, riffFile("RIFF", "WAVE", {fmt, info, data})); };
    const auto mp3Names = [](const std::string& path) {
        std::vector<std::string> names;
        for (const auto& [id, bytes] : me::id3RawFrames(path))
            names.push_back(id == "APIC" ? id + ":" + std::to_string(uint8_t(bytes[bytes.find('\0', 11) + 1])) : id);
        return names;
    };
    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        std::function<std::vector<std::string>(const std::string&)> names;
        bool add; // else removed
        std::vector<std::string> expected;
    };
    const std::string picture = std::to_string(FLAC__METADATA_TYPE_PICTURE);
    std::vector<Case> cases = {
        {"back-front.flac", flacOf(4, 3), flacNames, true,
         {"2", picture + ":3:", picture + ":4:One", "VENDOR", "TITLE", "5"}},
        {"no-front.flac", flacOf(4, 5), flacNames, true,
         {"2", picture + ":3:", "VENDOR", "TITLE", picture + ":5:Two", "5"}},
        {"removed.flac", flacOf(4, 3), flacNames, false, {"2", "VENDOR", "TITLE", "5"}},
        {"other.flac", flacOther(false), flacNames, true, {"2", picture + ":3:", "VENDOR", "TITLE", "5"}},
        {"other-first.flac", flacOther(true), flacNames, true, {picture + ":3:", "VENDOR", "TITLE"}},
        {"other-removed.flac", flacOther(true), flacNames, false, {"VENDOR", "TITLE"}},
        // The picture alone, without comments: the title shown (the file's name) comes with the new cover.
        {"other-alone.flac", [&](const std::string& path) {
             flacOther(true)(path);
             writeFile(path, withoutFlacComments(readFile(path)));
         },
         flacNames, true, {"VENDOR", "TITLE", picture + ":3:"}},
        {"art.aiff", aiffFile, aiffNames, true,
         {"COMM", "ID3/TIT2", "ID3/APIC:3", "ID3/APIC:4", "ID3/TCON", "ID3/PRIV", "SSND", "APPL"}},
        {"art.mp3", mp3File, mp3Names, true, {"TIT2", "APIC:3", "APIC:4", "TCON", "PRIV"}},
        {"removed.aiff", aiffFile, aiffNames, false, {"COMM", "ID3/TIT2", "ID3/TCON", "ID3/PRIV", "SSND", "APPL"}},
        {"art.ogg", oggFile, oggNames, true,
         {"TITLE", "METADATA_BLOCK_PICTURE:3:image/jpeg", "METADATA_BLOCK_PICTURE:4:image/png", "GENRE", "CATALOG"}},
        {"removed.ogg", oggFile, oggNames, false, {"TITLE", "GENRE", "CATALOG"}},
        {"art.opus", oggFile, oggNames, true,
         {"TITLE", "METADATA_BLOCK_PICTURE:3:image/jpeg", "METADATA_BLOCK_PICTURE:4:image/png", "GENRE", "CATALOG"}},
        {"art.oga", oggFlacFile, oggNames, true,
         {"TITLE", "METADATA_BLOCK_PICTURE:3:image/jpeg", "METADATA_BLOCK_PICTURE:4:image/png", "GENRE", "CATALOG"}},
        {"removed.oga", oggFlacFile, oggNames, false, {"TITLE", "GENRE", "CATALOG"}},
        {"art.wav", wavFile, aiffNames, true,
         {"fmt ", "INFO/INAM", "data", "ID3/TIT2", "ID3/APIC:3", "ID3/APIC:4", "ID3/TCON", "ID3/PRIV"}},
        {"removed.wav", wavFile, aiffNames, false, {"fmt ", "INFO/INAM", "data", "ID3/TIT2", "ID3/TCON", "ID3/PRIV"}},
        // Without an ID3 chunk: a new one at the end holds the cover.
        {"info-only.wav", wavInfoFile, aiffNames, true, {"fmt ", "INFO/INAM", "data", "ID3/APIC:3"}},
    };
    // APE tags of WavPack and TTA files with a back cover before the front cover and an artist's
    // picture, as taggers leave them: a new cover takes the front cover's place, a removal takes
    // them all; a tag without a front cover has its first cover replaced.
    const auto apeNames = [](const std::string& path) {
        std::vector<std::string> names;
        for (const auto& [key, bytes] : tailUnits(path))
            names.push_back(key);
        return names;
    };
    const std::vector<vorn::test::ApeItem> covers = {
        {"Title", "Song"}, {"Cover Art (Back)", "back.jpg" + nul + jpeg, 2}, {"Genre", "Rock"},
        {"Cover Art (Front)", "front.jpg" + nul + jpeg, 2}, {"Cover Art (artist)", "artist.png" + nul + png, 2}};
    const std::vector<vorn::test::ApeItem> noFront = {{"Cover Art (Back)", "back.jpg" + nul + jpeg, 2}, {"Title", "Song"},
                                                      {"Cover Art (artist)", "artist.png" + nul + png, 2}};
    for (const auto& [format, codec] : {std::pair<std::string, std::string>{"wv", "wavpack"}, {"tta", "tta"}}) {
        const std::string stream = audioWithoutTag(dir.file("audio." + format), format, codec);
        const auto apeFile = [stream](const std::vector<vorn::test::ApeItem>& items) {
            return [stream, items](const std::string& path) { writeFile(path, stream + vorn::test::apeTag(items)); };
        };
        cases.push_back({"covers." + format, apeFile(covers), apeNames, true,
                         {"APE/<edge>", "APE/TITLE", "APE/COVER ART (BACK)", "APE/GENRE", "APE/COVER ART (FRONT)", "APE/COVER ART (ARTIST)",
                          "APE/<edge>"}});
        cases.push_back({"removed." + format, apeFile(covers), apeNames, false, {"APE/<edge>", "APE/TITLE", "APE/GENRE", "APE/<edge>"}});
        cases.push_back({"no-front." + format, apeFile(noFront), apeNames, true,
                         {"APE/<edge>", "APE/COVER ART (FRONT)", "APE/TITLE", "APE/COVER ART (ARTIST)", "APE/<edge>"}});
    }
    // An ID3v1 tag behind the APE tag, of another genre: the APE tag's cover and fields count.
    {
        const std::string stream = audioWithoutTag(dir.file("audio-v1.wv"), "wv", "wavpack");
        const std::string tags = vorn::test::apeTag({{"Title", "Song"}, {"Genre", "Chillwave"}, {"Cover Art (Front)", "front" + nul + jpeg, 2}})
                                 + vorn::test::id3v1Tag("Song", "Band", "", "", "", 0, 17);
        cases.push_back({"covers-v1.wv", [stream, tags](const std::string& path) { writeFile(path, stream + tags); }, apeNames, true,
                         {"APE/<edge>", "APE/TITLE", "APE/GENRE", "APE/COVER ART (FRONT)", "APE/<edge>", "ID3v1/TITLE", "ID3v1/REST"}});
    }
    for (const Case& c : cases) {
        c.write(dir.file(c.name));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<std::string> audio = me::probe(path).audio;
        show(int(i));
        if (c.add) {
            e.albumArt()->setImage(solidImage(40, 30, Qt::red));
            g->setArtWorkDone(true);
        } else {
            e.removeAlbumArt();
        }
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(c.names(path), c.expected);
        EXPECT_EQ(me::probe(path).audio, audio);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// Ogg FLAC keeps pictures as PICTURE blocks too: the editor shows the first, a removal takes
// them all away, a new cover (a comment entry) the front cover's; the other blocks and entries
// stay in order.
TEST_F(MetaEditorWindow, AnOggFlacsPictureBlocksFollowAnArtChange)
{
    const std::string jpeg = vorn::test::makeJpeg(16, 16), png = vorn::test::makePng(8, 8);
    const auto write = [&](const std::string& path) {
        vorn::test::FlacAudio audio;
        audio.ogg = true;
        std::vector<vorn::test::FlacBlock> blocks;
        blocks.push_back(vorn::test::flacVorbisComment({"TITLE=Song", "GENRE=Rock"}));
        blocks.push_back(vorn::test::flacApplication("abcd", "data"));
        blocks.push_back(vorn::test::flacPicture(3, "image/jpeg", "Front", 16, 16, 24, 0, jpeg));
        blocks.push_back(vorn::test::flacPicture(4, "image/png", "Back", 8, 8, 24, 0, png));
        vorn::test::writeFlac(path, audio, blocks);
    };
    // The metadata blocks as libFLAC reads them: their types, a picture's with its picture type.
    const auto blockNames = [](const std::string& path) {
        std::vector<std::string> names;
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        if (FLAC__metadata_chain_read_ogg(chain, path.c_str())) {
            FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
            FLAC__metadata_iterator_init(it, chain);
            do {
                const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
                names.push_back(std::to_string(block->type)
                                + (block->type == FLAC__METADATA_TYPE_PICTURE ? ":" + std::to_string(block->data.picture.type) : ""));
            } while (FLAC__metadata_iterator_next(it));
            FLAC__metadata_iterator_delete(it);
        }
        FLAC__metadata_chain_delete(chain);
        return names;
    };
    const std::string picture = std::to_string(FLAC__METADATA_TYPE_PICTURE);
    struct Case {
        std::string name;
        bool add;
        std::vector<std::string> blocks;
        std::vector<std::string> entries; // the comment entries' names
    };
    const std::vector<Case> cases = {
        {"removed.oga", false, {"0", "4", "2"}, {"TITLE", "GENRE"}},
        {"added.oga", true, {"0", "4", "2", picture + ":4"}, {"TITLE", "GENRE", "METADATA_BLOCK_PICTURE"}},
    };
    for (const Case& c : cases) {
        write(dir.file(c.name));
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<std::string> audio = me::probe(path).audio;
        show(int(i));
        EXPECT_EQ(e.albumArt()->image().size(), QSize(16, 16));
        if (c.add) {
            e.albumArt()->changeImage(solidImage(40, 30, Qt::red));
            g->setArtWorkDone(true);
        } else {
            e.removeAlbumArt();
        }
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(blockNames(path), c.blocks);
        std::vector<std::string> entries;
        for (const std::string& entry : me::oggComments(path))
            entries.push_back(entry.substr(0, entry.find('=')));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(me::probe(path).audio, audio);
        EXPECT_EQ(e.albumArt()->image().isNull(), !c.add);
        if (c.add) {
            EXPECT_EQ(e.albumArt()->image().size(), QSize(40, 30));
        }
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// An ID3v1 tag behind a WavPack file's APE tag: the editor shows the APE tag's values, and a
// save keeps the ID3v1 tag in step as far as it can hold them (30 bytes a field, its genre list).
TEST_F(MetaEditorWindow, AnId3v1TagBehindAnApeTagIsKeptInStep)
{
    const std::string longTitle = "A Song Whose Title Runs Past Thirty";
    const std::string stream = audioWithoutTag(dir.file("audio.wv"), "wv", "wavpack");
    const std::string path = dir.file("both.wv");
    writeFile(path, stream + vorn::test::apeTag({{"Title", longTitle}, {"Genre", "Rock"}})
                        + vorn::test::id3v1Tag(longTitle, "Band", "Album", "2001", "", 1, 17));
    addRow(path);
    auto& e = make();
    show(0);
    EXPECT_EQ(e.fieldText(MetaField::Title).toStdString(), longTitle);
    const auto v1 = [&] {
        const std::string bytes = readFile(path);
        return bytes.substr(bytes.size() - 128);
    };
    struct Step {
        MetaField field;
        std::string value;
        std::string v1Title; // the ID3v1 title field afterwards, zeros cut
        uint8_t v1Genre;
    };
    const std::vector<Step> steps = {{MetaField::Genre, "Chillwave", longTitle.substr(0, 30), 255},
                                     {MetaField::Genre, "Jazz", longTitle.substr(0, 30), 8},
                                     {MetaField::Title, "Short", "Short", 8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        e.setFieldText(step.field, QString::fromStdString(step.value));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(e.fieldText(step.field).toStdString(), step.value);
        const std::string tag = v1();
        ASSERT_EQ(tag.substr(0, 3), "TAG");
        EXPECT_EQ(tag.substr(3, 30).substr(0, tag.substr(3, 30).find('\0')), step.v1Title);
        EXPECT_EQ(uint8_t(tag[127]), step.v1Genre);
        EXPECT_EQ(readFile(path).substr(0, stream.size()), stream);
    }
    EXPECT_TRUE(noTemporaryFiles());
}

// The ID3v1 and APE tags that end an MP3 (either order, with or without a leading ID3v2 tag) stay
// at its end through a save: the edited fields updated in them where they hold them (ID3v1's
// fields cut at a character boundary, its genre by the list's number), every other byte and APE
// item as it was, in order.
TEST_F(MetaEditorWindow, AnMp3KeepsTheTagsAtItsEnd)
{
    using vorn::test::ApeItem;
    using vorn::test::apeTag;
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    using vorn::test::id3v1Tag;
    const std::string nul(1, '\0');
    const std::string v23 = vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCON", id3TextContent("Rock"))
                                                 + id3Frame("TPE1", id3TextContent("Band")));
    const std::string v24 = vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song", 3), 4)
                                                 + id3Frame("TCON", id3TextContent("Rock", 3), 4), 4);
    // The tags at the end, before and after a save that set the genre to "Jazz" (8 in the list).
    struct Tail {
        std::vector<std::string> before, after;
    };
    const auto v1 = [](uint8_t genre) { return id3v1Tag("Song", "Band", "Album", "2001", "Note", 5, genre); };
    const std::vector<ApeItem> items = {{"Title", "Song"}, {"Genre", "Rock" + nul + "Pop"}, {"REPLAYGAIN_TRACK_GAIN", "-6.00 dB"},
                                        {"Data", "\x01\x02", 2}, {"Album Artist", "Various"}};
    std::vector<ApeItem> jazzItems = items;
    jazzItems[1].value = "Jazz";
    const std::vector<ApeItem> v1Items = {{"ARTIST", "Band"}, {"GENRE", "Rock"}};
    const std::vector<ApeItem> v1JazzItems = {{"ARTIST", "Band"}, {"GENRE", "Jazz"}};
    // A tag whose genre the ID3v1 list lacks gets none (255); an APE tag without a genre item gets none.
    const std::vector<ApeItem> noGenre = {{"REPLAYGAIN_TRACK_GAIN", "-6.00 dB"}};
    const std::string appendedHead =
        vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Tail", 3), 4) + id3Frame("TCON", id3TextContent("Rock", 3), 4), 4, 0x10);
    const std::string appended = appendedHead + "3DI" + appendedHead.substr(3, 7);
    // A tag whose footer counts more items than it holds cannot be taken apart: it stays as it is.
    std::string damaged = apeTag(v1Items);
    damaged[damaged.size() - 16] = damaged[16] = '\x09';
    struct Case {
        std::string name;
        std::string leading; // ID3v2 tag, may be empty
        Tail tail;
        std::string genre = "Jazz";
    };
    const std::vector<Case> cases = {
        {"v1.mp3", "", {{v1(17)}, {v1(8)}}},
        {"v23-v1.mp3", v23, {{v1(17)}, {v1(8)}}},
        {"v24-ape-v1.mp3", v24, {{apeTag(items), v1(17)}, {apeTag(jazzItems), v1(8)}}},
        {"v23-v1-ape1.mp3", v23, {{v1(17), apeTag(v1Items, false, 1000)}, {v1(8), apeTag(v1JazzItems, false, 1000)}}},
        {"ape-v1.mp3", "", {{apeTag(items), v1(17)}, {apeTag(jazzItems), v1(8)}}},
        {"damaged-ape-v1.mp3", v23, {{damaged, v1(17)}, {damaged, v1(8)}}},
        {"ape-without-genre.mp3", v23, {{apeTag(noGenre, false), v1(17)}, {apeTag(noGenre, false), v1(255)}}, "Chillwave"},
        // An ID3v2 tag appended behind the audio (its footer names it) stays as it is.
        {"v23-appended-v24-v1.mp3", v23, {{appended, v1(17)}, {appended, v1(8)}}},
        {"appended-v24.mp3", "", {{appended}, {appended}}},
    };
    for (const Case& c : cases) {
        std::string tail;
        for (const std::string& tag : c.tail.before)
            tail += tag;
        vorn::test::writeMp3WithTag(dir.file(c.name), c.leading);
        writeFile(dir.file(c.name), readFile(dir.file(c.name)) + tail);
        addRow(dir.file(c.name));
    }
    // The tags a file ends with, as long as the expected ones.
    const auto endingTags = [](const std::string& path, const std::vector<std::string>& expected) {
        const std::string bytes = readFile(path);
        std::size_t at = bytes.size();
        for (const std::string& tag : expected)
            at -= std::min(at, tag.size());
        std::vector<std::string> tags;
        for (const std::string& tag : expected) {
            tags.push_back(bytes.substr(at, tag.size()));
            at += tag.size();
        }
        return tags;
    };
    // The audio packets of a file without the last `tail` bytes (a demuxer may take tags for audio).
    const auto audioBefore = [&](const std::string& path, std::size_t tail) {
        const std::string bytes = readFile(path);
        const std::string cut = dir.file("cut.mp3");
        writeFile(cut, bytes.substr(0, bytes.size() - std::min(tail, bytes.size())));
        const std::vector<std::string> audio = me::probe(cut).audio;
        std::filesystem::remove(cut);
        return audio;
    };
    const auto sizeOf = [](const std::vector<std::string>& tags) {
        std::size_t size = 0;
        for (const std::string& tag : tags)
            size += tag.size();
        return size;
    };
    const auto framesBut = [](const std::string& path, const std::string& id) {
        TagUnits units = me::id3RawFrames(path);
        std::erase_if(units, [&](const auto& unit) { return unit.first == id; });
        return units;
    };
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<std::string> audio = audioBefore(path, sizeOf(c.tail.before));
        const TagUnits frames = framesBut(path, "TCON");
        show(int(i));
        e.setFieldText(MetaField::Genre, QString::fromStdString(c.genre));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        EXPECT_EQ(endingTags(path, c.tail.after), c.tail.after);
        EXPECT_EQ(audioBefore(path, sizeOf(c.tail.after)), audio);
        if (!c.leading.empty()) {
            EXPECT_EQ(framesBut(path, "TCON"), frames);
        }
        EXPECT_EQ(me::probe(path).tags["genre"], c.genre);
    }

    // Texts cut to ID3v1's fields: Latin-1 where they have no other characters, else UTF-8 cut at a
    // character boundary; a year to its four digits, a track to its number. APE items take them whole.
    const std::string path = dir.file(cases[2].name);
    std::string wide = "a";
    for (int k = 0; k < 10; ++k)
        wide += "\xe6\x97\xa5"; // 31 bytes
    const std::string latin = "Caf\xc3\xa9 au lait, tr\xc3\xa8s bien merci beaucoup";
    struct Edit {
        std::string title, year, track, comment;
        std::string v1Title, v1Year, v1Comment;
        int v1Track;
    };
    const std::vector<Edit> edits = {
        {wide, "2024-05-01", "7/12", "new note", wide.substr(0, 28), "2024", "new note", 7},
        {latin, "1999", "300", std::string(40, 'c'), std::string("Caf\xe9 au lait, tr\xe8s bien merci beaucoup").substr(0, 30),
         "1999", std::string(28, 'c'), 0},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.title);
        show(2);
        e.setFieldText(MetaField::Title, QString::fromStdString(edit.title));
        e.setFieldText(MetaField::Year, QString::fromStdString(edit.year));
        e.setFieldText(MetaField::Track, QString::fromStdString(edit.track));
        e.setFieldText(MetaField::Comment, QString::fromStdString(edit.comment));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        std::vector<ApeItem> apeItems = jazzItems;
        apeItems[0].value = edit.title;
        const std::vector<std::string> expected = {
            apeTag(apeItems), id3v1Tag(edit.v1Title, "Band", "Album", edit.v1Year, edit.v1Comment, edit.v1Track, 8)};
        EXPECT_EQ(endingTags(path, expected), expected);
        EXPECT_EQ(me::probe(path).tags["title"], edit.title);
    }
}

namespace {

// While it lives, a write that would take a file of this process past `bytes` fails with EFBIG
// (the signal it raises otherwise is ignored); root is held to it too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return set_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace

// A DSD save whose new file cannot be written (the disk refuses more bytes) fails, says why in the
// log and in the alert, and leaves the file byte for byte with nothing beside it.
TEST_F(MetaEditorWindow, ADsdSaveThatCannotBeWrittenFailsWithItsReason)
{
    const std::string tag = vorn::test::id3v2Tag(vorn::test::id3Frame("TIT2", vorn::test::id3TextContent("Old"))
                                                 + vorn::test::id3Frame("TCON", vorn::test::id3TextContent("Rock")));
    vorn::test::DsdSpec spec;
    spec.tag = tag;
    vorn::test::DsdSpec chunkSpec;
    chunkSpec.innerChunks = vorn::test::dsdiffChunk("ID3 ", tag);
    const std::vector<std::pair<std::string, std::string>> cases = {{"song.dsf", vorn::test::dsfBytes(spec)},
                                                                    {"song.dff", vorn::test::dffBytes(spec)},
                                                                    {"tag-chunk.dff", vorn::test::dffBytes(chunkSpec)}};
    for (const auto& [name, bytes] : cases) {
        writeFile(dir.file(name), bytes);
        addRow(dir.file(name));
    }
    std::vector<std::string> logged;
    const platform::LogHook previousHook = platform::setLogHook([&](const std::string& line) { logged.push_back(line); });
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, bytes] = cases[i];
        SCOPED_TRACE(name);
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        logged.clear();
        const std::vector<std::string> names = me::folderNames(dir.path().string());
        {
            const FileSizeLimit limit(bytes.size() / 2);
            ASSERT_TRUE(limit.isSet());
            save();
        }
        const std::string reason = "the new file cannot be written: " + std::string(std::strerror(EFBIG));
        ASSERT_EQ(modal->alerts.size(), 1u);
        EXPECT_EQ(modal->alerts[0].message, "The tags could not be saved.");
        EXPECT_EQ(modal->alerts[0].informativeText.toStdString(), name + ": " + reason);
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return line.find(dir.file(name)) != std::string::npos && line.find(reason) != std::string::npos;
        }));
        EXPECT_EQ(readFile(dir.file(name)), bytes);
        EXPECT_TRUE(noTemporaryFiles());
        EXPECT_EQ(me::folderNames(dir.path().string()), names);
    }
    platform::setLogHook(previousHook);
}

// MPEG-4 audio of codecs the iTunes-style writer does not take is saved by the general one, the
// audio packets as they were.
TEST_F(MetaEditorWindow, M4aFilesOfEveryAudioCodecAreSaved)
{
    struct Case {
        std::string name;
        std::string codec;
        int sampleRate;
    };
    const std::vector<Case> cases = {{"flac.m4a", "flac", 44100}, {"opus.m4a", "libopus", 48000}, {"eac3.m4a", "eac3", 48000}};
    for (const Case& c : cases) {
        vorn::test::AvSpec spec;
        spec.format = "mp4";
        spec.codec = c.codec;
        spec.pcm.sampleRate = c.sampleRate;
        spec.experimental = true;
        spec.tags = {{"title", "Song"}, {"genre", "Rock"}};
        vorn::test::writeAvFile(dir.file(c.name), spec);
        addRow(dir.file(c.name));
    }
    auto& e = make();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = dir.file(cases[i].name);
        const std::vector<std::string> audio = me::probe(path).audio;
        show(int(i));
        e.setFieldText(MetaField::Genre, "Jazz");
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        me::Probe after = me::probe(path);
        EXPECT_EQ(after.tags["genre"], "Jazz");
        EXPECT_EQ(after.tags["title"], "Song");
        EXPECT_EQ(after.audio, audio);
        EXPECT_TRUE(noTemporaryFiles());
    }
}

// An audiobook whose last chunk is cut short: a rewrite holding fewer samples than the file
// declares is a failure, and the file stays as it was.
TEST_F(MetaEditorWindow, AnM4bWhoseLastChunkIsCutIsNotSavedShort)
{
    const std::string path = dir.file("cut.m4b");
    vorn::test::mp4::M4aOptions options;
    options.title = "Book";
    options.chapters = {"One", "Two"};
    options.frames = 30;
    options.faststart = true;
    vorn::test::mp4::writeM4a(path, options);
    const std::string whole = readFile(path);
    writeFile(path, whole.substr(0, whole.size() - 1000));
    const std::string bytes = readFile(path);
    addRow(path);
    auto& e = make();
    show(0);
    e.setFieldText(MetaField::Genre, "Jazz");
    modal->alerts.clear();
    save();
    EXPECT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(noTemporaryFiles());
}

// A podcast's chapter table of many chapters (CTOC with 255 children, a CHAP frame each) is read
// and saved with every chapter frame as it was.
TEST_F(MetaEditorWindow, AnMp3WithAChapterTableOfManyChaptersIsReadAndSaved)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    const auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string nul(1, '\0');
    std::string toc = "toc" + nul + "\x03" + char(255);
    std::string chapters;
    for (uint32_t i = 0; i < 255; ++i) {
        const std::string id = "ch" + std::to_string(i);
        toc += id + nul;
        chapters += id3Frame("CHAP", id + nul + be(i * 10) + be(i * 10 + 10) + be(0xffffffff) + be(0xffffffff)
                                         + id3Frame("TIT2", id3TextContent("Chapter " + std::to_string(i))));
    }
    const std::string path = dir.file("podcast.mp3");
    vorn::test::writeMp3WithTag(path, vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Episode"))
                                                           + id3Frame("TCON", id3TextContent("Talk"))
                                                           + id3Frame("CTOC", toc) + chapters));
    addRow(path);
    const auto before = me::id3RawFrames(path);
    auto& e = make();
    show(0);
    EXPECT_EQ(e.fieldText(MetaField::Title), "Episode");
    e.setFieldText(MetaField::Genre, "News");
    modal->alerts.clear();
    save();
    EXPECT_TRUE(modal->alerts.empty());
    auto after = me::id3RawFrames(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1].first, "TCON");
    after[1] = before[1];
    EXPECT_EQ(after, before);
    EXPECT_EQ(me::probe(path).tags["genre"], "News");
}

// The fields an ID3v2.2 tag holds under ids readers do not take (composer, disc, comment) can be
// edited: the save writes the tag as 2.3, where they read back.
TEST_F(MetaEditorWindow, AnId3v22FieldReadersDoNotTakeIsSavedAsVersion3)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    const auto v2 = [](const std::string& id, const std::string& content) { return id3Frame(id, content, 2); };
    const std::string path = dir.file("v22.mp3");
    vorn::test::writeMp3WithTag(path, vorn::test::id3v2Tag(v2("TT2", id3TextContent("Song"))
                                                           + v2("TCM", id3TextContent("Writer"))
                                                           + v2("TPA", id3TextContent("1/2")),
                                                           2));
    addRow(path);
    auto& e = make();
    const std::vector<std::pair<MetaField, std::string>> edits = {
        {MetaField::Composer, "New Writer"}, {MetaField::Disc, "2/2"}, {MetaField::Comment, "Note"}};
    for (const auto& [field, value] : edits) {
        SCOPED_TRACE(value);
        show(0);
        e.setFieldText(field, QString::fromStdString(value));
        modal->alerts.clear();
        save();
        EXPECT_TRUE(modal->alerts.empty());
        show(0);
        EXPECT_EQ(e.fieldText(field).toStdString(), value);
    }
    EXPECT_EQ(readFile(path)[3], '\x03');
    EXPECT_EQ(e.fieldText(MetaField::Title).toStdString(), "Song");
}
