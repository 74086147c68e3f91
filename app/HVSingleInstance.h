#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running player per user. The first instance listens on a local socket in a private
// folder of the runtime directory ($XDG_RUNTIME_DIR, mode 0700); a second launch hands its
// files over (none: the running player comes forward) and ends. Only absolute paths travel,
// one per line, and only from a peer of the same user.
class HVSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's path: "<runtime dir>/vorn-player/instance".
    static QString socketPath();
    // Sends the paths to a running instance; true when one took them.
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

private:
    void accept();
    void read(QLocalSocket* socket);

    std::function<void(const QStringList&)> openFiles_;
    std::unique_ptr<QLocalServer> server_;
};
