#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QObject;
class QAction;

namespace platform::ui {

// Images are SVG files in the resource folder ":/vorn/images", one per name ("StatusPlay",
// "EqknobDark", ...). A dark variant is an image of its own whose name the caller picks.

// Registers the image resources of this library; safe to call more than once.
void initImageResources();

bool hasImage(const QString& name);
QString imagePath(const QString& name);
QIcon namedIcon(const QString& name);
// The image drawn at the given size; a null pixmap for an unknown name.
QPixmap namedPixmap(const QString& name, QSize size);

// Shows the image on the widget and remembers its name there, so tests can check names.
void setImage(QAbstractButton* button, const QString& name);
void setImage(QLabel* label, const QString& name);
void setImage(QAction* action, const QString& name);
// The name given by the last setImage on the object; empty when none.
QString imageName(const QObject* object);
void rememberImageName(QObject* object, const QString& name);

} // namespace platform::ui
