#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace devnet {

// A real download client (Debian's aria2c, qbittorrent-nox, transmission-daemon, amuled) run
// on loopback for tests, benchmarks and the demo: a configuration of its own written to a
// temporary directory (DHT, peer exchange and local discovery off), started on a free port,
// stopped when this object goes.
class DownloadClient {
public:
    enum class Kind { Aria2, QBittorrent, Transmission, Amule };

    DownloadClient(Kind kind, QString password);
    ~DownloadClient();
    DownloadClient(const DownloadClient&) = delete;
    DownloadClient& operator=(const DownloadClient&) = delete;

    // The client's program, empty when it is not installed.
    static QString program(Kind kind);
    // Starts it and waits until its port takes connections. Returns why not, empty on success.
    QString start();
    // Asks it to end without waiting, so that several clients end side by side; stop() waits.
    void requestStop();
    void stop();
    int port() const { return m_port; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // Quimb's address of this client with the given password (the right one unless given).
    QString address(const QString& password = {}) const;
    // What it wrote to stdout and stderr so far.
    QByteArray output() const;

private:
    QString writeConfiguration();

    Kind m_kind;
    QString m_password;
    QTemporaryDir m_dir;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// A small torrent file (one file, one piece) whose info dictionary carries name, so that each
// name gives another info hash.
QByteArray SmallTorrent(const QString& name);

}  // namespace devnet
