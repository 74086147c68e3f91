#include "app/HVSingleInstance.h"

#include "platform/foundation/Log.h"
#include "platform/ui/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 3000;

// The private folder for the socket: made with mode 0700 and refused when it belongs to
// someone else or others may enter it.
bool preparePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

bool peerIsSameUser(const QLocalSocket& socket)
{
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
    return QDir(runtime).filePath(QStringLiteral("vorn-player/instance"));
}

bool HVSingleInstance::handOver(const QStringList& paths, const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    QByteArray request;
    for (const QString& file : paths) {
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(file));
        request += QByteArray::fromStdString(platform::ui::pathFromQString(absolute)) + '\n';
    }
    // An empty request (a launch without files) asks the running player to come forward.
    if (!request.isEmpty()) {
        socket.write(request);
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

HVSingleInstance::HVSingleInstance(std::function<void(const QStringList&)> openFiles, QObject* parent)
    : QObject(parent), openFiles_(std::move(openFiles))
{
}

HVSingleInstance::~HVSingleInstance() = default;

bool HVSingleInstance::listen(const QString& path)
{
    if (!preparePrivateFolder(QFileInfo(path).absolutePath())) {
        platform::log("Cannot use the instance socket folder: " + QFileInfo(path).absolutePath().toStdString());
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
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
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            platform::log("Refused an instance request from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [socket] {
            if (socket->bytesAvailable() > kMaxRequestBytes)
                socket->abort();
        });
    }
}

void HVSingleInstance::read(QLocalSocket* socket)
{
    const QByteArray data = socket->readAll();
    socket->deleteLater();
    if (data.size() > kMaxRequestBytes)
        return;
    if (openFiles_)
        openFiles_(parseRequest(data));
}

QStringList HVSingleInstance::parseRequest(const QByteArray& data)
{
    QStringList paths;
    for (const QByteArray& line : data.split('\n')) {
        if (paths.size() >= kMaxPaths)
            break;
        const QString path =
            platform::ui::pathToQString(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        if (path.startsWith('/') && !path.contains(QChar(0)))
            paths << QDir::cleanPath(path);
    }
    return paths;
}
