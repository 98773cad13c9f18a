/*
 * Tests reading server.met data into a ServerTable. AddServerMet parses bytes and reports the
 * servers read, added, refused for lack of room and skipped, plus a damage text for bytes that
 * could not be read. AddServerMetFile and LoadServerMetFile take a HostLookup and finish through a
 * ServerMetDone callback; waitFor wraps them with Await so each call here returns the problem text
 * and stores the resulting table. Servers listed only by host name are resolved through a
 * HostNameLookup passed in by the test, or through the system resolver when loading a file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Await.h"
#include "engine/ed2k/HexText.h"
#include "engine/ed2k/ServerMet.h"
#include "engine/ed2k/ServerTable.h"

namespace {

// The file's servers added to table, waited on; what was wrong with the file.
QString waitFor(ServerTable& table,
                const std::function<void(HostLookup&, const ServerMetDone&)>& start) {
    // lookups lives only for this wait. The table and problem text that Await yields replace the
    // caller's table, and the problem text is returned.
    HostLookup lookups;
    const auto [added, problem] =
        Await<ServerTable, QString>([&](const ServerMetDone& done) { start(lookups, done); });
    table = added;
    return problem;
}

// The inner call has five arguments, so it resolves to the callback form and not to this
// three-argument wrapper.
QString AddServerMetFile(const QString& path, const QByteArray& data, ServerTable& table) {
    return waitFor(table, [&](HostLookup& lookups, const ServerMetDone& done) {
        AddServerMetFile(lookups, path, data, table, done);
    });
}

QString LoadServerMetFile(const QString& path, ServerTable& table) {
    return waitFor(table, [&](HostLookup& lookups, const ServerMetDone& done) {
        LoadServerMetFile(lookups, path, table, done);
    });
}

QByteArray Bytes(const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    QByteArray out(static_cast<qsizetype>((digits.size() + 1) / 2), '\0');
    HexTextToBytes(digits.data(), digits.size(), reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

// 1.2.3.4:4661 with a name (old-style string), a description and a compact integer tag.
const std::string kServerA =
    "01020304 3512 03000000 02 0100 01 0300 616263  02 0100 0B 0100 78  8987 05 ";
// 10.0.0.9:4242 with a short-string name and a string-named tag.
const std::string kServerB = "0A000009 9210 02000000 9301 787978  03 0500 7573657273 07000000 ";
// 192.168.1.20:80 without tags.
const std::string kServerC = "C0A80114 5000 00000000 ";

// Each of the first m_serverCount entries is rendered as "address:port", in table order.
std::vector<std::string> Servers(const ServerTable& table) {
    std::vector<std::string> servers;
    for (int i = 0; i < table.m_serverCount; ++i) {
        const ServerEntry& entry = table.m_serverTable[static_cast<std::size_t>(i)];
        servers.push_back(std::string(entry.address) + ":" + std::to_string(entry.port));
    }
    return servers;
}

// Both 0E and E0 are accepted as the first byte. The servers before the damage are kept, and the
// damage text names the position of the server where reading stopped. With a count of 4294967295,
// servers are read until the bytes run out.
TEST(ServerMet, ReadsGoodFilesAndKeepsWhatPrecedesTheDamage) {
    const std::string a = "1.2.3.4:4661", b = "10.0.0.9:4242", c = "192.168.1.20:80";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> servers;
        const char* damage;  // a piece of the message, or "" for none
    } cases[] = {
        {"three servers", "0E 03000000" + kServerA + kServerB + kServerC, {a, b, c}, ""},
        {"the newer first byte", "E0 01000000" + kServerB, {b}, ""},
        {"no servers", "E0 00000000", {}, ""},
        {"an empty file", "", {}, "empty"},
        {"another kind of file", "50 4B0304", {}, "not a server.met"},
        {"no count", "0E 0100", {}, "server count"},
        {"cut inside the second server",
         "0E 02000000" + kServerA + "0A000009 9210",
         {a},
         "inside server 2 of 2"},
        {"a count of 4 billion",
         "0E FFFFFFFF" + kServerA + kServerC,
         {a, c},
         "inside server 3 of 4294967295"},
        {"a tag of 4 GiB",
         "0E 02000000" + kServerA + "0A000009 9210 01000000 07 0100 55 FFFFFFFF 00",
         {a},
         "inside server 2"},
        {"a tag of unknown type",
         "0E 02000000" + kServerA + "0A000009 9210 01000000 0C 0100 55",
         {a},
         "unknown type 0x0c"},
        {"a tag count of 4 billion",
         "0E 01000000 0A000009 9210 FFFFFFFF 8901 00",
         {},
         "inside server 1"},
    };
    for (const auto& c : cases) {
        ServerTable table;
        const ServerMetReport report = AddServerMet(Bytes(c.file), table);
        EXPECT_EQ(Servers(table), c.servers) << c.what;
        EXPECT_EQ(report.added, static_cast<int>(c.servers.size())) << c.what;
        // An empty damage string means none is expected; otherwise it only has to appear somewhere
        // in the report's text.
        if (*c.damage == '\0')
            EXPECT_TRUE(report.damage.isEmpty()) << c.what << ": " << report.damage.toStdString();
        else
            EXPECT_TRUE(report.damage.contains(QLatin1String(c.damage)))
                << c.what << ": " << report.damage.toStdString();
    }
}

// A server already present at the same address and port is not added again; the same address on
// another port is added. All 3 records count as read, but only 1 is added.
TEST(ServerMet, JoinsTheListOnceEachAndWithinItsLimit) {
    ServerTable table;
    ParseServerList(QStringLiteral("svr:1.2.3.4:4661;svr:10.0.0.9:4243;"), table);
    // 1.2.3.4:4661 is there already; 10.0.0.9 is there on another port.
    ServerMetReport report =
        AddServerMet(Bytes("0E 03000000" + kServerA + kServerB + kServerA), table);
    EXPECT_EQ(Servers(table),
              (std::vector<std::string>{"1.2.3.4:4661", "10.0.0.9:4243", "10.0.0.9:4242"}));
    EXPECT_EQ(report.read, 3);
    EXPECT_EQ(report.added, 1);

    std::string list;
    for (int i = 0; i < 98; ++i) list += "svr:127.0.0." + std::to_string(i) + ":1;";
    ServerTable full;
    ParseServerList(QString::fromStdString(list), full);
    // 98 listed servers plus 2 added fill the table, so kCapacity is 100 and the third server is
    // counted as full.
    report = AddServerMet(Bytes("0E 03000000" + kServerA + kServerB + kServerC), full);
    EXPECT_EQ(full.m_serverCount, ServerTable::kCapacity);
    EXPECT_EQ(report.added, 2);
    EXPECT_EQ(report.full, 1);
    // Empty data for f.met yields a problem that starts with the file name and a colon.
    EXPECT_TRUE(AddServerMetFile(QStringLiteral("f.met"), {}, full).startsWith("f.met: "));
}

TEST(ServerMet, AFileThatCannotBeReadIsSaidSo) {
    QTemporaryDir dir;
    ServerTable table;
    const QString missing = dir.filePath(QStringLiteral("none.met"));
    EXPECT_TRUE(LoadServerMetFile(missing, table).contains(QStringLiteral("cannot open")));
    // Opening a folder fails, and the message names its path; neither failed load adds a server.
    EXPECT_TRUE(LoadServerMetFile(dir.path(), table).contains(dir.path()));  // a folder
    EXPECT_EQ(table.m_serverCount, 0);
}

// Old-style string tag 0x85: the server's dynamic host name.
std::string HostNameTag(const std::string& name) {
    // The length is written as two little-endian bytes, so "localhost" gives 0900.
    char length[8];
    std::snprintf(length, sizeof length, "%02X%02X", static_cast<unsigned>(name.size() & 0xFF),
                  static_cast<unsigned>(name.size() >> 8));
    std::string hex = "02 0100 85 " + std::string(length) + " ";
    for (const unsigned char c : name) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex + " ";
}

// A server listed by host name gets the address its name has; one without an address that can
// be dialled is skipped and named.
TEST(ServerMet, ServersListedByHostNameAreLookedUpOrSkipped) {
    // Server 1 resolves. Server 2's lookup fails. Server 3 has neither an address nor a name.
    // Server 4 resolves to 0.0.0.0. Server 5's address is 255.255.255.255. Server 6 already has an
    // address, so its name is ignored. Server 7's name gets no answer. Ports are little-endian, so
    // 3512 is 4661 and 3A12 is 4666.
    const std::string file =
        "0E 07000000"
        "00000000 3512 01000000 " +
        HostNameTag("ed2k.example") +                                 // 1
        "00000000 3612 01000000 " + HostNameTag("gone.example") +     // 2
        "00000000 3712 00000000 " +                                   // 3
        "00000000 3812 01000000 " + HostNameTag("zero.example") +     // 4
        "FFFFFFFF 3912 00000000 " +                                   // 5
        "01020304 3A12 01000000 " + HostNameTag("ignored.example") +  // 6
        "00000000 3B12 01000000 " + HostNameTag("slow.example");      // 7
    QStringList asked;
    // The fake lookup records the names it was given and answers for three of them; it leaves
    // slow.example out.
    const HostNameLookup lookUp = [&asked](const QStringList& names) {
        asked = names;
        return QHash<QString, HostAddress>{
            {QStringLiteral("ed2k.example"), {QStringLiteral("10.1.2.3"), {}}},
            {QStringLiteral("gone.example"), {{}, QStringLiteral("Host not found")}},
            {QStringLiteral("zero.example"), {QStringLiteral("0.0.0.0"), {}}},
        };
    };
    ServerTable table;
    const ServerMetReport report = AddServerMet(Bytes(file), table, lookUp);
    // Only the names of servers without an address are looked up.
    EXPECT_EQ(asked, (QStringList{"ed2k.example", "gone.example", "zero.example", "slow.example"}));
    EXPECT_EQ(Servers(table), (std::vector<std::string>{"10.1.2.3:4661", "1.2.3.4:4666"}));
    // All seven records are read, although only two are added.
    EXPECT_EQ(report.read, 7);
    EXPECT_EQ(
        report.skipped,
        (QStringList{"server 2 (gone.example): cannot look up the host name: Host not found",
                     "server 3: no address",
                     "server 4 (zero.example): the address 0.0.0.0 is no server",
                     "server 5: the address 255.255.255.255 is no server",
                     "server 7 (slow.example): cannot look up the host name: not looked up"}));
}

// The system's resolver, on a name every machine has.
TEST(ServerMet, TheSystemResolverLooksUpLocalhost) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.met"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file holds one server with address 0 on port 4661 and the host name localhost, so
    // loading must go through the system resolver.
    out.write(Bytes("E0 01000000 00000000 3512 01000000 " + HostNameTag("localhost")));
    out.close();
    ServerTable table;
    EXPECT_EQ(LoadServerMetFile(path, table), QString());
    EXPECT_EQ(Servers(table), std::vector<std::string>{"127.0.0.1:4661"});
}

}  // namespace
