#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <optional>

#include "CliProcess.h"
#include "DevNet.h"
#include "RawHttpServer.h"
#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/net/HttpSettings.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { m_net.start(); }

    // Runs quimb-cli on the simulated network; extra settings override its hosts.
    CliRun Run(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        QProcess process;
        StartCli(process, m_net.hosts(), arguments, extra);
        EXPECT_TRUE(process.waitForFinished(30000));
        return CliRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                      QString::fromUtf8(process.readAllStandardError())};
    }

    devnet::DevNet m_net;
};

TEST_F(CliTest, PrintsEveryRowAsFourTabSeparatedCells) {
    m_net.magnet.setTotalHits(23);
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("星际 trek")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 23);
    for (const QString& line : lines) {
        const QStringList cells = line.split(u'\t');
        ASSERT_EQ(cells.size(), 4) << line.toStdString();
        EXPECT_TRUE(cells[0].contains(QStringLiteral("星际 trek")));
        EXPECT_EQ(cells[2], "");
        EXPECT_TRUE(cells[3].startsWith(QStringLiteral("magnet:?")));
    }
    EXPECT_TRUE(run.err.contains(QStringLiteral("共搜到：23")));
}

TEST_F(CliTest, EscapesControlCharactersInsideCells) {
    m_net.magnet.setOverride("/search/x", 200,
                             "totalPages: 1, visiblePages <a target=\"_blank\">a\tb\\c\r\nd" +
                                 std::string(1, '\0') +
                                 "</a></span>大小：<x\">1 GB</span><a href=\"magnet:?1\">磁力链接");
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("--engine"),
                            QStringLiteral("magnet"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "a\\tb\\\\c\\r\\nd\\0\t1 GB\t\tmagnet:?1\n");
}

// Names come from servers: no control character reaches the terminal raw, in TSV as \xHH (the
// known escapes as they were), in JSON as \u00HH; a normal name is written as it is.
TEST_F(CliTest, ControlCharactersInNamesCannotDriveTheTerminal) {
    const struct {
        std::string name;     // as the site has it (UTF-8)
        const char* tsvCell;  // the name's cell in the TSV line
    } cases[] = {
        {"red \x1b[31mtitle\x1b[0m", "red \\x1b[31mtitle\\x1b[0m"},
        {"rub\x7fout", "rub\\x7fout"},
        {"bell\x07 and \x01\x1f", "bell\\x07 and \\x01\\x1f"},
        {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
        {"星际穿越 Interstellar (2014) [1080p] ~!@#$%^&*.mkv",
         "星际穿越 Interstellar (2014) [1080p] ~!@#$%^&*.mkv"},
    };
    std::string page = "totalPages: 1, visiblePages ";
    std::string tsv;
    int link = 0;
    for (const auto& c : cases) {
        ++link;
        page += "<a target=\"_blank\">" + c.name + "</a></span>大小：<x\">1 GB</span>" +
                "<a href=\"magnet:?" + std::to_string(link) + "\">磁力链接";
        tsv += std::string(c.tsvCell) + "\t1 GB\t\tmagnet:?" + std::to_string(link) + "\n";
    }
    m_net.magnet.setOverride("/search/x", 200, page);

    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), tsv);

    const CliRun json = Run({QStringLiteral("search"), QStringLiteral("--format"),
                             QStringLiteral("json"), QStringLiteral("x")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QStringList lines = json.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)));
    for (const QChar c : json.out)
        EXPECT_TRUE(c == u'\n' || c.unicode() >= 0x20) << int(c.unicode());
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\\u001b[31m"))) << lines[0].toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(QJsonDocument::fromJson(lines[i].toUtf8()).object().value("name").toString(),
                  QString::fromStdString(cases[i].name));
}

