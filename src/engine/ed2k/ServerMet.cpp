/*
 * Reads a server.met image into a ServerTable. Servers listed only by a dynamic host name have
 * that name looked up, and the result reports what was added, skipped, left out for lack of room
 * or damaged. AddServerMet first reads every entry and its tags into a list. It then asks the
 * lookup callback for all unresolved names in one call and adds the entries the table does not
 * hold yet, up to its capacity. AddServerMetFile runs it twice: once on a scratch copy only to
 * learn the names, then again with HostLookup's answers. The finished table and any problem text
 * go to done. LoadServerMetFile reads the file first and hands a read error to done through the
 * event loop as well.
 */
#include "engine/ed2k/ServerMet.h"

#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/ed2k/Ed2kTags.h"
#include "engine/ed2k/ServerTable.h"

namespace {

// A real list holds a few hundred servers; a larger file is no server list.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Scans the first m_serverCount entries, matching port and exact address text, so a server already
// in the table, or listed twice in the file, is added only once.
bool Holds(const ServerTable& table, const char* address, std::int32_t port) {
    for (int i = 0; i < table.m_serverCount; ++i) {
        const ServerEntry& entry = table.m_serverTable[static_cast<std::size_t>(i)];
        if (entry.port == port && std::strcmp(entry.address, address) == 0) return true;
    }
    return false;
}

// A host name from the file, fit for one line of a message: no control characters, not too long.
QString PrintableName(const QString& name) {
    QString printable;
    // Keeps at most 80 characters and replaces each non-printable one, so "a\nb" shows as "a?b".
    for (const QChar c : name.left(80)) printable += c.isPrint() ? c : QChar(u'?');
    return printable;
}

// The dynamic host name tag: the server is found by this name rather than its address.
constexpr int kDynamicHostNameTag = 0x85;

}  // namespace

ServerMetReport AddServerMet(QByteArrayView data, ServerTable& table,
                             const HostNameLookup& lookUp) {
    using namespace ed2k;
    ServerMetReport report;
    ByteReader reader(reinterpret_cast<const std::uint8_t*>(data.data()),
                      static_cast<std::size_t>(data.size()));
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    // On non-empty data the byte read always succeeds, so the message shows the file's real first
    // byte.
    if (!reader.u8(version) || (version != 0x0E && version != 0xE0)) {
        report.damage = data.isEmpty() ? QStringLiteral("the file is empty")
                                       : QStringLiteral("not a server.met file (first byte 0x%1)")
                                             .arg(version, 2, 16, QLatin1Char('0'));
        return report;
    }
    if (!reader.u32(count)) {
        report.damage = QStringLiteral("the file ends before its server count");
        return report;
    }
    // listed is the count the file claims; read counts entries parsed whole, and the two differ
    // when the file is cut short.
    report.listed = count;
    struct Listed {
        std::uint32_t number;  // 1-based, in the file
        QString address;       // dotted text; empty when only a host name is given
        QString hostName;
        std::uint16_t port;
    };
    QList<Listed> servers;
    // Each server takes at least 10 bytes, so the bytes bound the loop whatever the count.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* ip = nullptr;
        std::uint16_t port = 0;
        std::uint32_t tagCount = 0;
        // A short read leaves whole false, which skips the tags and ends the loop with damage.
        bool whole = reader.bytes(4, ip) && reader.u16(port) && reader.u32(tagCount);
        Tag tag;
        QString hostName;
        for (std::uint32_t t = 0; whole && t < tagCount; ++t) {
            const TagResult result = ReadTag(reader, tag);
            // Breaking here leaves this server out of read, and the damage check below stops the
            // outer loop.
            if (result == TagResult::UnknownType) {
                report.damage = QStringLiteral("server %1 has a tag of unknown type 0x%2")
                                    .arg(i + 1)
                                    .arg(tag.type, 2, 16, QLatin1Char('0'));
                break;
            }
            whole = result == TagResult::Read;
            // A later tag of the same id overwrites an earlier one.
            if (whole && tag.id == kDynamicHostNameTag && tag.isString)
                hostName = QString::fromUtf8(reinterpret_cast<const char*>(tag.string),
                                             static_cast<qsizetype>(tag.stringLength))
                               .trimmed();
        }
        // Servers read before the damage stay in the list and are still added below.
        if (!report.damage.isEmpty()) break;
        if (!whole) {
            report.damage =
                QStringLiteral("the file ends inside server %1 of %2").arg(i + 1).arg(count);
            break;
        }
        ++report.read;
        // The address's bytes in the order it is written; all zero when a host name stands for it.
        const quint32 address =
            quint32{ip[0]} << 24 | quint32{ip[1]} << 16 | quint32{ip[2]} << 8 | ip[3];
        servers.append(
            {i + 1, address == 0 ? QString() : QHostAddress(address).toString(), hostName, port});
    }

    QStringList names;
    for (const Listed& server : servers)
        if (server.address.isEmpty() && !server.hostName.isEmpty()) names << server.hostName;
    QHash<QString, HostAddress> resolved;
    // Without a callback, resolved stays empty and every host-name-only server is skipped as "not
    // looked up".
    if (!names.isEmpty() && lookUp) resolved = lookUp(names);

    for (Listed& server : servers) {
        const QString which = server.hostName.isEmpty()
                                  ? QStringLiteral("server %1").arg(server.number)
                                  : QStringLiteral("server %1 (%2)")
                                        .arg(server.number)
                                        .arg(PrintableName(server.hostName));
        if (server.address.isEmpty()) {
            if (server.hostName.isEmpty()) {
                report.skipped << which + QStringLiteral(": no address");
                continue;
            }
            // A name with no answer yields a default HostAddress, whose address is empty.
            const HostAddress found = resolved.value(server.hostName);
            if (found.address.isEmpty()) {
                report.skipped << which + QStringLiteral(": cannot look up the host name: ") +
                                      (found.error.isEmpty() ? QStringLiteral("not looked up")
                                                             : found.error);
                continue;
            }
            server.address = found.address;
        }
        // Neither reaches a server: "any address" dials this machine, broadcast nothing.
        if (server.address == QLatin1String("0.0.0.0") ||
            server.address == QLatin1String("255.255.255.255")) {
            report.skipped
                << which + QStringLiteral(": the address %1 is no server").arg(server.address);
            continue;
        }
        // Holds compares with strcmp, which matches how the entry stores the text: zero-filled and
        // cut one byte short of its field, so a terminating zero always remains.
        const QByteArray address = server.address.toLatin1();
        if (Holds(table, address.constData(), server.port)) continue;
        // Only new servers count as full; a duplicate was already dropped by Holds.
        if (table.m_serverCount >= ServerTable::kCapacity) {
            ++report.full;
            continue;
        }
        ServerEntry& entry = table.m_serverTable[static_cast<std::size_t>(table.m_serverCount++)];
        // Zeroing first gives the address its terminating zero and clears every other field before
        // port is set.
        std::memset(&entry, 0, sizeof entry);
        std::memcpy(entry.address, address.constData(),
                    std::min<std::size_t>(static_cast<std::size_t>(address.size()),
                                          sizeof entry.address - 1));
        entry.port = server.port;
        ++report.added;
    }
    return report;
}

