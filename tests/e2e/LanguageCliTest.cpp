// quimb-cli in each language: its count texts and notices follow QUIMB_LANG, else the locale
// (LC_ALL, LC_MESSAGES, LANG), while what it sends to peers is the same bytes in every language.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "CliProcess.h"
#include "DevNet.h"
#include "RawHttpServer.h"

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The language variables of a run; an empty one is left out of the environment.
struct Locale {
    QString lang;
    QString lcAll;
    QString lcMessages;
    QString quimbLang;
};

class LanguageCliTest : public ::testing::Test {
protected:
    void SetUp() override { m_net.start(); }

    CliRun Run(const QStringList& arguments, const Locale& locale,
               const QProcessEnvironment& extra = {}) {
        QProcessEnvironment environment = extra;
        // Empty is as unset for each of them (LANGUAGE too, which Qt would read first).
        environment.insert(QStringLiteral("LANGUAGE"), QString());
        environment.insert(QStringLiteral("LANG"), locale.lang);
        environment.insert(QStringLiteral("LC_ALL"), locale.lcAll);
        environment.insert(QStringLiteral("LC_MESSAGES"), locale.lcMessages);
        environment.insert(QStringLiteral("QUIMB_LANG"), locale.quimbLang);
        QProcess process;
        StartCli(process, m_net.hosts(), arguments, environment);
        EXPECT_TRUE(process.waitForFinished(30000));
        return CliRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                      QString::fromUtf8(process.readAllStandardError())};
    }

    devnet::DevNet m_net;
};

const QString kZh = QStringLiteral("zh_CN.UTF-8");
const QString kEn = QStringLiteral("en_US.UTF-8");

TEST_F(LanguageCliTest, CountTextsAndNoticesFollowQuimbLangThenTheLocale) {
    m_net.service.setVersion("2.1.0.0");
    const struct {
        const char* what;
        Locale locale;
        int rows;
        const char* count;
        const char* newVersion;
    } cases[] = {
        {"Chinese locale", {kZh, {}, {}, {}}, 23, "共搜到：23", "有新版本：2.1.0.0"},
        {"English locale",
         {kEn, {}, {}, {}},
         23,
         "23 results",
         "a new version is available: 2.1.0.0"},
        {"English, one row",
         {kEn, {}, {}, {}},
         1,
         "1 result",
         "a new version is available: 2.1.0.0"},
        {"a locale without a translation",
         {QStringLiteral("de_DE.UTF-8"), {}, {}, {}},
         2,
         "2 results",
         "a new version is available"},
        {"C locale",
         {QStringLiteral("C.UTF-8"), {}, {}, {}},
         2,
         "2 results",
         "a new version is available"},
        {"LC_ALL over LANG", {kZh, kEn, {}, {}}, 2, "2 results", "a new version is available"},
        {"LC_MESSAGES over LANG", {kEn, {}, kZh, {}}, 2, "共搜到：2", "有新版本"},
        {"LC_ALL over LC_MESSAGES", {kEn, kZh, kEn, {}}, 2, "共搜到：2", "有新版本"},
        {"QUIMB_LANG over the locale",
         {kZh, kZh, kZh, QStringLiteral("en")},
         2,
         "2 results",
         "a new version is available"},
        {"QUIMB_LANG=zh over an English locale",
         {kEn, {}, {}, QStringLiteral("zh")},
         2,
         "共搜到：2",
         "有新版本"},
    };
    for (const auto& c : cases) {
        m_net.magnet.setTotalHits(c.rows);
        const CliRun run = Run({QStringLiteral("search"), QStringLiteral("星际 trek")}, c.locale);
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err.toStdString();
        EXPECT_EQ(run.out.count(u'\n'), c.rows) << c.what;
        // The count text is the last line of stderr.
        EXPECT_TRUE(run.err.endsWith(QString::fromUtf8(c.count) + u'\n'))
            << c.what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.newVersion)))
            << c.what << ": " << run.err.toStdString();
    }
}

