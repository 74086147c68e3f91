/*
 * Builds the player window's widget tree in code, with fixed pixel geometry, and returns it as one
 * HVPlayerWindowUi whose fields point at the controls other code wires up. The centre widget holds
 * the 425 x 245 play bar at the top and the playlist panel from y 245 down. Every widget is
 * parented into that tree, so the QMainWindow owned by the struct's unique_ptr deletes them all.
 * Three small helpers build the repeated kinds of control: flat icon buttons, labels with a chosen
 * font, and 0 to 100 meter bars. menuBarHeight and fitTab are separate sizing helpers that read or
 * set geometry on an existing UI.
 */
#include "app/HVPlayerWindowUi.h"

#include "app/HVDropTargets.h"
#include "app/HVElidedLabel.h"
#include "app/HVPlaylistTableView.h"
#include "app/HVSearchField.h"
#include "app/HVSliderKnob.h"
#include "app/HVTextButton.h"
#include "app/HVTextFieldCell.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QPushButton>
#include <QSlider>

namespace {

// Flat button that never takes keyboard focus; the icon is inset 2 pixels on each side, so a 32 x
// 32 button shows a 28 x 28 icon.
QPushButton* iconButton(QWidget* parent, int x, int y, int w, int h)
{
    auto* b = new QPushButton(parent);
    b->setGeometry(x, y, w, h);
    b->setFlat(true);
    b->setIconSize(QSize(w - 4, h - 4));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The plain text format makes Qt show tag text literally, never as rich text, even when it holds
// markup; the point size and bold flag override those of the widget's default font.
QLabel* label(QWidget* parent, int x, int y, int w, int h, int pointSize, bool bold = false)
{
    auto* l = new HVElidedLabel(parent);
    l->setGeometry(x, y, w, h);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QProgressBar* meterBar(QWidget* parent, int x, int y, int w, int h)
{
    auto* p = new QProgressBar(parent);
    p->setGeometry(x, y, w, h);
    p->setRange(0, 100);
    p->setTextVisible(false);
    return p;
}

} // namespace

// Zero when the window has no menu widget or when that widget is not a QMenuBar; otherwise the
// bar's preferred height, not its current one.
int menuBarHeight(const HVPlayerWindowUi& ui)
{
    QMenuBar* bar = ui.window->menuWidget() ? qobject_cast<QMenuBar*>(ui.window->menuWidget()) : nullptr;
    return bar ? bar->sizeHint().height() : 0;
}

// The width is the text's advance plus 16 pixels of padding: text 60 pixels wide gives a 76 x 22
// tab at (x, 2). The top and height are fixed.
void fitTab(HVTextButton* tab, int x)
{
    const int width = tab->fontMetrics().horizontalAdvance(tab->text()) + 16;
    tab->setGeometry(x, 2, width, 22);
}

std::unique_ptr<HVPlayerWindowUi> buildPlayerWindowUi()
{
    auto ui = std::make_unique<HVPlayerWindowUi>();
    ui->window = std::make_unique<QMainWindow>();
    ui->window->setWindowTitle(QStringLiteral("Vorn Player"));
    auto* centre = new QWidget;
    ui->window->setCentralWidget(centre);

    // Play bar: 425 x 245.
    auto* bar = new QWidget(centre);
    bar->setGeometry(0, 0, 425, 245);
    ui->playBar = bar;
    ui->mArtWork = new HVPlayerView(bar);
    ui->mArtWork->setGeometry(12, 12, 110, 110);
    ui->mArtWork->setScaledContents(true);
    ui->mArtWork->setFrameShape(QFrame::StyledPanel);
    ui->mTitleLabel = label(bar, 132, 12, 281, 22, 12, true);
    ui->mArtistLabel = label(bar, 132, 36, 281, 18, 10);
    ui->mFileNameLabel = label(bar, 132, 56, 281, 16, 8);
    ui->labelType = label(bar, 132, 74, 281, 16, 8);
    ui->labelOSFTitle = label(bar, 132, 94, 34, 14, 7, true);
    ui->labelBit = label(bar, 170, 94, 50, 14, 7);
    ui->labelSampleRate = label(bar, 222, 94, 80, 14, 7);
    ui->labelEQMode = label(bar, 132, 108, 170, 14, 7);
    ui->presetButton = new QComboBox(bar);
    ui->presetButton->setGeometry(304, 100, 110, 22);
    // Inside the picture, so that drops the button does not take reach the picture.
    ui->albumArtButton = iconButton(ui->mArtWork, 0, 0, 110, 110);
    // Fully transparent, so the artwork behind it stays visible across its whole 110 x 110 area.
    ui->albumArtButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));

