#include "engine/torznab/TorznabAnswer.h"

#include <QXmlStreamReader>

#include "engine/results/ContentKey.h"

namespace {

// A size in bytes; a negative one, or one past what a row knows, is none.
std::optional<std::uint64_t> ReadBytes(QStringView text) {
    text = text.trimmed();
    if (text.startsWith(u'-')) return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > row_bounds::kMaxSize) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::optional<std::uint32_t> ReadCount(QStringView text) {
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

QString AttributeText(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.name() == name) return attribute.value().toString();
    return {};
}

struct ItemFields {
    QString title;
    QString link;
    QString enclosureUrl;
    std::optional<std::uint64_t> sizeElement;
    std::optional<std::uint64_t> enclosureLength;
    std::optional<std::uint64_t> sizeAttribute;
    std::optional<std::uint32_t> seeders;
    std::optional<std::uint32_t> peers;
    QString magnetUrl;
    QString infoHash;
};

// The item the reader stands on (its start tag just read), up to its end tag.
ItemFields ReadItem(QXmlStreamReader& xml) {
    ItemFields item;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth-- == 0) break;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (depth == 0 && name == u"title") {
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (depth == 0 && name == u"link") {
            item.link = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (depth == 0 && name == u"size") {
            item.sizeElement =
                ReadBytes(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (depth == 0 && name == u"enclosure") {
            const QXmlStreamAttributes attributes = xml.attributes();
            item.enclosureUrl = AttributeText(attributes, u"url").trimmed();
            item.enclosureLength = ReadBytes(AttributeText(attributes, u"length"));
            ++depth;
        } else if (depth == 0 && name == u"attr") {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString attrName = AttributeText(attributes, u"name").toLower();
            const QString value = AttributeText(attributes, u"value");
            if (attrName == u"size")
                item.sizeAttribute = ReadBytes(value);
            else if (attrName == u"seeders")
                item.seeders = ReadCount(value);
            else if (attrName == u"peers")
                item.peers = ReadCount(value);
            else if (attrName == u"magneturl")
                item.magnetUrl = value.trimmed();
            else if (attrName == u"infohash")
                item.infoHash = value.trimmed();
            ++depth;
        } else {
            ++depth;
        }
    }
    return item;
}

SearchResult RowOf(const ItemFields& item) {
    SearchResult row;
    row.name = item.title.trimmed();
    row.size = item.sizeAttribute ? item.sizeAttribute
               : item.sizeElement ? item.sizeElement
                                  : item.enclosureLength;
    row.seeders = item.seeders;
    row.sources = item.seeders;
    row.peers = item.peers;
    if (IsHexText(item.infoHash, 40)) row.infoHash = item.infoHash.toLower();
    row.link = !item.magnetUrl.isEmpty() ? item.magnetUrl
               : !item.link.isEmpty()    ? item.link
                                         : item.enclosureUrl;
    row.engine = QStringLiteral("torznab");
    row.linkIsDownload = true;
    return row;
}

void ReadError(QXmlStreamReader& xml, std::optional<int>& code, QString& description) {
    const QXmlStreamAttributes attributes = xml.attributes();
    bool ok = false;
    const int value = AttributeText(attributes, u"code").trimmed().toInt(&ok);
    code = ok ? value : -1;
    description = AttributeText(attributes, u"description").simplified();
}

QString ReaderProblem(const QXmlStreamReader& xml) {
    return QStringLiteral("not XML (%1, line %2)").arg(xml.errorString()).arg(xml.lineNumber());
}

}  // namespace

TorznabAnswer ReadTorznabAnswer(const QByteArray& bytes, int maxRows) {
    TorznabAnswer answer;
    QXmlStreamReader xml(bytes);
    bool rootSeen = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (!rootSeen) {
            rootSeen = true;
            if (name == u"error") {
                ReadError(xml, answer.errorCode, answer.errorDescription);
                return answer;
            }
            if (name != u"rss" && name != u"RDF") {
                answer.unreadable =
                    QStringLiteral("not an RSS feed (its root is <%1>)").arg(name.left(40));
                return answer;
            }
            continue;
        }
        if (name == u"item") {
            const ItemFields item = ReadItem(xml);
            ++answer.items;
            if (item.title.trimmed().isEmpty()) continue;
            SearchResult row = RowOf(item);
            if (row.link.isEmpty() || !FitResultRow(row) || answer.rows.size() >= maxRows) continue;
            answer.rows.append(std::move(row));
        } else if (name == u"response") {
            const QXmlStreamAttributes attributes = xml.attributes();
            bool ok = false;
            const qint64 offset = AttributeText(attributes, u"offset").trimmed().toLongLong(&ok);
            if (ok && offset >= 0) answer.offset = offset;
            const qint64 total = AttributeText(attributes, u"total").trimmed().toLongLong(&ok);
            if (ok && total >= 0) answer.total = total;
        } else if (name == u"error") {
            ReadError(xml, answer.errorCode, answer.errorDescription);
        }
    }
    if (xml.hasError()) {
        // A feed cut short keeps the items read so far; text that is no XML at all is unreadable.
        if (answer.rows.isEmpty() && answer.items == 0) answer.unreadable = ReaderProblem(xml);
    } else if (!rootSeen) {
        answer.unreadable = QStringLiteral("empty answer");
    }
    return answer;
}

TorznabCaps ReadTorznabCaps(const QByteArray& bytes) {
    TorznabCaps caps;
    QXmlStreamReader xml(bytes);
    bool rootSeen = false;
    bool inCategories = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"categories")
            inCategories = false;
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (!rootSeen) {
            rootSeen = true;
            if (name == u"error") {
                ReadError(xml, caps.errorCode, caps.errorDescription);
                return caps;
            }
            if (name != u"caps") {
                caps.unreadable = QStringLiteral("not a capabilities answer (its root is <%1>)")
                                      .arg(name.left(40));
                return caps;
            }
            continue;
        }
        if (name == u"categories") {
            inCategories = true;
        } else if (inCategories && (name == u"category" || name == u"subcat")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            TorznabCategory category{AttributeText(attributes, u"id").trimmed(),
                                     AttributeText(attributes, u"name").simplified()};
            if (!category.id.isEmpty() && caps.categories.size() < 10000)
                caps.categories.append(category);
        }
    }
    if (xml.hasError() && caps.categories.isEmpty())
        caps.unreadable = ReaderProblem(xml);
    else if (!rootSeen)
        caps.unreadable = QStringLiteral("empty answer");
    return caps;
}