// JSON Lines parse back to the rows: every field typed, quotes, backslashes and control
// characters in names, and eD2k sizes past 4 GiB exact.
TEST_F(CliTest, JsonLinesParseBackToTheRowsOfBothEngines) {
    m_net.magnet.setOverride(
        "/search/x", 200,
        "totalPages: 1, visiblePages <a target=\"_blank\">say \"hi\" a\\b\t\x01" +
            std::string(1, '\0') +
            "</a></span>大小：<x\">864.50 MB</span><a href=\"magnet:?1\">磁力链接");
    CliRun run = Run({QStringLiteral("search"), QStringLiteral("--format"), QStringLiteral("json"),
                      QStringLiteral("x")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    QJsonParseError error{};
    QJsonObject magnet = QJsonDocument::fromJson(lines[0].toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[0].toStdString();
    EXPECT_EQ(magnet.value("name").toString(), QStringLiteral("say \"hi\" a\\b\t\x01") + QChar(0));
    EXPECT_TRUE(magnet.value("size").isNull());
    EXPECT_EQ(magnet.value("size_text").toString(), "864.50 MB");
    EXPECT_TRUE(magnet.value("sources").isNull());
    EXPECT_TRUE(magnet.value("complete_sources").isNull());
    EXPECT_EQ(magnet.value("link").toString(), "magnet:?1");
    EXPECT_EQ(magnet.value("engine").toString(), "magnet");

    devnet::Ed2kServerConfig config;
    config.hits = 40;
    m_net.addEd2kServer(config);
    run = Run({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("ed2k"),
               QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("abc")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    const auto hits = devnet::Ed2kHitsFor("abc", config.seed, 40, true);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(hits.size()));
    bool pastFourGiB = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject row = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const devnet::Ed2kHit& hit = hits[hits.size() - 1 - static_cast<std::size_t>(i)];
        EXPECT_EQ(row.value("name").toString(), QString::fromStdString(hit.name));
        EXPECT_EQ(static_cast<std::uint64_t>(row.value("size").toInteger()), hit.size);
        EXPECT_EQ(row.value("size_text").toString(), ByteSizeText(hit.size));
        EXPECT_EQ(row.value("sources").toInteger(), hit.sources);
        EXPECT_TRUE(row.value("complete_sources").isDouble());
        EXPECT_TRUE(row.value("link").toString().startsWith(QStringLiteral("ed2k://|file|")));
        EXPECT_EQ(row.value("engine").toString(), "ed2k");
        pastFourGiB = pastFourGiB || hit.size > 0xFFFFFFFFull;
    }
    EXPECT_TRUE(pastFourGiB);
    EXPECT_EQ(Run({QStringLiteral("search"), QStringLiteral("--format"), QStringLiteral("xml"),
                   QStringLiteral("x")})
                  .exitCode,
              2);
}

// The program tells its own name as the User-Agent, as the window does.
TEST_F(CliTest, SendsItsProgramNameAsTheUserAgent) {
    RawHttpServer site;
    site.SetResponse("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QUIMB_MAGNET_HOST"), QString::fromStdString(site.hostPort()));
    Run({QStringLiteral("search"), QStringLiteral("x")}, extra);
    ASSERT_FALSE(site.requests().empty());
    EXPECT_NE(site.requests()[0].find("\r\nUser-Agent: quimb-cli\r\n"), std::string::npos)
        << site.requests()[0];
    EXPECT_EQ(AgentNameOf(QStringLiteral("/opt/q/bin/quimb.v2.run")), "quimb.v2");
}

TEST_F(CliTest, ReportsANewVersionOnStderrOnly) {
    m_net.service.setVersion("2.1.0.0");
    m_net.magnet.setTotalHits(1);
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("abc")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("2.1.0.0")));
    EXPECT_EQ(run.out.count(u'\n'), 1);
}

TEST_F(CliTest, Ed2kWithoutServersEndsWithNoRows) {
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("abc")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains(QStringLiteral("共收到：0")));
}

TEST_F(CliTest, Ed2kSearchesEveryServerOfTheList) {
    devnet::Ed2kServerConfig first, second;
    first.hits = 4;
    second.hits = 6;
    second.seed = 40;
    second.packed = true;
    m_net.addEd2kServer(first);
    m_net.addEd2kServer(second);
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("--engine"),
                            QStringLiteral("ed2k"), QStringLiteral("abc")});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    for (const QString& line : lines) {
        const QStringList cells = line.split(u'\t');
        ASSERT_EQ(cells.size(), 4);
        EXPECT_TRUE(cells[3].startsWith(QStringLiteral("ed2k://|file|")));
        EXPECT_FALSE(cells[2].isEmpty());
    }
    EXPECT_TRUE(run.err.contains(QStringLiteral("共搜到：10")));
}

// The line quimb-cli prints for a file as a server lists it.
QString ExpectedLine(const devnet::Ed2kHit& hit) {
    const std::string hash = devnet::HashHex(hit);
    const QString name = QString::fromStdString(hit.name);
    return name + '\t' + ByteSizeText(hit.size) + '\t' + QString::number(hit.sources) + '\t' +
           "ed2k://|file|" + ed2k::PercentEncodeUtf8(name) + '|' + QString::number(hit.size) + '|' +
           QString::fromStdString(hash) + "|/";
}

