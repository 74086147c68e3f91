/*
 * Shares one running player per user through a local socket. socketPath picks a folder under the
 * runtime directory, listen prepares that folder and serves it, and handOver lets a second launch
 * send its files there. On the listening side, accept keeps each same-user connection in held_,
 * and a request is read whole only when its sender disconnects. drop, a timer or the held limit
 * discard connections that grow too large, last too long or arrive too many at once. release is
 * the one way out of held_: it removes the socket, cuts its signals to this object and schedules
 * its deletion.
 */
#include "app/HVSingleInstance.h"

#include "platform/foundation/Log.h"
#include "platform/ui/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a second launch waits for the listener to accept, and then for its request to be
// written, before giving up on the handover.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 3000;

// A folder of this user that no one else may enter, the path itself not being a link.
bool isPrivateFolder(const QString& folder)
{
    // lstat rather than stat, so a symbolic link counts as not private; mask 0077 is the group and
    // other permissions, and every one of them must be clear.
    struct stat info {};
    return ::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The private folder for the socket: made with mode 0700 and refused when it belongs to
// someone else or others may enter it.
bool preparePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted because an earlier instance may have made the folder; its type, owner and
    // mode are checked next either way.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // A folder of this user that others may enter is narrowed to 0700 rather than refused; a link
    // or a folder of another user has already failed above.
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

// The process at the other end (the one that connected, or the one that listens) is this user.
bool peerIsSameUser(const QLocalSocket& socket)
{
    // SO_PEERCRED gives the credentials of the process at the socket's other end; a failing query
    // counts as another user.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString HVSingleInstance::socketPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A relative runtime value or a folder others may enter gives an empty path, which handOver
    // and listen both answer with false.
    if (!QDir::isAbsolutePath(runtime) || !isPrivateFolder(runtime)) {
        platform::log("No private runtime folder (XDG_RUNTIME_DIR): this player shares no instance");
        return {};
    }
    return QDir(QDir::cleanPath(runtime)).filePath(QStringLiteral("vorn-player/instance"));
}

bool HVSingleInstance::handOver(const QStringList& paths, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder))
        return false; // no instance has listened yet
    if (!isPrivateFolder(folder)) {
        platform::log("Not handing over to the instance socket: its folder is not private: " + folder.toStdString());
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    if (!peerIsSameUser(socket)) {
        platform::log("Not handing over to the instance socket: another user listens on it");
        return false;
    }
    QByteArray request;
    for (const QString& file : paths) {
        // Relative paths are resolved against this launch's working folder before sending; e.g.
        // "a.flac" launched in /home/u/music travels as /home/u/music/a.flac.
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(file));
        request += QByteArray::fromStdString(platform::ui::pathFromQString(absolute)) + '\n';
    }
    // An empty request (a launch without files) asks the running player to come forward.
    if (!request.isEmpty()) {
        socket.write(request);
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return false;
    }
    // The listener reads a request only on disconnected, so disconnecting is what marks the
    // request complete.
    socket.disconnectFromServer();
    return true;
}

HVSingleInstance::HVSingleInstance(std::function<void(const QStringList&)> openFiles, QObject* parent)
    : QObject(parent), openFiles_(std::move(openFiles))
{
}

HVSingleInstance::~HVSingleInstance()
{
    // The server closes the connections it owns; none of them may reach this half-destroyed object.
    for (QLocalSocket* socket : held_)
        socket->disconnect(this);
}

bool HVSingleInstance::listen(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!preparePrivateFolder(QFileInfo(path).absolutePath())) {
        platform::log("Cannot use the instance socket folder: " + QFileInfo(path).absolutePath().toStdString());
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket file itself to this user, on top of the private folder.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Without removing a socket file left by an ended instance, listen would fail because the
    // address is taken.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        platform::log("Cannot listen on the instance socket: " + server_->errorString().toStdString());
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &HVSingleInstance::accept);
    return true;
}

void HVSingleInstance::accept()
{
    // One newConnection signal may stand for several connections, so every pending one is taken
    // here.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            platform::log("Refused an instance request from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // At the limit the oldest goes first; e.g. with 32 held, the 33rd arrival drops
        // held_.front() and is then queued at the back.
        if (held_.size() >= kMaxHeldConnections) {
            platform::log("Dropped an unfinished instance request: too many at once");
            drop(held_.front());
        }
        held_.push_back(socket);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Checked on each arrival, so a sender that keeps writing is cut off once past
            // kMaxRequestBytes instead of growing the buffer until it disconnects.
            if (socket->bytesAvailable() > kMaxRequestBytes)
                drop(socket);
        });
        // The timer's context is the socket, so it dies with a deleted socket; firing for one
        // already released, drop finds it absent from held_ and does nothing.
        QTimer::singleShot(requestTimeoutMs_, socket, [this, socket] { drop(socket); });
    }
}

void HVSingleInstance::read(QLocalSocket* socket)
{
    const QByteArray data = socket->readAll();
    release(socket);
    // An oversized request is discarded whole, so no partial path list reaches openFiles_.
    if (data.size() > kMaxRequestBytes)
        return;
    if (openFiles_)
        openFiles_(parseRequest(data));
}

void HVSingleInstance::drop(QLocalSocket* socket)
{
    // Makes a second drop of the same socket harmless, e.g. the timer firing after the size check
    // already dropped it.
    if (std::find(held_.begin(), held_.end(), socket) == held_.end())
        return;
    release(socket);
    // release comes first, so the disconnected signal abort may emit no longer reaches read.
    socket->abort();
}

void HVSingleInstance::release(QLocalSocket* socket)
{
    std::erase(held_, socket);
    socket->disconnect(this);
    socket->deleteLater();
}

QStringList HVSingleInstance::parseRequest(const QByteArray& data)
{
    QStringList paths;
    for (const QByteArray& line : data.split('\n')) {
        // Lines past kMaxPaths are ignored; the empty piece after the final newline fails the
        // absolute-path test below.
        if (paths.size() >= kMaxPaths)
            break;
        const QString path =
            platform::ui::pathToQString(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        // Only absolute paths without an embedded NUL pass; cleanPath folds "." and ".." parts,
        // e.g. /a/b/../c becomes /a/c.
        if (path.startsWith('/') && !path.contains(QChar(0)))
            paths << QDir::cleanPath(path);
    }
    return paths;
}
