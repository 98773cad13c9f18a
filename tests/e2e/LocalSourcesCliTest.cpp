#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include "CliProcess.h"
#include "DevNet.h"
#include "KadNetwork.h"

namespace {

// A user's environment without any of Quimb's own variables, at home in home.
QProcessEnvironment FreshUser(const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QStringLiteral("QUIMB_"))) environment.remove(name);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    return environment;
}

// aMule's server list and Kad contacts and a Jackett's config, all pointing at the simulated
// network: one search of every engine finds rows of all three, and says where each came from.
TEST(LocalSourcesCliTest, SearchesWhatTheUserAlreadyRuns) {
    QTemporaryDir home;
    devnet::KadNetworkConfig kadConfig;
    kadConfig.nodes = 60;
    kadConfig.keywords = {"ubuntu"};
    devnet::KadNetwork kad(kadConfig);
    ASSERT_TRUE(kad.start());
    devnet::DevNet net;
    net.addDemoEd2kServers(3);
    devnet::TorznabIndexer& indexer = net.addTorznabIndexer();
    net.start();

    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".aMule"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/Jackett"))));
    ASSERT_TRUE(WriteFile(home.filePath(QStringLiteral(".aMule/server.met")), net.serverMet()));
    ASSERT_TRUE(
        kad.writeNodesDat(home.filePath(QStringLiteral(".aMule/nodes.dat")).toStdString(), 20));
    const QUrl api(QString::fromStdString(indexer.apiUrl()));
    QFile jackett(home.filePath(QStringLiteral(".config/Jackett/ServerConfig.json")));
    ASSERT_TRUE(jackett.open(QIODevice::WriteOnly));
    jackett.write(QJsonDocument(QJsonObject{{QStringLiteral("Port"), api.port()},
                                            {QStringLiteral("APIKey"),
                                             QString::fromStdString(indexer.key())}})
                      .toJson());
    jackett.close();

    QProcess process;
    process.setProcessEnvironment(FreshUser(home));
    process.start(QStringLiteral(QUIMB_CLI_PATH),
                  {QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("all"),
                   QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("ubuntu")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    QSet<QString> engines;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            engines << QJsonDocument::fromJson(line)
                           .object()
                           .value(QStringLiteral("engine"))
                           .toString();
    EXPECT_TRUE(engines.contains(QStringLiteral("ed2k"))) << err.toStdString();
    EXPECT_TRUE(engines.contains(QStringLiteral("kad"))) << err.toStdString();
    EXPECT_TRUE(engines.contains(QStringLiteral("torznab"))) << err.toStdString();
    for (const char* origin :
         {".aMule/server.met", ".aMule/nodes.dat", ".config/Jackett/ServerConfig.json"})
        EXPECT_TRUE(err.contains(home.filePath(QLatin1String(origin)))) << err.toStdString();
    EXPECT_FALSE(err.contains(QString::fromStdString(indexer.key()))) << err.toStdString();
}

// Nothing set up and nothing found: the user is told what to set up, at once, and no
// placeholder host is looked up.
TEST(LocalSourcesCliTest, SaysWhatToSetUpWhenNothingIs) {
    QTemporaryDir home;
    for (const char* engine : {"magnet", "all"}) {
        QProcess process;
        process.setProcessEnvironment(FreshUser(home));
        process.start(QStringLiteral(QUIMB_CLI_PATH),
                      {QStringLiteral("search"), QStringLiteral("--engine"), QLatin1String(engine),
                       QStringLiteral("ubuntu")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 3) << engine << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("nothing to search yet"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("~/.aMule/server.met"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("resolve"), Qt::CaseInsensitive))
            << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral(".invalid"))) << err.toStdString();
    }
}

}  // namespace
