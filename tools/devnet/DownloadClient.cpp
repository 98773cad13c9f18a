#include "DownloadClient.h"

#include <sys/prctl.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <csignal>

namespace devnet {

namespace {

int FreePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(text) == text.size();
}

QByteArray Bencoded(const QByteArray& text) {
    return QByteArray::number(text.size()) + ':' + text;
}

}  // namespace

QByteArray SmallTorrent(const QString& name) {
    const QByteArray content = "Quimb test content: " + name.toUtf8();
    const QByteArray pieces = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    const QByteArray info = "d6:lengthi" + QByteArray::number(content.size()) + "e4:name" +
                            Bencoded(name.toUtf8()) + "12:piece lengthi16384e6:pieces" +
                            Bencoded(pieces) + "e";
    return "d8:announce" + Bencoded("http://127.0.0.1:9/announce") + "4:info" + info + "e";
}

DownloadClient::DownloadClient(Kind kind, QString password)
    : m_kind(kind), m_password(std::move(password)) {}

DownloadClient::~DownloadClient() {
    stop();
}

QString DownloadClient::program(Kind kind) {
    const char* names[] = {"aria2c", "qbittorrent-nox", "transmission-daemon", "amuled"};
    return QStandardPaths::findExecutable(QLatin1String(names[static_cast<int>(kind)]));
}

QString DownloadClient::address(const QString& password) const {
    const QString secret =
        QString::fromUtf8(QUrl::toPercentEncoding(password.isEmpty() ? m_password : password));
    const QString port = QString::number(m_port);
    switch (m_kind) {
        case Kind::Aria2:
            return QStringLiteral("aria2+http://token:%1@127.0.0.1:%2/jsonrpc").arg(secret, port);
        case Kind::QBittorrent:
            return QStringLiteral("qbittorrent+http://admin:%1@127.0.0.1:%2").arg(secret, port);
        case Kind::Transmission:
            return QStringLiteral("transmission+http://quimb:%1@127.0.0.1:%2/transmission/rpc")
                .arg(secret, port);
        case Kind::Amule:
            return QStringLiteral("amule+ec://:%1@127.0.0.1:%2").arg(secret, port);
    }
    return {};
}

