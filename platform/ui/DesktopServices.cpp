/*
 * Routes opening URLs, revealing files, trashing files and starting programs through one
 * replaceable DesktopBackend, by default a system implementation built on Qt and the session
 * D-Bus. The public functions check their input before any backend call. Each takes the current
 * backend as a shared_ptr under a mutex, so a backend replaced by setDesktopBackend stays alive
 * for calls already holding it.
 */
#include "platform/ui/DesktopServices.h"

#include "platform/foundation/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace platform::ui {

namespace {

class SystemDesktopBackend : public DesktopBackend {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool showItemInFileManager(const QUrl& file) override
    {
        // Uses the freedesktop FileManager1 ShowItems call with one URI and an empty startup id;
        // it blocks for up to 3000 ms, and an error reply or a timeout gives false.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{file.toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    bool moveToTrash(const QString& path) override { return QFile::moveToTrash(path); }

    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

std::mutex backendMutex;
// A function-local static created on first use; every access goes through backendMutex.
std::shared_ptr<DesktopBackend>& backendSlot()
{
    static std::shared_ptr<DesktopBackend> backend = std::make_shared<SystemDesktopBackend>();
    return backend;
}

std::shared_ptr<DesktopBackend> backend()
{
    std::lock_guard lock(backendMutex);
    return backendSlot();
}

} // namespace

std::shared_ptr<DesktopBackend> setDesktopBackend(std::shared_ptr<DesktopBackend> replacement)
{
    std::lock_guard lock(backendMutex);
    auto previous = backendSlot();
    // nullptr installs a fresh system backend rather than an empty slot, so backend() never
    // returns null.
    backendSlot() = replacement ? std::move(replacement) : std::make_shared<SystemDesktopBackend>();
    return previous;
}

bool openWebUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Strict parsing plus a required host refuses forms such as "http:foo", file addresses and
    // other schemes, and each refusal is logged.
    if (!url.isValid() || url.host().isEmpty() || (scheme != "https" && scheme != "http")) {
        platform::log("Refused to open URL: " + text.toStdString());
        return false;
    }
    return backend()->openUrl(url);
}

bool revealFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString absolute = info.absoluteFilePath();
    // One backend fetch serves both attempts, so a replacement between them cannot mix backends.
    auto system = backend();
    if (system->showItemInFileManager(QUrl::fromLocalFile(absolute)))
        return true;
    // Only a folder is handed to the URL opener: a file might be a program it would start.
    const QString folder = info.isDir() ? absolute : info.absolutePath();
    return system->openUrl(QUrl::fromLocalFile(folder));
}

bool moveToTrash(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    return backend()->moveToTrash(path);
}

bool launchProgram(const QString& program, const QStringList& arguments)
{
    QString resolved = program;
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        if (!info.exists() || !info.isExecutable() || info.isDir())
            return false;
    } else {
        // A relative path with a slash is refused rather than resolved against the working
        // directory; only bare names go to the PATH search.
        if (program.contains('/'))
            return false;
        resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return false;
    }
    return backend()->startProgram(resolved, arguments);
}

} // namespace platform::ui
