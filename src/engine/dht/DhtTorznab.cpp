#include "engine/dht/DhtTorznab.h"

#include <QXmlStreamWriter>

#include "engine/dht/DhtEngine.h"

namespace {

struct Category {
    int id;
    const char* name;
    DhtKind kind;
};
const Category kCategories[] = {
    {2000, "Movies", DhtKind::Video},   {3000, "Audio", DhtKind::Audio},
    {4000, "PC", DhtKind::Program},     {5000, "TV", DhtKind::Video},
    {7000, "Books", DhtKind::Document}, {8000, "Other", DhtKind::Other},
};

// text without what XML 1.0 cannot carry (control characters, unpaired surrogates,
// U+FFFE and U+FFFF).
QString XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
            (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        out += c;
    }
    return out;
}

QByteArray ErrorXml(int code, const QString& description) {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("error"));
    xml.writeAttribute(QStringLiteral("code"), QString::number(code));
    xml.writeAttribute(QStringLiteral("description"), description);
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

QByteArray CapsXml() {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("caps"));
    xml.writeEmptyElement(QStringLiteral("server"));
    xml.writeAttribute(QStringLiteral("title"), QStringLiteral("Quimb DHT"));
    xml.writeEmptyElement(QStringLiteral("limits"));
    xml.writeAttribute(QStringLiteral("max"), QString::number(dht_torznab::kMaxLimit));
    xml.writeAttribute(QStringLiteral("default"), QString::number(dht_torznab::kMaxLimit));
    xml.writeStartElement(QStringLiteral("searching"));
    for (const char* function : {"search", "tv-search", "movie-search"}) {
        xml.writeEmptyElement(QLatin1String(function));
        xml.writeAttribute(QStringLiteral("available"), QStringLiteral("yes"));
        xml.writeAttribute(QStringLiteral("supportedParams"), QStringLiteral("q"));
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("categories"));
    for (const Category& category : kCategories) {
        xml.writeEmptyElement(QStringLiteral("category"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(category.id));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(category.name));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

void Attr(QXmlStreamWriter& xml, const QString& name, const QString& value) {
    xml.writeEmptyElement(QStringLiteral("torznab:attr"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("value"), value);
}

QByteArray FeedXml(const QList<DhtIndexRow>& rows, qint64 offset) {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2005/Atom"), QStringLiteral("atom"));
    xml.writeNamespace(QStringLiteral("http://torznab.com/schemas/2015/feed"),
                       QStringLiteral("torznab"));
    xml.writeNamespace(QStringLiteral("http://www.newznab.com/DTD/2010/feeds/attributes/"),
                       QStringLiteral("newznab"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Quimb DHT"));
    xml.writeEmptyElement(QStringLiteral("newznab:response"));
    xml.writeAttribute(QStringLiteral("offset"), QString::number(offset));
    for (const DhtIndexRow& row : rows) {
        // The link is the engine's own, so that both give the same row.
        const SearchResult result = DhtResultRow(row);
        const QString size = QString::number(row.totalSize);
        const QString peers = QString::number(std::max(0, row.peers));
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("title"), XmlText(row.name));
        xml.writeTextElement(QStringLiteral("guid"), result.infoHash);
        xml.writeTextElement(QStringLiteral("link"), result.link);
        xml.writeTextElement(QStringLiteral("pubDate"),
                             row.firstSeen.toUTC().toString(Qt::RFC2822Date));
        xml.writeTextElement(QStringLiteral("size"), size);
        xml.writeEmptyElement(QStringLiteral("enclosure"));
        xml.writeAttribute(QStringLiteral("url"), result.link);
        xml.writeAttribute(QStringLiteral("length"), size);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("application/x-bittorrent"));
        for (int category : DhtTorznabCategories(row.kind)) {
            xml.writeTextElement(QStringLiteral("category"), QString::number(category));
            Attr(xml, QStringLiteral("category"), QString::number(category));
        }
        Attr(xml, QStringLiteral("size"), size);
        Attr(xml, QStringLiteral("files"), QString::number(row.fileCount));
        Attr(xml, QStringLiteral("seeders"), peers);
        Attr(xml, QStringLiteral("peers"), peers);
        Attr(xml, QStringLiteral("infohash"), result.infoHash);
        Attr(xml, QStringLiteral("magneturl"), result.link);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

// A number from 0 up to most; fallback when absent, nothing when it is not one.
std::optional<qint64> Number(const QUrlQuery& request, const QString& name, qint64 fallback,
                             qint64 most) {
    if (!request.hasQueryItem(name)) return fallback;
    bool ok = false;
    const qint64 value = request.queryItemValue(name, QUrl::FullyDecoded).trimmed().toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return std::min(value, most);
}

}  // namespace

QList<int> DhtTorznabCategories(DhtKind kind) {
    QList<int> ids;
    for (const Category& category : kCategories)
        if (category.kind == kind) ids << category.id;
    return ids;
}

DhtTorznabReply DhtTorznabService::answer(const QUrlQuery& request) {
    if (!m_key.isEmpty()) {
        const QByteArray given =
            request.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
        const QByteArray key = m_key.toUtf8();
        // The same time for every wrong key of a length.
        unsigned char differs = given.size() != key.size() ? 1 : 0;
        for (qsizetype i = 0; i < given.size(); ++i)
            differs |= static_cast<unsigned char>(given[i] ^ key[i % key.size()]);
        if (differs != 0) return {200, ErrorXml(100, QStringLiteral("Incorrect user credentials"))};
    }
    const QString function = request.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    if (function.isEmpty()) return {200, ErrorXml(200, QStringLiteral("Missing parameter (t)"))};
    if (function == u"caps") return {200, CapsXml()};
    if (function != u"search" && function != u"tvsearch" && function != u"movie")
        return {200, ErrorXml(202, QStringLiteral("No such function (%1)").arg(function.left(40)))};
    DhtIndexQuery query;
    query.expression = request.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).left(1000);
    const auto limit =
        Number(request, QStringLiteral("limit"), dht_torznab::kMaxLimit, dht_torznab::kMaxLimit);
    const auto offset = Number(request, QStringLiteral("offset"), 0, 100000000);
    if (!limit || !offset)
        return {200, ErrorXml(201, QStringLiteral("Incorrect parameter (limit or offset)"))};
    query.limit = static_cast<int>(*limit);
    query.offset = *offset;
    // In the dht engine's order, so that its pages and a search of the engine agree.
    query.unrankedFirst = DhtEngine::kFirstRows;
    const QString categories = request.queryItemValue(QStringLiteral("cat"), QUrl::FullyDecoded);
    if (!categories.trimmed().isEmpty()) {
        for (const QString& text : categories.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = text.trimmed().toInt(&ok);
            if (!ok) return {200, ErrorXml(201, QStringLiteral("Incorrect parameter (cat)"))};
            // A sub-category (2040 HD films) is its parent's.
            for (const Category& category : kCategories)
                if (category.id == id / 1000 * 1000) query.kinds.insert(category.kind);
        }
        if (query.kinds.isEmpty()) return {200, FeedXml({}, query.offset)};
    }
    bool ok = false;
    QList<DhtIndexRow> rows;
    {
        std::lock_guard lock(m_mutex);
        rows = m_index.search(query, &ok);
    }
    if (!ok) return {500, ErrorXml(900, QStringLiteral("The index could not be searched"))};
    return {200, FeedXml(rows, query.offset)};
}