// A user without a service host names a server.met of servers that answer in both dialects.
TEST_F(CliTest, SearchesTheServersOfAServerMetInBothDialects) {
    devnet::Ed2kServerConfig compact, oldStyle;
    compact.hits = 30;
    compact.packed = true;
    oldStyle.hits = 30;
    oldStyle.seed = 5;
    oldStyle.dialect = devnet::Ed2kDialect::OldStyle;
    m_net.addEd2kServer(compact);
    m_net.addEd2kServer(oldStyle);
    QTemporaryDir dir;
    const QString met = dir.filePath(QStringLiteral("server.met"));
    ASSERT_TRUE(WriteFile(met, m_net.serverMet()));

    QProcessEnvironment noService;
    noService.insert(QStringLiteral("QUIMB_SERVICE_HOST"), QStringLiteral("127.0.0.1:1"));
    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"),
                            QStringLiteral("--server-met"), met, QStringLiteral("星际")},
                           noService);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Every file exactly once; a file both servers list may show either server's count.
    QHash<QString, QSet<QString>> expected;  // link -> the lines it may have
    for (const auto& config : {compact, oldStyle})
        for (const auto& hit : devnet::Ed2kHitsFor("星际", config.seed, config.hits, true)) {
            const QString line = ExpectedLine(hit);
            expected[line.section(u'\t', 3)].insert(line);
        }
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), expected.size());
    bool large = false, many = false;
    for (const QString& line : lines) {
        EXPECT_TRUE(expected.value(line.section(u'\t', 3)).contains(line)) << line.toStdString();
        large = large || line.section(u'\t', 3).section(u'|', 3, 3).toULongLong() > 0xFFFFFFFFull;
        many = many || line.section(u'\t', 2, 2).toInt() > 255;
    }
    EXPECT_TRUE(large);
    EXPECT_TRUE(many);
}

TEST_F(CliTest, AServerMetThatCannotBeReadIsAUsageErrorOnlyWhenNamedOnTheCommandLine) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.met"));
    const CliRun named = Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"),
                              QStringLiteral("--server-met=") + missing, QStringLiteral("x")});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_TRUE(named.err.contains(missing + QStringLiteral(": cannot open")));

    QProcessEnvironment variable;
    variable.insert(QStringLiteral("QUIMB_SERVER_MET"), missing);
    const CliRun warned = Run(
        {QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("x")}, variable);
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_TRUE(warned.err.contains(missing + QStringLiteral(": cannot open")));

    // A damaged file: one message, and the servers before the damage are searched.
    devnet::Ed2kServerConfig server;
    server.hits = 3;
    m_net.addEd2kServer(server);
    std::vector<std::uint8_t> bytes = m_net.serverMet();
    bytes[1] = 0xFF;  // a count of 255 servers
    const QString damaged = dir.filePath(QStringLiteral("damaged.met"));
    ASSERT_TRUE(WriteFile(damaged, bytes));
    QProcessEnvironment noService;
    noService.insert(QStringLiteral("QUIMB_SERVICE_HOST"), QStringLiteral("127.0.0.1:1"));
    const CliRun used = Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"),
                             QStringLiteral("--server-met"), damaged, QStringLiteral("x")},
                            noService);
    EXPECT_EQ(used.exitCode, 0);
    EXPECT_EQ(used.err.count(damaged), 1) << used.err.toStdString();
    EXPECT_EQ(used.out.count(u'\n'), 3);
}

