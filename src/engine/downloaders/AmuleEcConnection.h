#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "engine/downloaders/AmuleEcPacket.h"

class QTcpSocket;
class QTimer;

namespace quimb::downloaders {

// A client of aMule's External Connections, for a user's own amuled: logs in with the EC
// password (salted MD5 handshake) and adds ed2k links or reads the download queue. Lives on
// the network thread; its calls may come from any thread and run there. Each call is one
// operation on a connection of its own, run after the ones before it; each ends in exactly one
// signal, its result or failed(), never inside the call. A connection that amuled drops (it
// closes about one in a hundred during the login or at the first request) is made once more;
// a refused login, a refused connection, garbage or a time-out is not retried. No message
// names the password.
class AmuleEcConnection : public QObject {
    Q_OBJECT
public:
    // timeoutMs bounds each connection attempt, from the connect to the last answer.
    AmuleEcConnection(QString host, quint16 port, QString password, int timeoutMs,
                      QObject* parent = nullptr);
    ~AmuleEcConnection() override;

    // Logs in and asks for the status: versionRead with aMule's version (empty when it names
    // none).
    void readVersion();
    // Adds each link: linksAdded with one reason per link, in order, empty when aMule took it.
    void addLinks(QStringList ed2kLinks);
    // downloadsListed with the 16-byte MD4 hash of each file in aMule's download queue.
    void listDownloads();

signals:
    void versionRead(QString version);
    void linksAdded(QList<QString> reasons);
    void downloadsListed(QList<QByteArray> md4Hashes);
    void failed(QString reason);

private:
    enum class Job { Version, AddLinks, List };
    struct Operation {
        Job job = Job::Version;
        QStringList links;
    };
    enum class State { Idle, Connecting, AwaitingSalt, AwaitingLogin, Working };

    void enqueue(Operation operation);
    void startNext();
    void connectOnce();
    void onConnected();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onClosed();
    void onDeadline();
    // Takes the frames received so far.
    void takeFrames();
    void handle(const ec::Packet& packet);
    void handleLogin(const ec::Packet& packet);
    void handleAnswer(const ec::Packet& packet);
    // Sends the operation's next request, or ends it when nothing is left to ask.
    void sendRequest();
    void send(const ec::Packet& packet);
    void dropped();
    void succeed();
    void fail(const QString& reason);
    void closeSocket();
    QString hostText() const;

    QString m_host;
    quint16 m_port;
    QByteArray m_passwordMd5Hex;  // what amuled keeps too; the text itself is not held
    int m_timeoutMs;
    QQueue<Operation> m_queue;
    Operation m_current;
    bool m_busy = false;
    State m_state = State::Idle;
    int m_attempt = 0;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_deadline;
    ec::FrameReader m_reader;
    QString m_version;
    QList<QString> m_reasons;  // one per link answered so far
    QList<QByteArray> m_hashes;
};

}  // namespace quimb::downloaders
