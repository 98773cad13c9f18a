#include "engine/ed2k/SearchAnswerDecoder.h"

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/ed2k/Ed2kTags.h"
#include "engine/net/Inflate.h"

namespace ed2k {

namespace {

// Longer names are cut to this many bytes: the rule of every engine's rows.
constexpr auto kNameBytes = static_cast<std::size_t>(row_bounds::kMaxNameBytes);

// Besides letters, digits and "-._~", the marks that go into a link as they are.
constexpr char kKeptMarks[] = "!*'()[],&#";

// UTF-8 of whole code points; half a surrogate pair alone becomes the replacement character.
QByteArray Utf8OfCodePoints(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder(text);
}

char16_t* WriteLatin1(std::string_view text, char16_t* out) {
    for (const char c : text) *out++ = static_cast<unsigned char>(c);
    return out;
}

// Source counts are small numbers, mostly: their texts are made once and shared.

QString NameFromBytes(const std::uint8_t* bytes, std::size_t size) {
    const bool cut = size > kNameBytes;
    std::size_t length = std::min(size, kNameBytes);
    if (const void* zero = std::memchr(bytes, 0, length); zero != nullptr)
        length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
    if (cut) {
        // Drop a character whose bytes did not all fit.
        std::size_t lead = length;
        while (lead > 0 && (bytes[lead - 1] & 0xC0) == 0x80) --lead;
        if (lead > 0 && bytes[lead - 1] >= 0xC0) {
            const std::uint8_t b = bytes[lead - 1];
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (length - (lead - 1) < need) length = lead - 1;
        }
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
}

// The fields of one record that make a result.
struct Record {
    const std::uint8_t* hash = nullptr;
    const std::uint8_t* name = nullptr;
    std::size_t nameLength = 0;
    bool hasName = false;
    bool hasSize = false;
    std::uint64_t size = 0;
    bool hasSizeHigh = false;
    std::uint64_t sizeHigh = 0;
    bool hasSources = false;
    std::uint64_t sources = 0;
    bool hasComplete = false;
    std::uint64_t complete = 0;

    void take(const Tag& tag) {
        // The first tag of each kind counts.
        switch (tag.id) {
            case kTagIdName:
                if (tag.isString && !hasName) {
                    hasName = true;
                    name = tag.string;
                    nameLength = tag.stringLength;
                }
                break;
            case kTagIdSize:
                keep(tag, hasSize, size);
                break;
            case kTagIdSizeHigh:
                keep(tag, hasSizeHigh, sizeHigh);
                break;
            case kTagIdSources:
                keep(tag, hasSources, sources);
                break;
            case kTagIdCompleteSources:
                keep(tag, hasComplete, complete);
                break;
            default:
                break;
        }
    }

    std::uint64_t fileSize() const {
        // A 32-bit size with its high half in a tag of its own, or a 64-bit size whole.
        if (hasSizeHigh && size <= 0xFFFFFFFFu) return size | ((sizeHigh & 0xFFFFFFFFu) << 32);
        return size;
    }

private:
    static void keep(const Tag& tag, bool& has, std::uint64_t& value) {
        if (!tag.isInteger || has) return;
        has = true;
        value = tag.integer;
    }
};

std::uint32_t Count32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

// "ed2k://|file|NAME|SIZE|HASH|/", made at its exact size: an answer holds thousands of links,
// and every spare byte counts.
QString FileLink(const QString& name, std::uint64_t size, const std::uint8_t* hash) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const QByteArray encodedName = Utf8OfCodePoints(name).toPercentEncoding(kKeptMarks);
    char sizeDigits[24];
    const std::string_view sizeText(
        sizeDigits, static_cast<std::size_t>(std::to_chars(sizeDigits, sizeDigits + 24, size).ptr -
                                             sizeDigits));
    constexpr std::string_view kStart = "ed2k://|file|";
    QString link(
        static_cast<qsizetype>(kStart.size() + sizeText.size() + 32 + 4) + encodedName.size(),
        Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(link.data());
    out = WriteLatin1(kStart, out);
    out = WriteLatin1(
        std::string_view(encodedName.constData(), static_cast<std::size_t>(encodedName.size())),
        out);
    *out++ = u'|';
    out = WriteLatin1(sizeText, out);
    *out++ = u'|';
    for (int i = 0; i < 16; ++i) {
        *out++ = kHex[hash[i] >> 4];
        *out++ = kHex[hash[i] & 15];
    }
    WriteLatin1("|/", out);
    return link;
}

// A file row as a server's answer makes it; false when the row breaks the row bounds.
bool FillFileRow(SearchResult& row, QString name, std::uint64_t size, const std::uint8_t* hash,
                 std::uint32_t sources, std::uint32_t completeSources, const QString& engine) {
    row.link = FileLink(name, size, hash);
    row.name = std::move(name);
    row.size = size;
    row.sources = sources;
    row.completeSources = completeSources;
    row.engine = engine;
    return FitResultRow(row);
}

class Decoder {
public:
    Decoder(QList<SearchResult>& results, int maxResults)
        : m_results(results), m_maxResults(maxResults) {}

    // The payload: a 32-bit result count, then the records. Returns the count, as a signed
    // number: positive when results were announced.
    int payload(const std::uint8_t* data, std::size_t size) {
        ByteReader reader(data, size);
        std::uint32_t announced = 0;
        if (!reader.u32(announced)) return 0;
        const auto count = static_cast<std::int32_t>(announced);
        // The bytes bound the loop too, whatever the count.
        for (std::int32_t i = 0; i < count && m_appended < m_maxResults; ++i)
            if (!ReadRecord(reader)) break;
        return count;
    }

private:
    // Reads one record and appends its result when it has a name and a size. False when the
    // rest of the answer cannot be read (cut short, or a tag of unknown type).
    bool ReadRecord(ByteReader& reader) {
        Record record;
        std::uint32_t tagCount = 0;
        if (!reader.bytes(16, record.hash) || !reader.skip(4 + 2) || !reader.u32(tagCount))
            return false;
        Tag tag;
        for (std::uint32_t t = 0; t < tagCount; ++t) {
            if (ReadTag(reader, tag) != TagResult::Read) return false;
            record.take(tag);
        }
        if (record.hasName && record.hasSize) Append(record);
        return true;
    }

    void Append(const Record& record) {
        QString name = NameFromBytes(record.name, record.nameLength);
        if (name.isEmpty()) return;  // a row needs a name
        SearchResult& result = m_results.emplace_back();
        if (!FillFileRow(result, std::move(name), record.fileSize(), record.hash,
                         Count32(record.sources), Count32(record.complete),
                         QStringLiteral("ed2k"))) {
            m_results.removeLast();
            return;
        }
        ++m_appended;
    }

    QList<SearchResult>& m_results;
    int m_maxResults;
    int m_appended = 0;
};

}  // namespace

QString ResultNameFromBytes(const std::uint8_t* bytes, std::size_t size) {
    return NameFromBytes(bytes, size);
}

SearchResult FileRow(QString name, std::uint64_t size, const std::uint8_t* hash,
                     std::uint32_t sources, std::uint32_t completeSources, const QString& engine) {
    SearchResult result;
    // The name is cut as answers are read, so the link fits: only the size rule applies here.
    FillFileRow(result, std::move(name), size, hash, sources, completeSources, engine);
    return result;
}

QString PercentEncodeUtf8(const QString& text) {
    return QString::fromLatin1(Utf8OfCodePoints(text).toPercentEncoding(kKeptMarks));
}

int DecodeSearchAnswer(const std::uint8_t* answer, std::size_t received,
                       QList<SearchResult>& results, int maxResults) {
    received = std::min(received, kAnswerAreaSize);
    Decoder decoder(results, maxResults);
    // Protocol byte, length and opcode are passed over: the caller has read one whole packet.
    if (received > 0 && answer[0] == 0xE3)
        return received > 6 ? decoder.payload(answer + 6, received - 6) : 0;
    // The zlib stream starts at byte 6; an answer that inflates only in part gives that part.
    if (received <= 6) return 0;
    const Inflated inflated =
        InflateBounded(QByteArrayView(answer + 6, static_cast<qsizetype>(received - 6)),
                       static_cast<qsizetype>(kInflatedReadSize));
    return decoder.payload(reinterpret_cast<const std::uint8_t*>(inflated.bytes.constData()),
                           static_cast<std::size_t>(inflated.bytes.size()));
}

int DecodeSearchAnswer(const std::uint8_t* answer, std::size_t received, QStringList& results,
                       std::vector<std::uint32_t>* completeSources, int maxResults) {
    QList<SearchResult> found;
    const int count = DecodeSearchAnswer(answer, received, found, maxResults);
    for (const SearchResult& result : found) {
        results << result.name << ResultSizeText(result) << ResultSourcesText(result)
                << result.link;
        if (completeSources != nullptr) completeSources->push_back(*result.completeSources);
    }
    return count;
}

}  // namespace ed2k