// A usage error is two lines on stderr, the fault and where the help is, with exit 2 and
// nothing on stdout; the help itself comes only on --help.
TEST_F(CliTest, AUsageErrorSaysTheFaultAndWhereTheHelpIs) {
    const QString s = QStringLiteral("search");
    const struct {
        QStringList arguments;
        const char* fault;
    } cases[] = {
        {{}, "a command is needed (search, send, info, play or dht)"},
        {{QStringLiteral("serch"), QStringLiteral("x")},
         "unknown command 'serch' (commands: search, send, info, play, dht)"},
        {{QStringLiteral("--format=json"), QStringLiteral("play"), QStringLiteral("magnet:?x")},
         "play's options go after it: quimb-cli play [OPTIONS] LINK"},
        {{QStringLiteral("--format=json"), QStringLiteral("send"), QStringLiteral("magnet:?x")},
         "send's options go after it: quimb-cli send [OPTIONS] LINK..."},
        {{s}, "no keyword given"},
        {{s, QString()}, "no keyword given"},
        {{s, QStringLiteral("a"), QStringLiteral("b")},
         "more than one keyword (quote a keyword with spaces)"},
        {{s, QStringLiteral("--bogus"), QStringLiteral("x")}, "Unknown option 'bogus'."},
        {{s, QStringLiteral("x"), QStringLiteral("--engine")}, "Missing value after '--engine'."},
        {{s, QStringLiteral("--engine"), QStringLiteral("web"), QStringLiteral("x")},
         "--engine needs all, or one or more (with commas) of: magnet, ed2k, torznab, kad, dht"},
        {{s, QStringLiteral("--engine=magnet,"), QStringLiteral("x")},
         "--engine needs all, or one or more (with commas) of: magnet, ed2k, torznab, kad, dht"},
        {{s, QStringLiteral("--engine=all,ed2k"), QStringLiteral("x")},
         "--engine needs all, or one or more (with commas) of: magnet, ed2k, torznab, kad, dht"},
        {{s, QStringLiteral("--format=xml"), QStringLiteral("x")}, "--format needs tsv or json"},
        {{s, QStringLiteral("--min-size=big"), QStringLiteral("x")},
         "--min-size needs a size such as 700M, 4G or a number of bytes"},
        {{s, QStringLiteral("--engine=ed2k"), QStringLiteral("ubuntu NOT")},
         "NOT without a term after it"},
        {{QStringLiteral("send")}, "no link given"},
        {{QStringLiteral("send"), QStringLiteral("--timeout=0"), QStringLiteral("magnet:?x")},
         "--timeout needs a number of seconds (up to 3600)"},
        {{QStringLiteral("send"), QStringLiteral("--bogus"), QStringLiteral("magnet:?x")},
         "Unknown option 'bogus'."},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.arguments);
        const std::string what = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << what;
        EXPECT_EQ(run.err, QStringLiteral("quimb-cli: %1\nTry 'quimb-cli --help' for more.\n")
                               .arg(QString::fromUtf8(c.fault)))
            << what;
        EXPECT_EQ(run.out, "") << what;
    }
    const CliRun help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: quimb-cli search")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("usage: quimb-cli send")));
    EXPECT_EQ(help.err, "");
    const CliRun version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quimb-cli 2.0.0.5\n");
}

// The limits reach the server in the search tree with the keyword's expression; bad ones are
// usage errors.
TEST_F(CliTest, SearchLimitsTravelToTheServerAndBadOnesAreUsageErrors) {
    devnet::Ed2kServerConfig config;
    config.hits = 60;
    auto& server = m_net.addEd2kServer(config);
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("--type"),
             QStringLiteral("视频"), QStringLiteral("--min-size"), QStringLiteral("1K"),
             QStringLiteral("--max-size=4G"), QStringLiteral("--ext"), QStringLiteral(".mkv"),
             QStringLiteral("--min-sources"), QStringLiteral("3"), QStringLiteral("abc OR xyz")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The server answers the files that meet the tree; eD2k sends the limits, so no notice.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_LT(lines.size(), 60);
    for (const QString& line : lines)
        EXPECT_TRUE(line.section(u'\t', 0, 0).endsWith(QStringLiteral(".mkv")))
            << line.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("limits"))) << run.err.toStdString();
    const QByteArray tree = QByteArray::fromHex(
        "0000"
        "0001"
        "010300616263"
        "01030078797a"
        "0000"
        "020500566964656f010003"  // Video
        "0000"
        "03ff03000001010002"  // size > 1023
        "0000"
        "08010000000100000002010002"  // size < 4 GiB + 1
        "0000"
        "030200000001010015"    // sources > 2
        "0203006d6b76010004");  // mkv
    EXPECT_EQ(server.requests(), std::vector<std::vector<std::uint8_t>>{
                                     std::vector<std::uint8_t>(tree.begin(), tree.end())});

    const QStringList bad[] = {
        {QStringLiteral("--type"), QStringLiteral("movie")},
        {QStringLiteral("--min-size"), QStringLiteral("big")},
        {QStringLiteral("--max-size"), QStringLiteral("-1")},
        {QStringLiteral("--max-size"), QStringLiteral("99999999999T")},
        {QStringLiteral("--min-size=2G"), QStringLiteral("--max-size=1G")},
        {QStringLiteral("--ext"), QStringLiteral("")},
        {QStringLiteral("--ext"), QStringLiteral("a/b")},
        {QStringLiteral("--min-sources"), QStringLiteral("many")},
        {QStringLiteral("--min-sources"), QStringLiteral("-2")},
    };
    for (const QStringList& options : bad) {
        const CliRun usage =
            Run(QStringList{QStringLiteral("search")} + options + QStringList{QStringLiteral("x")});
        EXPECT_EQ(usage.exitCode, 2) << options.join(u' ').toStdString();
        EXPECT_TRUE(usage.err.endsWith(QStringLiteral("\nTry 'quimb-cli --help' for more.\n")))
            << usage.err.toStdString();
        EXPECT_EQ(usage.err.count(u'\n'), 2) << usage.err.toStdString();
        EXPECT_EQ(usage.out, "");
    }
}

