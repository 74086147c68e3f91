#pragma once

#include "core/HVGlobalData.h"
#include "platform/foundation/NotificationCenter.h"
#include "tagging/editor/HVMetaProgressOverlay.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HVComboBox;
class HVImageView;
class HVTextField;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
struct MetaReadResult;

// The tag editor "Vorn Meta Editor": shows and edits thirteen tags and the album art of the
// playlist entry HVGlobalData::metaIndex, or of the rows of metaIndexSet together
// (multi-edit). Reading a multi-selection and every save run on a background thread behind a
// progress overlay; the window's state is changed on the main thread only (the thread hands
// its work over through platform::MainQueue and never waits for anything but that).
class HVMetaEditorWindowController : public QObject {
    Q_OBJECT
public:
    explicit HVMetaEditorWindowController(HVGlobalData& globalData = HVGlobalData::theGlobalData(),
                                          platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVMetaEditorWindowController() override;

    QWidget* window() const { return window_; }
    void showWindow();
    void close();

    // Reading and showing.
    void initControls();
    void displayMetaInfo();
    void setMetaInfo();
    void setMetaInfoMulti();
    void updateArtImage(const QImage& image);
    void clearControls();
    void setMetaInfoHistory();
    bool checkMetaInfo();
    void setMetaDict();
    void nextMetaShow();
    void prevMetaShow();
    // Reads one file into the working values; the result of readMetaTags.
    int getMetaInfo(const std::string& path, bool isUpdateUI);

    // Saving (the Save button).
    void saveMetaInfo();

    // Window, art and overlay.
    void windowDidBecomeMain();
    void closeMetaEditorWindow();
    void windowWillClose();
    void addAlbumArt();
    void removeAlbumArt();
    void showProgressView();
    void hideProgressView();
    void updateProgressBar();
    void clickCancelButton();
    void showInFinderAction();
    void searchArtistYoutubeActionMain();
    void searchArtistGoogleActionMain();
    void searchArtistAmazonActionMain();
    void searchTitleYoutubeActionMain();
    void searchTitleGoogleActionMain();
    void searchTitleAmazonActionMain();
    static QString removeSpecialCharWithNSString(const QString& text);
    // The search address for a site's host and path, searching the artist or artist "+" title.
    static QString searchUrl(const QString& host, const QString& path, const std::string& artist,
                             const std::optional<std::string>& title);

    // A background read or save is under way.
    bool isMetaEditing() const { return editing_->load(); }
    // The background thread has not finished its work yet (tests wait on it).
    bool isBusy() const { return busy_->load(); }

    // State for callers and tests.
    const MetaValues& workingValues() const { return values_; }
    const std::string& metaFilePath() const { return metaFilePath_; }
    const std::string& codecFormat() const { return codecFormat_; }
    bool isError() const { return isError_; }
    bool isMultiEdit() const { return isMultiEdit_; }
    const nlohmann::json& metaDic() const { return metaDic_; }
    QImage metaAlbumArt() const { return metaAlbumArt_; }
    const QString& multiSelectClearAll() const { return multiSelectClearAll_; }
    QStringList listComment() const { return lists_[0]; }

    // The window's controls.
    QWidget* fieldControl(MetaField field) const { return controls_[index(field)]; }
    QString fieldText(MetaField field) const;
    void setFieldText(MetaField field, const QString& text);
    QLabel* fieldCaption(MetaField field) const { return captions_[index(field)]; }
    HVImageView* albumArt() const { return albumaArt_; }
    QLineEdit* filePathField() const { return txtFilePath_; }
    QLabel* playIndexLabel() const { return lblPlayIndex_; }
    QLabel* clearAllLabel() const { return lblClearAll_; }
    QPushButton* saveButton() const { return btnSave_; }
    QPushButton* closeButton() const { return btnClose_; }
    QPushButton* nextButton() const { return btnNext_; }
    QPushButton* prevButton() const { return btnPrev_; }
    QPushButton* removeButton() const { return btnRemove_; }
    QPushButton* addArtButton() const { return btnAddArt_; }
    HVMetaProgressOverlay* progressView() const { return progressView_; }

    // The hosts of the three search sites.
    struct SearchHosts {
        QString video = QStringLiteral("www.youtube.com");
        QString web = QStringLiteral("www.google.com");
        QString store = QStringLiteral("www.amazon.com");
    };
    void setSearchHosts(SearchHosts hosts) { searchHosts_ = std::move(hosts); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MultiReadOutcome;
    struct SaveJob;
    // What the background thread may use: the controller only through main-thread tasks.
    struct Worker {
        std::weak_ptr<HVMetaEditorWindowController*> self;
        std::shared_ptr<std::atomic<bool>> editing;
        HVGlobalData* g;
        platform::NotificationCenter* center;
        void onMain(const std::function<void(HVMetaEditorWindowController&)>& task) const;
        bool cancelled() const { return !editing->load(); }
    };
    Worker worker() const;

    void buildWindow();
    // displayMetaInfo's work, also while the background thread shows the saved file.
    void showEntry();
    std::vector<QWidget*> overlaidControls() const;
    void applyRead(const MetaReadResult& read, bool isUpdateUI);
    bool startBackground(std::function<void()> work);
    static void doSetMetaInfoMulti(const Worker& w, const std::vector<nlohmann::json>& entries);
    void updateMetaInfoMulti(const MultiReadOutcome& outcome);
    static void doEditingMetaInfo(const Worker& w, const SaveJob& job);
    void updatePlaylistNew(int row, const std::string& path, const MetaValues& values);
    void updatePlaylistNoti();
    void clearMetaImage(const QImage& multiSelectImage);
    void setProgress(double maxProgress, double curProgress, QString title, std::string path);
    void openSearch(const QString& host, const char* path, bool withTitle);
    HVRowsRef playList() const;

    HVGlobalData& g_;
    platform::NotificationCenter& center_;
    QWidget* window_ = nullptr;

    // Progress overlay.
    QPointer<HVMetaProgressOverlay> progressView_;
    double maxProgress_ = 1;
    double curProgress_ = 0;
    QString titleProgress_;

    HVImageView* albumaArt_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnPrev_ = nullptr;
    QLineEdit* txtFilePath_ = nullptr;
    QLabel* lblPlayIndex_ = nullptr;
    QLabel* lblAlbumArt_ = nullptr;
    QPushButton* btnRemove_ = nullptr;
    QPushButton* btnAddArt_ = nullptr;
    QLabel* lblClearAll_ = nullptr;
    std::array<QWidget*, kMetaFieldCount> controls_{};
    std::array<QLabel*, kMetaFieldCount> captions_{};

    MetaValues values_;
    QImage metaAlbumArt_;
    std::vector<nlohmann::json> metaSeleted_;
    nlohmann::json metaDic_ = nlohmann::json::object();
    std::string metaFilePath_;
    std::string dataArtWork_;
    std::string codecFormat_;
    bool isError_ = false;
    bool isMultiEdit_ = false;
    QString multiSelectClearAll_;
    // Distinct values of Comments, Copyright, Album Artist and Publisher in a multi-selection.
    std::array<QStringList, 4> lists_;
    SearchHosts searchHosts_;

    // Lives as long as the controller; queued main-thread work finds it gone afterwards.
    std::shared_ptr<HVMetaEditorWindowController*> self_;
    // Shared with the background thread: the cancel flag and "still working".
    std::shared_ptr<std::atomic<bool>> editing_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
};
