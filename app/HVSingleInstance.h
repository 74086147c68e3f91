#pragma once

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running player per user. The first instance listens on a local socket in a private
// folder of the runtime directory ($XDG_RUNTIME_DIR, mode 0700); a second launch hands its
// files over (none: the running player comes forward) and ends. Only absolute paths travel,
// one per line, and only between processes of the same user: the listener checks each peer,
// the second launch checks the listener and the folders the socket lies in.
class HVSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's path: "<runtime dir>/vorn-player/instance". Empty when there is no runtime
    // folder, or it is not a folder of this user that only this user may enter (checked without
    // following a link): then no instance is shared.
    static QString socketPath();
    // Sends the paths to a running instance; true when one of this user took them. A socket
    // whose folder is not private to this user, or whose listener is another user, takes none.
    static bool handOver(const QStringList& paths, const QString& path = socketPath());

    // openFiles receives each request's paths; an empty list asks the player to come forward.
    explicit HVSingleInstance(std::function<void(const QStringList&)> openFiles, QObject* parent = nullptr);
    ~HVSingleInstance() override;
    // Starts listening (removing a stale socket left by a crashed instance).
    bool listen(const QString& path = socketPath());

    // The paths of a request: absolute paths only, at most kMaxPaths.
    static QStringList parseRequest(const QByteArray& data);
    static constexpr int kMaxPaths = 10000;
    static constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
    // A request not complete this long after its connection came is dropped unread; of more
    // connections than kMaxHeldConnections at once the oldest is dropped.
    static constexpr int kRequestTimeoutMs = 10000;
    static constexpr int kMaxHeldConnections = 32;
    void setRequestTimeout(int milliseconds) { requestTimeoutMs_ = milliseconds; }
    // Connections being read now.
    int heldConnections() const { return static_cast<int>(held_.size()); }

private:
    void accept();
    void read(QLocalSocket* socket);
    // Closes the connection without reading its request.
    void drop(QLocalSocket* socket);
    void release(QLocalSocket* socket);

    std::function<void(const QStringList&)> openFiles_;
    std::unique_ptr<QLocalServer> server_;
    std::deque<QLocalSocket*> held_;
    int requestTimeoutMs_ = kRequestTimeoutMs;
};