// An engine that cannot send the limits is named once on stderr, and its rows are held to
// them: the magnet site's sizes are texts ("1.23 GB"), read as the numbers they show.
TEST_F(CliTest, LimitsAMagnetSiteCannotTakeApplyToItsRowsAndAreNamedOnce) {
    const CliRun all =
        Run({QStringLiteral("search"), QStringLiteral("--format=json"), QStringLiteral("ubuntu")});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    QStringList big;
    for (const QString& line : all.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString size = row.value("size_text").toString();
        const double number = size.section(u' ', 0, 0).toDouble();
        if (size.endsWith(QStringLiteral("GB")) && number >= 4.0)
            big << row.value("link").toString();
    }
    ASSERT_FALSE(big.isEmpty());
    const CliRun limited =
        Run({QStringLiteral("search"), QStringLiteral("--format=json"),
             QStringLiteral("--min-size"), QStringLiteral("4G"), QStringLiteral("ubuntu")});
    ASSERT_EQ(limited.exitCode, 0) << limited.err.toStdString();
    QStringList links;
    for (const QString& line : limited.out.split(u'\n', Qt::SkipEmptyParts))
        links << QJsonDocument::fromJson(line.toUtf8()).object().value("link").toString();
    EXPECT_EQ(links, big);
    EXPECT_LT(links.size(), all.out.count(u'\n'));
    EXPECT_EQ(
        limited.err.count(QStringLiteral("magnet: cannot send the limits; applied to its rows")), 1)
        << limited.err.toStdString();
    EXPECT_FALSE(all.err.contains(QStringLiteral("limits")));
}

// An engine registered beside the real ones (the tests' table) runs through the command line
// with no other change: --engine takes it, the usage names it, its rows carry its id.
TEST_F(CliTest, AnEngineOfItsOwnRunsThroughTheCommandLine) {
    QProcess process;
    StartCli(process, m_net.hosts(),
             {QStringLiteral("search"), QStringLiteral("--engine=table"),
              QStringLiteral("--format=json"), QStringLiteral("alpha")},
             {}, QStringLiteral(QUIMB_TABLE_CLI_PATH));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), "alpha one.mkv");
    EXPECT_EQ(first.value(QStringLiteral("engine")).toString(), "table");
    EXPECT_EQ(first.value(QStringLiteral("size")).toInteger(), 1000);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("link")).toString(),
              "table://2");

    QProcess help;
    help.start(QStringLiteral(QUIMB_TABLE_CLI_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_TRUE(
        help.readAllStandardOutput().contains("--engine magnet|ed2k|torznab|kad|dht|table"));
}

// Two Torznab indexers, one of which refuses the key: the other's rows of the category come
// as JSON with seeders and peers; the refusing one is named on stderr by its address, and
// neither key appears there.
TEST_F(CliTest, TorznabRowsComeWithSeedersAndAFailingIndexerIsNamedWithoutItsKey) {
    devnet::TorznabIndexer& good = m_net.addTorznabIndexer();
    good.setTotalItems(40);
    devnet::TorznabIndexer& refusing = m_net.addTorznabIndexer();
    refusing.setMode(devnet::TorznabMode::WrongKey);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QUIMB_TORZNAB"), QString::fromStdString(m_net.torznabEndpoints()));
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("torznab"),
             QStringLiteral("--category"), QStringLiteral("2000"), QStringLiteral("--format=json"),
             QStringLiteral("星际")},
            extra);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::vector<devnet::TorznabItem> films;
    for (const auto& item : devnet::TorznabIndexer::poolFor("星际", 40))
        if (item.category == 2000) films.push_back(item);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(films.size()));
    ASSERT_FALSE(films.empty());
    for (std::size_t i = 0; i < films.size(); ++i) {
        const QJsonObject row =
            QJsonDocument::fromJson(lines[static_cast<qsizetype>(i)].toUtf8()).object();
        EXPECT_EQ(row.value("name").toString().toStdString(), films[i].title);
        EXPECT_EQ(row.value("engine").toString(), "torznab");
        EXPECT_EQ(row.value("seeders").toInteger(), films[i].seeders);
        EXPECT_EQ(row.value("sources").toInteger(), films[i].seeders);
        EXPECT_EQ(row.value("peers").toInteger(), films[i].peers);
        EXPECT_EQ(static_cast<std::uint64_t>(row.value("size").toInteger()), films[i].size);
    }
    EXPECT_TRUE(run.err.contains(QString::fromStdString(refusing.apiUrl()) +
                                 QStringLiteral(": wrong API key")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QString::fromStdString(good.key())));
    EXPECT_FALSE(run.err.contains(QString::fromStdString(refusing.key())));
    // A category that is no number is a usage error.
    EXPECT_EQ(Run({QStringLiteral("search"), QStringLiteral("--category"), QStringLiteral("x"),
                   QStringLiteral("kw")})
                  .exitCode,
              2);
}

