/*
 * Looks up SVG images bundled as Qt resources by name and turns them into icons or pixmaps at a
 * requested size. Each lookup first registers the resources once, then checks that the file
 * exists, so an unknown or empty name gives a null icon or pixmap rather than a broken one. The
 * setImage overloads show an image on a button, label or action and store its name as a dynamic
 * property, which imageName reads back.
 */
#include "platform/ui/NamedImage.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration lives in this file-scope
// function.
static void registerVornImages()
{
    Q_INIT_RESOURCE(images);
}

namespace platform::ui {

namespace {
constexpr const char* kImageNameProperty = "vornImageName";
}

void initImageResources()
{
    // A function-local static initialises exactly once, even with concurrent callers, so the
    // resources are registered only on the first call.
    static const bool once = (registerVornImages(), true);
    (void)once;
}

QString imagePath(const QString& name)
{
    return QStringLiteral(":/vorn/images/%1.svg").arg(name);
}

bool hasImage(const QString& name)
{
    // Registering here lets every lookup work before anyone has called initImageResources.
    initImageResources();
    return !name.isEmpty() && QFile::exists(imagePath(name));
}

QIcon namedIcon(const QString& name)
{
    if (!hasImage(name))
        return {};
    return QIcon(imagePath(name));
}

QPixmap namedPixmap(const QString& name, QSize size)
{
    if (!hasImage(name) || size.isEmpty())
        return {};
    // The renderer scales the whole SVG to fill the pixmap, so the requested size sets the drawn
    // size.
    QSvgRenderer renderer(imagePath(name));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

void rememberImageName(QObject* object, const QString& name)
{
    object->setProperty(kImageNameProperty, name);
}

QString imageName(const QObject* object)
{
    return object ? object->property(kImageNameProperty).toString() : QString();
}

void setImage(QAbstractButton* button, const QString& name)
{
    rememberImageName(button, name);
    button->setIcon(namedIcon(name));
}

void setImage(QLabel* label, const QString& name)
{
    rememberImageName(label, name);
    QSize size = label->size();
    // A label not yet laid out has an empty size, so this falls back to its size hint, then to 32
    // by 32.
    if (size.isEmpty())
        size = label->sizeHint().isEmpty() ? QSize(32, 32) : label->sizeHint();
    // The pixmap is drawn in device pixels: a 32 by 32 label at ratio 2 gets a 64 by 64 pixmap.
    label->setPixmap(namedPixmap(name, size * label->devicePixelRatioF()));
}

void setImage(QAction* action, const QString& name)
{
    rememberImageName(action, name);
    action->setIcon(namedIcon(name));
}

} // namespace platform::ui
