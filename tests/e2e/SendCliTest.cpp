// quimb-cli send against a real aria2 on loopback: the exit statuses, the lines, and the
// secret kept out of everything the program shows or exposes.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "DownloadClient.h"
#include "RawHttpServer.h"

namespace {

using devnet::DownloadClient;

const QString kMagnet =
    QStringLiteral("magnet:?xt=urn:btih:1111111111111111111111111111111111111111");
const QString kEd2k = QStringLiteral("ed2k://|file|a.iso|1000|0123456789ABCDEF0123456789ABCDEF|/");
const QString kSecret = QStringLiteral("cli-s3cret");

struct CliRun {
    int status = -1;
    QString out;
    QString err;
    QByteArray commandLine;  // /proc/PID/cmdline while it ran
};

CliRun RunSend(const QStringList& arguments, const QString& downloaders) {
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No settings file of the user's: the servers come from the variable alone.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("QUIMB_DOWNLOADERS"), downloaders);
    process.setProcessEnvironment(environment);
    CliRun run;
    QObject::connect(&process, &QProcess::started, [&] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
        if (cmdline.open(QIODevice::ReadOnly)) run.commandLine = cmdline.readAll();
    });
    process.start(QStringLiteral(QUIMB_CLI_PATH), QStringList{QStringLiteral("send")} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(SendCli, ExitStatusSaysWhetherEveryLinkWasConfirmed) {
    if (DownloadClient::program(DownloadClient::Kind::Aria2).isEmpty())
        GTEST_SKIP() << "aria2c is not installed (scripts/install-deps installs it)";
    DownloadClient aria2(DownloadClient::Kind::Aria2, kSecret);
    const QString failed = aria2.start();
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    RawHttpServer page;
    page.SetResponse("HTTP/1.0 200 OK\r\n\r\n<html>no torrent here</html>");
    const QString notTorrent =
        QStringLiteral("http://%1/a.torrent").arg(QString::fromStdString(page.hostPort()));
    const QString right = QStringLiteral("NAS=") + aria2.address();
    const QString wrong = QStringLiteral("NAS=") + aria2.address(QStringLiteral("wrong-one"));
    const QString two =
        right + QStringLiteral(",mule=amule+ec://:") + kSecret + QStringLiteral("@127.0.0.1:9");
    const struct {
        QStringList arguments;
        QString downloaders;
        int status;
        const char* output;  // stdout, or a part of stderr for a usage error
    } cases[] = {
        {{kMagnet}, right, 0, "\tNAS\tsent\n"},
        {{QStringLiteral("--to"), QStringLiteral("NAS"), kMagnet}, two, 0, "\tNAS\tsent\n"},
        {{kMagnet}, wrong, 3, "\tNAS\twrong secret (aria2 answered Unauthorized)\n"},
        {{kMagnet, notTorrent}, right, 3, "\tNAS\tthe address serves no .torrent file\n"},
        {{kEd2k}, right, 2, "no download server takes ed2k links"},
        {{QStringLiteral("--to"), QStringLiteral("home"), kMagnet},
         two,
         2,
         "no download server is named \"home\""},
        {{QStringLiteral("--to"), QStringLiteral("mule"), kMagnet},
         two,
         2,
         "mule does not take magnet links"},
        {{}, right, 2, "no link given"},
        {{kMagnet}, QStringLiteral("NAS=aria2+ftp://h:1"), 2, "no download server is set"},
        {{QStringLiteral("--timeout"), QStringLiteral("0"), kMagnet}, right, 2, "--timeout needs"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunSend(c.arguments, c.downloaders);
        const std::string what = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err.toStdString();
        const QString expected = QString::fromUtf8(c.output);
        EXPECT_TRUE(c.status == 2 ? run.err.contains(expected) : run.out.endsWith(expected))
            << what << "\nstdout: " << run.out.toStdString()
            << "\nstderr: " << run.err.toStdString();
        for (const QString& secret : {kSecret, QStringLiteral("wrong-one")}) {
            EXPECT_FALSE(run.out.contains(secret)) << what;
            EXPECT_FALSE(run.err.contains(secret)) << what;
            EXPECT_FALSE(run.commandLine.contains(secret.toUtf8())) << what;
        }
    }
}

}  // namespace