// Usage errors stay the English texts they are in both languages, Qt's own included.
TEST_F(LanguageCliTest, UsageErrorsReadTheSameInBothLanguages) {
    for (const QString& lang : {kZh, kEn}) {
        const CliRun missing = Run({QStringLiteral("search")}, {lang, {}, {}, {}});
        EXPECT_EQ(missing.exitCode, 2);
        EXPECT_EQ(missing.err, "quimb-cli: no keyword given\nTry 'quimb-cli --help' for more.\n")
            << lang.toStdString();
        const CliRun unknown =
            Run({QStringLiteral("search"), QStringLiteral("--bogus"), QStringLiteral("x")},
                {lang, {}, {}, {}});
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_TRUE(unknown.err.startsWith("quimb-cli: Unknown option 'bogus'.\n"))
            << lang.toStdString() << ": " << unknown.err.toStdString();
        const CliRun help = Run({QStringLiteral("--help")}, {lang, {}, {}, {}});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("usage: quimb-cli search")) << help.out.toStdString();
    }
}

// What peers receive does not depend on the language: a magnet site's and a Torznab
// indexer's HTTP requests and an eD2k server's search packet, for a keyword with limits, are
// the same bytes under a Chinese and an English locale.
TEST_F(LanguageCliTest, RequestBytesAreTheSameInBothLanguages) {
    devnet::Ed2kServerConfig config;
    config.hits = 3;
    devnet::Ed2kServer& server = m_net.addEd2kServer(config);
    const QString keyword = QStringLiteral("星际 trek");
    const QStringList limits = {QStringLiteral("--type"), QStringLiteral("视频"),
                                QStringLiteral("--min-size"), QStringLiteral("700M"), keyword};
    struct Sent {
        std::vector<std::string> magnet;
        std::vector<std::string> torznab;
        std::vector<std::vector<std::uint8_t>> ed2k;
    };
    // The same hosts for both languages: their addresses are in the requests.
    RawHttpServer site;
    site.SetResponse("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    RawHttpServer indexer;
    indexer.SetResponse("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QUIMB_MAGNET_HOST"), QString::fromStdString(site.hostPort()));
    extra.insert(
        QStringLiteral("QUIMB_TORZNAB"),
        QStringLiteral("http://%1/api|k3y").arg(QString::fromStdString(indexer.hostPort())));
    // What a host received after its first before requests.
    const auto from = [](auto all, std::size_t before) {
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
        return all;
    };
    const auto sentUnder = [&](const QString& lang) {
        const std::size_t magnet = site.requests().size();
        const std::size_t torznab = indexer.requests().size();
        const std::size_t ed2k = server.requests().size();
        Run(QStringList{QStringLiteral("search")} + limits, {lang, {}, {}, {}}, extra);
        Run(QStringList{QStringLiteral("search"), QStringLiteral("--engine=torznab")} + limits,
            {lang, {}, {}, {}}, extra);
        const CliRun run =
            Run(QStringList{QStringLiteral("search"), QStringLiteral("--engine=ed2k")} + limits,
                {lang, {}, {}, {}}, extra);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return Sent{from(site.requests(), magnet), from(indexer.requests(), torznab),
                    from(server.requests(), ed2k)};
    };
    const Sent chinese = sentUnder(kZh);
    const Sent english = sentUnder(kEn);
    ASSERT_FALSE(chinese.magnet.empty());
    ASSERT_FALSE(chinese.torznab.empty());
    ASSERT_EQ(chinese.ed2k.size(), 1u);
    EXPECT_EQ(chinese.magnet, english.magnet);
    EXPECT_EQ(chinese.torznab, english.torznab);
    EXPECT_EQ(chinese.ed2k, english.ed2k);
    // The file type goes out as the protocol's word, whatever the language.
    const std::string packet(chinese.ed2k[0].begin(), chinese.ed2k[0].end());
    EXPECT_NE(packet.find("Video"), std::string::npos);
}

}  // namespace