// An indexer that answers with an 8 MiB title and sizes no JSON number carries, beside one that
// echoes the key escaped: the title is cut, the sizes are null, the key is masked on stderr.
TEST_F(CliTest, TorznabRowsAreBoundedAndAnEchoedKeyIsMasked) {
    const auto http = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    const struct {
        const char* size;
        std::optional<qint64> json;
    } sizes[] = {
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-1", std::nullopt},
        {"1000000000000000000000000000000", std::nullopt},
    };
    std::string items;
    int n = 0;
    const auto item = [&items, &n](const std::string& title, const std::string& attrs) {
        items += "<item><title>" + title +
                 "</title><link>magnet:?xt=urn:btih:" + std::string(39, 'a') + std::to_string(n++) +
                 "</link>" + attrs + "</item>";
    };
    for (const auto& size : sizes)
        item(size.size, std::string("<torznab:attr name=\"size\" value=\"") + size.size + "\"/>");
    item(std::string(8u << 20, 'n'), "");
    RawHttpServer indexer;
    indexer.SetResponse(
        http("<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/"
             "2015/feed\"><channel>" +
             items + "</channel></rss>"));
    RawHttpServer echo;
    echo.SetResponse(
        http("<error code=\"100\" description=\"Invalid API Key: Ab%2b%2fCd%3d9xY\"/>"));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QUIMB_TORZNAB"),
                 QStringLiteral("http://%1/api|Ab+/Cd=9xY,http://%2/api|Ab+/Cd=9xY")
                     .arg(QString::fromStdString(indexer.hostPort()),
                          QString::fromStdString(echo.hostPort())));
    const CliRun run =
        Run({QStringLiteral("search"), QStringLiteral("--engine"), QStringLiteral("torznab"),
             QStringLiteral("--format=json"), QStringLiteral("kw")},
            extra);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QHash<QString, QJsonObject> rows;
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        rows.insert(row.value("name").toString(), row);
    }
    ASSERT_EQ(rows.size(), std::size(sizes) + 1);
    for (const auto& size : sizes) {
        const QJsonValue value = rows.value(QString::fromLatin1(size.size)).value("size");
        if (size.json) {
            EXPECT_EQ(value.toInteger(), *size.json) << size.size;
        } else {
            EXPECT_TRUE(value.isNull()) << size.size;
        }
    }
    EXPECT_TRUE(rows.contains(QString(499, u'n')));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Invalid API Key: …"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Ab%2b")) ||
                 run.err.contains(QStringLiteral("Ab+")))
        << run.err.toStdString();
}

