#include <gtest/gtest.h>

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
    ASSERT_TRUE(net.Start());
    ASSERT_TRUE(net.WriteNodesDat(nodesPath.toStdString(), 20));
    devnet::DevNet hosts;
    hosts.Start();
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
    for (const devnet::KadFile& file : net.Pool("ubuntu"))
        expected << ed2k::FileRow(QString::fromStdString(file.name), file.size, file.hash.data(), 0,
                                  0, QString())
                        .link;
    EXPECT_EQ(links, expected) << err.toStdString();
    const kad::NodesDat saved =
        kad::ReadNodesDatFile(dir.filePath(QStringLiteral("data/Quimb/nodes.dat")));
    EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
    EXPECT_FALSE(saved.contacts.empty());
}

}  // namespace