bool ReadServerMetFile(const QString& path, QByteArray& data, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot open: %2").arg(path, file.errorString());
        return false;
    }
    // Reads at most kMaxFileBytes, so a longer file reads as one cut short, with damage for the
    // servers past the limit.
    data = file.read(kMaxFileBytes);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

namespace {

// Joins the skipped notes, the damage and the overflow into one line prefixed by the path; empty
// when there is nothing to say.
QString ServerMetProblem(const QString& path, const ServerMetReport& report) {
    QStringList notes = report.skipped;
    if (!report.damage.isEmpty()) {
        notes << QStringLiteral("%1; using the %2 server(s) read before it")
                     .arg(report.damage)
                     .arg(report.read);
    }
    if (report.full > 0) {
        notes << QStringLiteral("%1 server(s) left out: the list holds at most %2")
                     .arg(report.full)
                     .arg(ServerTable::kCapacity);
    }
    if (notes.isEmpty()) return {};
    return path + QStringLiteral(": ") + notes.join(QStringLiteral("; "));
}

}  // namespace

void AddServerMetFile(HostLookup& lookups, const QString& path, const QByteArray& data,
                      const ServerTable& table, ServerMetDone done) {
    // A first reading on a copy names the hosts to look up; the second adds the servers.
    QStringList names;
    // The scratch copy keeps the first pass from changing the table; its callback returns no
    // addresses, so that pass's report is thrown away.
    ServerTable scratch = table;
    AddServerMet(data, scratch, [&names](const QStringList& asked) {
        names = asked;
        return QHash<QString, HostAddress>{};
    });
    lookups.lookUp(
        names, kServerMetLookupMs,
        [path, data, table, done = std::move(done)](const QHash<QString, HostAddress>& found) {
            // The second pass starts from the original table again, so nothing from the scratch
            // pass is counted twice.
            ServerTable added = table;
            const ServerMetReport report =
                AddServerMet(data, added, [&found](const QStringList&) { return found; });
            done(added, ServerMetProblem(path, report));
        });
}

void LoadServerMetFile(HostLookup& lookups, const QString& path, const ServerTable& table,
                       ServerMetDone done) {
    QByteArray data;
    QString error;
    if (!ReadServerMetFile(path, data, error)) {
        // From the loop, as every other answer.
        QMetaObject::invokeMethod(
            &lookups, [table, error, done = std::move(done)] { done(table, error); },
            Qt::QueuedConnection);
        return;
    }
    AddServerMetFile(lookups, path, data, table, std::move(done));
}
