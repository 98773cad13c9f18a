#include "engine/results/ContentKey.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <limits>

namespace {

bool IsDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// 32 base32 letters (RFC 4648, either case) as the 20 bytes they hold, in hex; empty when
// text is not that.
QString Base32Hex(QStringView text) {
    if (text.size() != 32) return {};
    QByteArray bytes;
    bytes.reserve(20);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        std::uint32_t value = 0;
        if (u >= u'A' && u <= u'Z')
            value = u - u'A';
        else if (u >= u'a' && u <= u'z')
            value = u - u'a';
        else if (u >= u'2' && u <= u'7')
            value = u - u'2' + 26;
        else
            return {};
        buffer = (buffer << 5) | value;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return QString::fromLatin1(bytes.toHex());
}

// ed2k://|file|NAME|SIZE|HASH|...: "HASH/SIZE" of the hash after the first size, the hash
// lower-cased and the size without leading zeros. A link names its file by both: one hash
// with two sizes is two files.
QString Ed2kHashAndSize(const QString& link) {
    const QStringList parts = link.split(u'|');
    if (parts.size() < 5 || parts[1].compare(u"file", Qt::CaseInsensitive) != 0) return {};
    for (qsizetype i = 4; i < parts.size(); ++i) {
        const QString& size = parts[i - 1];
        if (!IsDigits(size) || !IsHexText(parts[i], 32)) continue;
        qsizetype zeros = 0;
        while (zeros + 1 < size.size() && size[zeros] == u'0') ++zeros;
        return parts[i].toLower() + u'/' + size.mid(zeros);
    }
    return {};
}

// The btih of a magnet link's exact topic, in lower-case hex.
QString MagnetBtih(const QString& link) {
    const qsizetype query = link.indexOf(u'?');
    if (query < 0) return {};
    static const QLatin1StringView kTopic("xt=urn:btih:");
    for (const QStringView field : QStringView(link).mid(query + 1).split(u'&')) {
        QString decoded = QUrl::fromPercentEncoding(field.toUtf8());
        if (!decoded.startsWith(kTopic, Qt::CaseInsensitive)) continue;
        const QStringView hash = QStringView(decoded).mid(kTopic.size());
        if (IsHexText(hash, 40)) return hash.toString().toLower();
        if (QString hex = Base32Hex(hash); !hex.isEmpty()) return hex;
    }
    return {};
}

void AddCount(std::optional<std::uint32_t>& into, const std::optional<std::uint32_t>& from) {
    if (!from) return;
    if (!into) {
        into = from;
        return;
    }
    const std::uint64_t sum = std::uint64_t{*into} + *from;
    into = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool IsHexText(QStringView text, qsizetype length) {
    if (text.size() != length) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QString ContentKeyOf(const SearchResult& row) {
    if (row.link.startsWith(u"ed2k:", Qt::CaseInsensitive)) {
        const QString file = Ed2kHashAndSize(row.link);
        return file.isEmpty() ? QString() : QStringLiteral("ed2k:") + file;
    }
    // Only a hash the link itself carries: an indexer's info hash beside an http link is a
    // claim nothing checks, and the link may fetch anything.
    if (row.link.startsWith(u"magnet:", Qt::CaseInsensitive)) {
        if (const QString hash = MagnetBtih(row.link); !hash.isEmpty())
            return QStringLiteral("btih:") + hash;
    }
    return {};
}

void TakeInSameContent(SearchResult& into, const SearchResult& from) {
    AddSourceCounts(into, from);
    const auto keep = [&into](const QString& link) {
        if (into.otherLinks.size() >= kMaxOtherLinks || link.isEmpty() || link == into.link ||
            into.otherLinks.contains(link))
            return;
        into.otherLinks.append(link);
    };
    keep(from.link);
    for (const QString& link : from.otherLinks) keep(link);
}

void AddSourceCounts(SearchResult& into, const SearchResult& from) {
    AddCount(into.sources, from.sources);
    AddCount(into.completeSources, from.completeSources);
    AddCount(into.seeders, from.seeders);
    AddCount(into.peers, from.peers);
}