    ui->mSeekSlider = new HVTimeSlider(bar);
    ui->mSeekSlider->setGeometry(12, 130, 290, 18);
    ui->mSeekLabel = label(bar, 306, 130, 107, 18, 9);
    ui->mSeekLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const int ty = 156;
    ui->mPauseButton = iconButton(bar, 12, ty, 32, 32);   // seek back
    ui->mPrevButton = iconButton(bar, 48, ty, 32, 32);
    // The play button is 8 pixels larger and raised by 4, so its centre (152 + 20 = 172) lines up
    // with that of the 32-pixel buttons (156 + 16 = 172).
    ui->mPlayButton = iconButton(bar, 84, ty - 4, 40, 40);
    ui->mStopButton = iconButton(bar, 128, ty, 32, 32);
    ui->mStopButton->setText(QStringLiteral("\u25A0"));
    ui->mNextButton = iconButton(bar, 164, ty, 32, 32);
    ui->mOpenButton = iconButton(bar, 200, ty, 32, 32);   // seek forward
    ui->boxATime = new QFrame(bar);
    // The A and B boxes sit at ty + 4 with height 24, so they centre on the same line: 160 + 12 =
    // 172.
    ui->boxATime->setGeometry(244, ty + 4, 40, 24);
    ui->buttonATime = new QPushButton(ui->boxATime);
    ui->buttonATime->setGeometry(0, 0, 40, 24);
    ui->buttonATime->setFlat(true);
    ui->boxBTime = new QFrame(bar);
    ui->boxBTime->setGeometry(288, ty + 4, 40, 24);
    ui->buttonBTime = new QPushButton(ui->boxBTime);
    ui->buttonBTime->setGeometry(0, 0, 40, 24);
    ui->buttonBTime->setFlat(true);
    ui->buttonEQ = iconButton(bar, 340, ty, 32, 32);
    ui->buttonSettings = iconButton(bar, 378, ty, 32, 32);

    const int vy = 200;
    ui->soundMute = iconButton(bar, 12, vy, 24, 24);
    ui->buttonVolDown = iconButton(bar, 38, vy, 24, 24);
    ui->volumeSlider = new HVSliderKnob(bar);
    ui->volumeSlider->setGeometry(64, vy + 3, 100, 18);
    // The slider spans 1000 units; with the step of 5 below, going from silent to full takes 200
    // steps.
    ui->volumeSlider->setRange(0, 1000);
    // A wheel notch or a key moves the volume by one step of the step buttons (0.005): the wheel
    // is bounded by the page step.
    ui->volumeSlider->setSingleStep(5);
    ui->volumeSlider->setPageStep(5);
    ui->buttonVolUp = iconButton(bar, 166, vy, 24, 24);
    ui->labelVolume = label(bar, 192, vy + 4, 30, 16, 8);
    ui->levelButton = iconButton(bar, 226, vy, 24, 24);
    ui->levelMeterBox = new QFrame(bar);
    // The box starts 6 pixels above the volume row. At 38 high, it holds the right meter at y 3
    // and the left one at y 21, each 12 high.
    ui->levelMeterBox->setGeometry(252, vy - 6, 161, 38);
    ui->levelMeterR = meterBar(ui->levelMeterBox, 18, 3, 125, 12);
    // Each peak bar lies exactly over its level bar. Being created later, it is drawn above it,
    // and the transparent style below lets the level bar show through.
    ui->levelMeterPeakR = meterBar(ui->levelMeterBox, 18, 3, 125, 12);
    ui->levelMeterL = meterBar(ui->levelMeterBox, 18, 21, 125, 12);
    ui->levelMeterPeakL = meterBar(ui->levelMeterBox, 18, 21, 125, 12);
    for (auto* p : {ui->levelMeterPeakR, ui->levelMeterPeakL})
        p->setStyleSheet(QStringLiteral("QProgressBar { background: transparent; border: none; }"));
    auto* r = label(ui->levelMeterBox, 4, 3, 12, 12, 7);
    r->setText(QStringLiteral("R"));
    auto* l = label(ui->levelMeterBox, 4, 21, 12, 12, 7);
    l->setText(QStringLiteral("L"));
    // Small button near the bar's lower edge: 228 + 16 ends at 244, inside the 245-pixel bar.
    ui->buttonPlaylistShow = iconButton(bar, 200, 228, 24, 16);

    // Playlist panel.
    auto* panel = new QWidget(centre);
    panel->setGeometry(0, 245, 425, 400);
    ui->playlistPanel = panel;
    // The two list tabs, the search field and the genre box get no geometry here.
    ui->buttonPlaylistTable = new HVTextButton(panel);
    ui->buttoniTuneTable = new HVTextButton(panel);
    for (HVTextButton* tab : {ui->buttonPlaylistTable, ui->buttoniTuneTable})
        tab->setAlignment(Qt::AlignCenter);
    ui->playlistFrame = new HVPlaylistView(panel);
    // Zero margins let the table fill the whole frame.
    auto* frameLayout = new QVBoxLayout(ui->playlistFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    ui->mPlaylist = new HVPlaylistTableView(ui->playlistFrame);
    // The delegate is parented to the table, so Qt deletes it together with the table.
    ui->mPlaylist->setItemDelegate(new HVTextFieldCell(ui->mPlaylist));
    frameLayout->addWidget(ui->mPlaylist);
    ui->searchPlaylist = new HVSearchField(panel);
    ui->genrePlaylist = new QComboBox(panel);
    // The mode buttons at the left and the list-editing buttons at the right share the panel's top
    // row, spaced 28 pixels apart.
    ui->buttonShuffleMode = iconButton(panel, 12, 0, 24, 24);
    ui->buttonRepeatMode = iconButton(panel, 40, 0, 24, 24);
    ui->buttonImport = iconButton(panel, 300, 0, 24, 24);
    ui->buttonExport = iconButton(panel, 328, 0, 24, 24);
    ui->buttonRemove = iconButton(panel, 356, 0, 24, 24);
    ui->buttonRemoveAll = iconButton(panel, 384, 0, 24, 24);
    // Nothing is connected or shown yet; the caller receives the whole tree through the struct.
    return ui;
}
