// quimb-devnet --downloaders: the real clients it starts take a send, and go when it stops.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DownloadClient.h"

namespace {

// The processes whose parent is pid, with their program names.
QList<QPair<qint64, QString>> ChildrenOf(qint64 pid) {
    QList<QPair<qint64, QString>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "PID (COMM) STATE PPID ...": the name may hold spaces, so read after its last ')'.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children.append({child, QString::fromUtf8(text.mid(text.indexOf('(') + 1,
                                                               close - text.indexOf('(') - 1))});
    }
    return children;
}

TEST(DevnetDownloaders, StartedAria2TakesASendAndStopsWithTheNetwork) {
    if (devnet::DownloadClient::program(devnet::DownloadClient::Kind::Aria2).isEmpty())
        GTEST_SKIP() << "aria2c is not installed (scripts/install-deps installs it)";
    QProcess devnetProcess;
    devnetProcess.start(QStringLiteral(QUIMB_DEVNET_PATH), {QStringLiteral("--downloaders")});
    ASSERT_TRUE(devnetProcess.waitForStarted(10000));
    QByteArray environment;
    const QRegularExpression line(QStringLiteral("^export QUIMB_DOWNLOADERS='([^']*)'$"),
                                  QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    const QDeadlineTimer deadline(60000);
    while (!(match = line.match(QString::fromUtf8(environment))).hasMatch() &&
           devnetProcess.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        environment += devnetProcess.readAllStandardOutput();
    ASSERT_TRUE(match.hasMatch()) << environment.toStdString() << "\nstderr: "
                                  << devnetProcess.readAllStandardError().toStdString();
    const QString downloaders = match.captured(1);
    const QRegularExpression aria2(QStringLiteral("(?:^|,)aria2=aria2\\+http://token:([^@]+)@"));
    const QString secret = aria2.match(downloaders).captured(1);
    ASSERT_FALSE(secret.isEmpty()) << downloaders.toStdString();

    const auto clients = ChildrenOf(devnetProcess.processId());
    ASSERT_TRUE(std::any_of(clients.begin(), clients.end(),
                            [](const auto& child) { return child.second == "aria2c"; }));
    for (const auto& [pid, name] : clients) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_FALSE(cmdline.readAll().contains(secret.toUtf8())) << name.toStdString();
    }

    QTemporaryDir home;
    QProcess send;
    QProcessEnvironment sendEnvironment = QProcessEnvironment::systemEnvironment();
    sendEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    sendEnvironment.insert(QStringLiteral("QUIMB_DOWNLOADERS"), downloaders);
    send.setProcessEnvironment(sendEnvironment);
    const QString magnet =
        QStringLiteral("magnet:?xt=urn:btih:2222222222222222222222222222222222222222");
    send.start(QStringLiteral(QUIMB_CLI_PATH),
               {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("aria2"), magnet});
    ASSERT_TRUE(send.waitForFinished(30000));
    const QString out = QString::fromUtf8(send.readAllStandardOutput());
    EXPECT_EQ(send.exitCode(), 0) << out.toStdString() << send.readAllStandardError().toStdString();
    EXPECT_EQ(out, magnet + QStringLiteral("\taria2\tsent\n"));

    devnetProcess.terminate();  // SIGTERM
    ASSERT_TRUE(devnetProcess.waitForFinished(30000));
    EXPECT_EQ(devnetProcess.exitCode(), 0);
    EXPECT_FALSE(devnetProcess.readAllStandardError().contains(secret.toUtf8()));
    for (const auto& [pid, name] : clients)
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
            << name.toStdString() << " (" << pid << ") outlived quimb-devnet";
}

}  // namespace
