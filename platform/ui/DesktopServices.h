#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace platform::ui {

// What the desktop services hand to the system; tests replace it to see the calls.
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Asks the file manager to show the item selected; false when no file manager answers.
    virtual bool showItemInFileManager(const QUrl& file) = 0;
    virtual bool moveToTrash(const QString& path) = 0;
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

// nullptr restores the system backend. Returns the previous one.
std::shared_ptr<DesktopBackend> setDesktopBackend(std::shared_ptr<DesktopBackend> backend);

// Opens a web page in the default browser. Only https and http addresses are opened.
bool openWebUrl(const QString& url);
// Shows the file selected in the file manager, or else opens its folder.
bool revealFile(const QString& path);
bool moveToTrash(const QString& path);
// Starts another program with an argument vector, never through a shell. A program path
// must be absolute and exist; a bare name is looked up in PATH.
bool launchProgram(const QString& program, const QStringList& arguments = {});

} // namespace platform::ui