// --stream prints rows as they come: a fast server's row is on the pipe while a server that
// never answers still holds the search.
TEST_F(CliTest, StreamPrintsAFastServersRowWhileASilentOneHoldsTheSearch) {
    devnet::Ed2kServerConfig fast, silent;
    fast.hits = 5;
    silent.answerDelayMs = 3600 * 1000;  // logs in, never answers
    m_net.addEd2kServer(fast);
    m_net.addEd2kServer(silent);
    for (const bool json : {false, true}) {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--engine=ed2k"),
                              QStringLiteral("--stream"), QStringLiteral("abc")};
        if (json) arguments << QStringLiteral("--format=json");
        QProcess process;
        StartCli(process, m_net.hosts(), arguments);
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        ASSERT_TRUE(process.canReadLine()) << process.readAllStandardError().toStdString();
        const QByteArray line = process.readLine();
        EXPECT_EQ(process.state(), QProcess::Running);
        if (json) {
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            EXPECT_EQ(row.value("engine").toString(), "ed2k");
            EXPECT_EQ(row.value("position").toInt(-1), 0);
        } else {
            EXPECT_TRUE(line.split('\t').value(3).startsWith("ed2k://|file|")) << line.data();
        }
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 143);
        // What came after the first line: the fast server's other rows, once each.
        EXPECT_EQ(process.readAllStandardOutput().count('\n'), 4);
    }
}

// Streamed rows are the list's rows in the order they arrived; JSON adds each one's position.
TEST_F(CliTest, StreamedRowsAreTheListsRowsWithTheirPositions) {
    m_net.magnet.setTotalHits(45);  // three pages
    const QStringList search{QStringLiteral("search"), QStringLiteral("abc")};
    const CliRun tsv = Run(search);
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    ASSERT_EQ(tsv.out.count(u'\n'), 45);
    const CliRun streamedTsv = Run(search + QStringList{QStringLiteral("--stream")});
    EXPECT_EQ(streamedTsv.exitCode, 0);
    EXPECT_EQ(streamedTsv.out, tsv.out);
    EXPECT_EQ(streamedTsv.err, tsv.err);

    const CliRun json = Run(search + QStringList{QStringLiteral("--format=json")});
    const CliRun streamedJson =
        Run(search + QStringList{QStringLiteral("--format=json"), QStringLiteral("--stream")});
    EXPECT_EQ(streamedJson.exitCode, 0);
    const QStringList lines = json.out.split(u'\n', Qt::SkipEmptyParts);
    const QStringList streamed = streamedJson.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(streamed.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject row = QJsonDocument::fromJson(streamed[i].toUtf8()).object();
        EXPECT_EQ(row.take(QStringLiteral("position")).toInteger(-1), i);
        EXPECT_EQ(row, QJsonDocument::fromJson(lines[i].toUtf8()).object());
    }
}

