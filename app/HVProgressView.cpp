/*
 * Fills the progress overlay for its two kinds and lays them out whenever placeElements is called.
 * The base overlay supplies the bar and the Cancel button. This class adds a text label and, for
 * an SACD image mount only, a 50×50 picture. The layout changes depending on whether that picture
 * exists.
 */
#include "app/HVProgressView.h"

#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using platform::ui::localized;

HVProgressView::HVProgressView(QWidget* content, Kind kind, const QString& isoFileName, bool dark,
                               std::function<void()> onCancel)
    : ProgressOverlay(content, QStringLiteral("progressView"), dark, std::move(onCancel)), kind_(kind)
{
    // Only a mount creates picture_; for a library import it stays null, and placeElements checks
    // it to choose between the two layouts.
    if (kind == Kind::IsoMount) {
        picture_ = new QLabel(this);
        picture_->resize(50, 50);
        platform::ui::setImage(picture_, dark ? QStringLiteral("IsosacdDark") : QStringLiteral("Isosacd"));
        // The image's file name goes on the first line, above the wait message, in a smaller font
        // (11 against 16) so the extra line fits.
        text_ = textLabel(this, 11,
                          QStringLiteral("%1\n%2").arg(isoFileName, localized("Mounting SACD ISO RAW Image.\n"
                                                                              "Please wait a moment..")));
    } else {
        text_ = textLabel(this, 16, localized("Importing iTunes Playlist.\nPlease wait a moment..."));
    }
    // Called after both labels exist; placeElements reads text_ without checking it for null.
    showOverContent();
}

void HVProgressView::placeElements(int w, int h)
{
    // Everything is placed relative to half the height. For h = 300 and w = 400, the bar is at 150
    // and 360 wide, the text is at 190 (180 beside a picture), and Cancel is at 90 and 160 wide,
    // starting 120 in.
    progressBar()->setGeometry(fromBottomLeft(h, 20, h / 2, w - 40, 20));
    if (picture_) {
        picture_->setGeometry(fromBottomLeft(h, 40, h / 2 + 40, 50, 50));
        text_->setGeometry(fromBottomLeft(h, 110, h / 2 + 30, w - 170, 60));
    } else {
        text_->setGeometry(fromBottomLeft(h, 20, h / 2 + 40, w - 40, 50));
    }
    cancelButton()->setGeometry(fromBottomLeft(h, 120, h / 2 - 60, w - 240, 50));
}

void HVProgressView::setControlsEnabled(const std::vector<QWidget*>& controls, bool enabled)
{
    // Null entries in the list are skipped, so callers can pass controls that may not exist.
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(enabled);
}
