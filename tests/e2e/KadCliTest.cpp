#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "DevNet.h"
#include "KadNetwork.h"
#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/kad/NodesDat.h"

namespace {

// quimb-cli --engine kad --kad-nodes FILE: the rows of the pool on stdout, and the routing
// table in the data folder afterwards.
TEST(KadCliTest, SearchesKadFromTheNamedNodesFile) {
    QTemporaryDir dir;
    const QString nodesPath = dir.filePath(QStringLiteral("bootstrap.dat"));
    devnet::KadNetworkConfig config;
    config.nodes = 100;
    config.keywords = {"ubuntu"};
    devnet::KadNetwork net(config);
    ASSERT_TRUE(net.start());
    ASSERT_TRUE(net.writeNodesDat(nodesPath.toStdString(), 20));
    devnet::DevNet hosts;
    hosts.start();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    extra.insert(QStringLiteral("QUIMB_KAD_NODES"), dir.filePath(QStringLiteral("missing")));
    QProcess process;
    StartCli(process, hosts.hosts(),
             {QStringLiteral("search"), QStringLiteral("--engine=kad"),
              QStringLiteral("--kad-nodes"), nodesPath, QStringLiteral("ubuntu")},
             extra);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    QSet<QString> links;
    for (const QByteArray& line : lines)
        if (!line.isEmpty()) links << QString::fromUtf8(line.split('\t').value(3));
    QSet<QString> expected;
    for (const devnet::KadFile& file : net.pool("ubuntu"))
        expected << ed2k::FileRow(QString::fromStdString(file.name), file.size, file.hash.data(), 0,
                                  0, QString())
                        .link;
    EXPECT_EQ(links, expected) << err.toStdString();
    const kad::NodesDat saved =
        kad::ReadNodesDatFile(dir.filePath(QStringLiteral("data/Quimb/nodes.dat")));
    EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
    EXPECT_FALSE(saved.contacts.empty());
}

// Kad looks up one word of 3 or more UTF-8 bytes: a keyword without one is a usage error,
// said before anything is asked.
TEST(KadCliTest, AKeywordWithoutAWordToLookUpIsAUsageError) {
    const struct {
        const char* keyword;
        const char* message;
    } cases[] = {
        {"ab", "Kad looks up words of 3 or more bytes (UTF-8): the keyword has none"},
        {"a b cd", "Kad looks up words of 3 or more bytes (UTF-8): the keyword has none"},
        {"()", "the keyword holds no word to search for"},
        {"\"\"", "the keyword holds no word to search for"},
    };
    devnet::DevNet hosts;
    hosts.start();
    for (const auto& c : cases) {
        QProcess process;
        StartCli(process, hosts.hosts(),
                 {QStringLiteral("search"), QStringLiteral("--engine=kad"),
                  QString::fromUtf8(c.keyword)});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.keyword;
        EXPECT_EQ(process.exitCode(), 2) << c.keyword;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(
            err.startsWith(QStringLiteral("quimb-cli: ") + QString::fromUtf8(c.message) + u'\n'))
            << c.keyword << ": " << err.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << c.keyword;
    }
}

// The contacts cannot be saved (the data folder is a file): the rows come all the same, and
// stderr says what was not kept.
TEST(KadCliTest, ASaveThatFailsIsSaid) {
    QTemporaryDir dir;
    const QString nodesPath = dir.filePath(QStringLiteral("bootstrap.dat"));
    devnet::KadNetworkConfig config;
    config.nodes = 60;
    config.keywords = {"ubuntu"};
    devnet::KadNetwork net(config);
    ASSERT_TRUE(net.start());
    ASSERT_TRUE(net.writeNodesDat(nodesPath.toStdString(), 20));
    QFile blocker(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    devnet::DevNet hosts;
    hosts.start();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_HOME"), blocker.fileName());
    QProcess process;
    StartCli(process, hosts.hosts(),
             {QStringLiteral("search"), QStringLiteral("--engine=kad"),
              QStringLiteral("--kad-nodes"), nodesPath, QStringLiteral("ubuntu")},
             extra);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(process.readAllStandardOutput().count('\n'),
              static_cast<qsizetype>(net.pool("ubuntu").size()));
    EXPECT_TRUE(err.contains(QStringLiteral("quimb-cli: Kad: the contacts that answered were not "
                                            "saved: cannot write %1/Quimb/nodes.dat")
                                 .arg(blocker.fileName())))
        << err.toStdString();
}

}  // namespace