// A keyword eD2k servers or Kad nodes could not read is refused before anything is sent, with
// exit 2 and the fault, whenever such an engine is in the search; the magnet site alone takes
// the same text as typed.
TEST_F(CliTest, AnExpressionServersCannotReadIsRefusedWithExitTwo) {
    m_net.magnet.setTotalHits(3);
    devnet::Ed2kServerConfig config;
    config.hits = 2;
    devnet::Ed2kServer& server = m_net.addEd2kServer(config);
    const struct {
        QStringList arguments;
        const char* fault;
    } cases[] = {
        {{QStringLiteral("--engine=ed2k"), QStringLiteral("ubuntu NOT")},
         "NOT without a term after it"},
        {{QStringLiteral("--engine=kad"), QStringLiteral("NOT iso")},
         "NOT without a term before it"},
        {{QStringLiteral("--engine=magnet,ed2k"), QStringLiteral("\"ubuntu")},
         "an odd quote: a \" without its closing quote"},
        {{QStringLiteral("--engine=ed2k"), QStringLiteral("--stream"), QStringLiteral("(a OR b")},
         "a ( without its )"},
        {{QStringLiteral("--engine=ed2k"), QStringLiteral("()")}, "no word to search for"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(QStringList{QStringLiteral("search")} + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.fault;
        EXPECT_EQ(run.err, QStringLiteral("quimb-cli: %1\nTry 'quimb-cli --help' for more.\n")
                               .arg(QString::fromUtf8(c.fault)));
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(server.requests().empty());

    const CliRun magnet = Run({QStringLiteral("search"), QStringLiteral("ubuntu NOT")});
    EXPECT_EQ(magnet.exitCode, 0) << magnet.err.toStdString();
    EXPECT_EQ(magnet.out.count(u'\n'), 3);
}

// Rows that cannot be written are not lost in silence: a full stdout ends quimb-cli with 1 and
// the reason on stderr. Streamed, the first failed write ends the search, which a server that
// never answers would otherwise hold until its timeout.
TEST_F(CliTest, AFailedWriteToStdoutIsNamedAndExitsWithOne) {
    m_net.magnet.setTotalHits(45);
    devnet::Ed2kServerConfig fast, silent;
    fast.hits = 5;
    silent.answerDelayMs = 3600 * 1000;  // logs in, never answers
    m_net.addEd2kServer(fast);
    m_net.addEd2kServer(silent);
    const QStringList cases[] = {
        {QStringLiteral("search"), QStringLiteral("abc")},
        {QStringLiteral("search"), QStringLiteral("--format=json"), QStringLiteral("abc")},
        {QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("--stream"),
         QStringLiteral("abc")},
        {QStringLiteral("search"), QStringLiteral("--engine=ed2k"), QStringLiteral("--stream"),
         QStringLiteral("--format=json"), QStringLiteral("abc")},
        {QStringLiteral("--help")},
        {QStringLiteral("--version")},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        StartCli(process, m_net.hosts(), arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << arguments.join(u' ').toStdString();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << arguments.join(u' ').toStdString();
        EXPECT_EQ(err.count(QStringLiteral("quimb-cli: cannot write to stdout: ")), 1)
            << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("timed out"))) << err.toStdString();
    }
}

// Several engines make one list: each row keeps its engine, and a file two eD2k servers list
// is one row with the sources of both.
TEST_F(CliTest, SeveralEnginesMakeOneListWithEachRowsEngine) {
    m_net.magnet.setTotalHits(7);
    devnet::Ed2kServerConfig first, second;
    first.hits = 35;  // of a pool of 60: some files are on both
    second.hits = 35;
    second.seed = 9;
    m_net.addEd2kServer(first);
    m_net.addEd2kServer(second);
    QHash<QString, qint64> sources;  // eD2k link -> sources on both servers
    for (const auto& config : {first, second})
        for (const auto& hit : devnet::Ed2kHitsFor("abc", config.seed, config.hits, true))
            sources[ExpectedLine(hit).section(u'\t', 3)] += hit.sources;
    ASSERT_LT(sources.size(), first.hits + second.hits);

    const CliRun run = Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k,magnet"),
                            QStringLiteral("--format=json"), QStringLiteral("abc")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QHash<QString, int> perEngine;
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString engine = row.value("engine").toString();
        ++perEngine[engine];
        if (engine == "ed2k") {
            EXPECT_EQ(row.value("sources").toInteger(), sources.value(row.value("link").toString()))
                << line.toStdString();
        }
    }
    EXPECT_EQ(perEngine.value("ed2k"), sources.size());
    EXPECT_EQ(perEngine.value("magnet"), 7);
    EXPECT_EQ(perEngine.size(), 2);

    // Streamed, a row that takes in another is printed again at its position: the last line of
    // each position is the list's row.
    const CliRun streamed =
        Run({QStringLiteral("search"), QStringLiteral("--engine=ed2k,magnet"),
             QStringLiteral("--format=json"), QStringLiteral("--stream"), QStringLiteral("abc")});
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err.toStdString();
    QMap<qint64, QJsonObject> last;
    int streamedLines = 0;
    for (const QString& line : streamed.out.split(u'\n', Qt::SkipEmptyParts)) {
        ++streamedLines;
        QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
        last[row.take(QStringLiteral("position")).toInteger(-1)] = row;
    }
    const QStringList listed = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(last.size(), listed.size());
    EXPECT_EQ(last.firstKey(), 0);
    EXPECT_EQ(last.lastKey(), listed.size() - 1);
    EXPECT_EQ(streamedLines, listed.size() + first.hits + second.hits - sources.size());
    QSet<QByteArray> expected, got;
    for (const QString& line : listed) expected.insert(line.toUtf8());
    for (const QJsonObject& row : last)
        got.insert(QJsonDocument(row).toJson(QJsonDocument::Compact));
    EXPECT_EQ(got, expected);

    // all: every registered engine, a test's own too.
    QProcess process;
    StartCli(process, m_net.hosts(),
             {QStringLiteral("search"), QStringLiteral("--engine=all"),
              QStringLiteral("--format=json"), QStringLiteral("alpha")},
             {}, QStringLiteral(QUIMB_TABLE_CLI_PATH));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    QSet<QString> engines;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            engines.insert(QJsonDocument::fromJson(line).object().value("engine").toString());
    EXPECT_EQ(engines, (QSet<QString>{"magnet", "ed2k", "table"}));
}

}  // namespace