QString DownloadClient::writeConfiguration() {
    const QString dir = m_dir.path();
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray peerPort = QByteArray::number(FreePort());
    const QByteArray password = m_password.toUtf8();
    switch (m_kind) {
        case Kind::Aria2: {
            // The secret in a file rather than on the client's command line.
            const QByteArray conf = "enable-rpc=true\nrpc-listen-port=" + port +
                                    "\nrpc-secret=" + password +
                                    "\nrpc-listen-all=false\nenable-dht=false\nenable-dht6=false\n"
                                    "bt-enable-lpd=false\nenable-peer-exchange=false\n"
                                    "listen-port=" +
                                    peerPort + "\ndir=" + dir.toUtf8() + "\n";
            if (!WriteFile(dir + QStringLiteral("/aria2.conf"), conf))
                return QStringLiteral("aria2.conf");
            m_process->setProgram(program(m_kind));
            m_process->setArguments(
                {QStringLiteral("--conf-path=") + dir + QStringLiteral("/aria2.conf"),
                 QStringLiteral("--no-netrc=true")});
            return {};
        }
        case Kind::QBittorrent: {
            QByteArray salt(16, '\0');
            QRandomGenerator::global()->generate(salt.begin(), salt.end());
            const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha512,
                                                                       password, salt, 100000, 64);
            const QByteArray conf =
                "[LegalNotice]\nAccepted=true\n\n[BitTorrent]\nSession\\DHTEnabled=false\n"
                "Session\\PeXEnabled=false\nSession\\LSDEnabled=false\nSession\\Port=" +
                peerPort + "\nSession\\DefaultSavePath=" + dir.toUtf8() +
                "/downloads\n\n[Preferences]\nConnection\\ResolvePeerCountries=false\n"
                "WebUI\\Address=127.0.0.1\nWebUI\\Port=" +
                port + "\nWebUI\\Username=admin\nWebUI\\Password_PBKDF2=\"@ByteArray(" +
                salt.toBase64() + ':' + hash.toBase64() +
                ")\"\nWebUI\\LocalHostAuth=true\nWebUI\\UseUPnP=false\n";
            const QString config = dir + QStringLiteral("/qBittorrent/config");
            if (!QDir().mkpath(config) ||
                !WriteFile(config + QStringLiteral("/qBittorrent.conf"), conf))
                return QStringLiteral("qBittorrent.conf");
            m_process->setProgram(program(m_kind));
            m_process->setArguments({QStringLiteral("--profile=") + dir});
            return {};
        }
        case Kind::Transmission: {
            const QByteArray settings =
                "{\"rpc-port\": " + port +
                ", \"rpc-bind-address\": \"127.0.0.1\", \"rpc-authentication-required\": true, "
                "\"rpc-username\": \"quimb\", \"rpc-password\": \"" +
                password +
                "\", \"rpc-whitelist-enabled\": true, \"rpc-whitelist\": \"127.0.0.1\", "
                "\"rpc-host-whitelist-enabled\": false, \"dht-enabled\": false, \"lpd-enabled\": "
                "false, \"pex-enabled\": false, \"utp-enabled\": false, "
                "\"port-forwarding-enabled\": "
                "false, \"peer-port\": " +
                peerPort + ", \"download-dir\": \"" + dir.toUtf8() + "\"}\n";
            if (!WriteFile(dir + QStringLiteral("/settings.json"), settings))
                return QStringLiteral("settings.json");
            m_process->setProgram(program(m_kind));
            m_process->setArguments({QStringLiteral("-f"), QStringLiteral("-g"), dir});
            return {};
        }
        case Kind::Amule: {
            const QByteArray md5 =
                QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
            const QByteArray conf =
                "[eMule]\nPort=" + peerPort + "\nUDPPort=" + peerPort +
                "\nConnectToKad=0\nConnectToED2K=0\nAutoconnect=0\nReconnect=0\nUPnPEnabled=0\n"
                "TempDir=" +
                dir.toUtf8() + "/Temp\nIncomingDir=" + dir.toUtf8() +
                "/Incoming\n\n[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=127.0.0.1\n"
                "ECPort=" +
                port + "\nECPassword=" + md5 + "\nUPnPECEnabled=0\n\n[WebServer]\nEnabled=0\n";
            if (!WriteFile(dir + QStringLiteral("/amule.conf"), conf))
                return QStringLiteral("amule.conf");
            m_process->setProgram(program(m_kind));
            m_process->setArguments({QStringLiteral("--config-dir=") + dir});
            return {};
        }
    }
    return QStringLiteral("unknown kind");
}

QString DownloadClient::start() {
    if (program(m_kind).isEmpty()) return QStringLiteral("not installed");
    if (!m_dir.isValid()) return QStringLiteral("no temporary directory");
    m_port = FreePort();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_dir.path());
    // A home of its own, so that nothing of the user's own client is read or written.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
    m_process->setProcessEnvironment(environment);
    // The client takes SIGTERM even when its starter blocks it (quimb-devnet waits for it with
    // sigwait), and goes when its starter dies without stopping it.
    m_process->setChildProcessModifier([] {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    if (const QString failed = writeConfiguration(); !failed.isEmpty())
        return QStringLiteral("cannot write ") + failed;
    m_process->start();
    if (!m_process->waitForStarted(10000)) return m_process->errorString();
    // Up when its port takes connections; a refused connect comes back at once, so each try
    // is followed by a short pause for the client to get on with its start.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (socket.waitForConnected(1000)) return {};
        if (m_process->state() != QProcess::Running)
            return QStringLiteral("it ended: ") + QString::fromUtf8(output().right(500));
        m_process->waitForReadyRead(20);
    }
    return QStringLiteral("its port never opened");
}

void DownloadClient::requestStop() {
    if (m_process && m_process->state() != QProcess::NotRunning) m_process->terminate();
}

void DownloadClient::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QByteArray DownloadClient::output() const {
    return m_process ? m_process->peek(m_process->bytesAvailable()) : QByteArray();
}

}  // namespace devnet
