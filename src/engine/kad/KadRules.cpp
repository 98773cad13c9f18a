/*
 * Turns a search query into a Kad keyword lookup. KeywordWords splits and normalises the words;
 * MakeKeywordLookup picks the target word and builds the eD2k search tree through the ed2k
 * helpers. ClassOfAddress sorts IPv4 numbers into classes, and ContactFilter opens non-public
 * classes according to the bootstrap list. RowOfEntry picks the name, size and source tags of a
 * result, repairs the name and hands them to ed2k::FileRow.
 */
#include "engine/kad/KadRules.h"

#include <QStringDecoder>

#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/ed2k/SearchExpression.h"

namespace kad {

namespace {

// Counted in UTF-8 bytes, not characters: "ab" (2 bytes) is dropped while a single 3-byte CJK
// character is kept.
constexpr int kMinWordBytes = 3;
// RowOfEntry turns source counts above this into 0.
constexpr std::uint64_t kMaxSources = 65500;

bool Separates(QChar c) {
    return c.isSpace() || c.isPunct() || c.isSymbol() || c.category() == QChar::Other_Control;
}

}  // namespace

QStringList KeywordWords(const QString& query) {
    QStringList words;
    QString word;
    // Lower-cases before the repeat check, so "Foo foo" gives one word, "foo". Short words are
    // dropped only after the lower-casing.
    auto flush = [&] {
        if (word.isEmpty()) return;
        const QString lower = word.toLower();
        word.clear();
        if (lower.toUtf8().size() < kMinWordBytes || words.contains(lower)) return;
        words << lower;
    };
    // "The Foo-bar, ok" gives "the", "foo" and "bar"; "ok" is dropped as too short.
    for (const QChar c : query) {
        if (Separates(c))
            flush();
        else
            word += c;
    }
    flush();
    return words;
}

KeywordLookup MakeKeywordLookup(const QString& query, const SearchConstraints& constraints) {
    KeywordLookup lookup;
    const ed2k::SearchExpression expression = ed2k::SearchExpression::parse(query);
    if (!expression.isPlain()) {
        // Never a word the expression leaves out: its node holds only files with it.
        const QStringList words = KeywordWords(expression.wantedWords().join(QLatin1Char(' ')));
        if (words.isEmpty()) return lookup;
        lookup.word = words.first();
        lookup.target = KadId::ofKeyword(lookup.word);
        lookup.others = words.mid(1);
        lookup.tree = ed2k::AndTrees(expression.tree(), ed2k::ConstraintsTree(constraints));
        return lookup;
    }
    const QStringList words = KeywordWords(query);
    qsizetype best = -1;
    qsizetype bestBytes = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype bytes = words[i].toUtf8().size();
        // The strict > keeps the first of equal lengths: "abc defgh xyz" targets "defgh", with
        // "abc" and "xyz" as others.
        if (bytes > bestBytes) best = i, bestBytes = bytes;
    }
    // No usable word leaves the lookup default, with an empty word and no tree.
    if (best < 0) return lookup;
    lookup.word = words[best];
    lookup.target = KadId::ofKeyword(lookup.word);
    for (qsizetype i = 0; i < words.size(); ++i)
        if (i != best) lookup.others << words[i];
    lookup.tree =
        ed2k::AndTrees(ed2k::AndOfWords(lookup.others), ed2k::ConstraintsTree(constraints));
    return lookup;
}

QString RepairDoubleEncoding(const QString& name) {
    bool nonAscii = false;
    for (const QChar c : name) {
        // A character above 0xFF cannot be a Latin-1 reading of bytes, so the name is left as it
        // is; pure ASCII is also returned unchanged.
        if (c.unicode() > 0xFF) return name;
        nonAscii = nonAscii || c.unicode() >= 0x80;
    }
    if (!nonAscii) return name;
    const QByteArray bytes = name.toLatin1();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // U+00C3 U+00A9 becomes the bytes C3 A9, which decode to "é". Any invalid sequence keeps the
    // original name.
    const QString repaired = decoder(bytes);
    if (decoder.hasError()) return name;
    return repaired;
}

AddressClass ClassOfAddress(std::uint32_t ip) {
    // a and b are the first two octets: 0xAC100001 gives a = 172 and b = 16, which is Private.
    const std::uint32_t a = ip >> 24;
    const std::uint32_t b = (ip >> 16) & 0xFF;
    if (a == 127) return AddressClass::Loopback;
    if (a == 10 || (a == 172 && b >= 16 && b < 32) || (a == 192 && b == 168))
        return AddressClass::Private;
    // Also compares ip >> 8 against four fixed 24-bit prefixes; every first octet from 224 upward
    // counts as Reserved.
    if (a == 0 || (a == 100 && b >= 64 && b < 128) || (a == 169 && b == 254) ||
        (ip >> 8) == 0xC00000 || (ip >> 8) == 0xC00002 || (a == 198 && (b == 18 || b == 19)) ||
        (ip >> 8) == 0xC63364 || (ip >> 8) == 0xCB0071 || a >= 224)
        return AddressClass::Reserved;
    return AddressClass::Public;
}

ContactFilter::ContactFilter(const std::vector<Contact>& bootstrap) {
    // A single bootstrap contact in a class is enough to admit that whole class.
    for (const Contact& contact : bootstrap) {
        switch (ClassOfAddress(contact.ip)) {
            case AddressClass::Loopback:
                m_loopback = true;
                break;
            case AddressClass::Private:
                m_private = true;
                break;
            case AddressClass::Reserved:
                m_reserved = true;
                break;
            case AddressClass::Public:
                break;
        }
    }
}

bool ContactFilter::accepts(const Contact& contact) const {
    // These basic checks come before the class check: address 0 or all ones, UDP port 0, or
    // version 0 or 1 is always refused.
    if (contact.ip == 0 || contact.ip == 0xFFFFFFFFu || contact.udpPort == 0 ||
        contact.version <= 1)
        return false;
    switch (ClassOfAddress(contact.ip)) {
        case AddressClass::Public:
            return true;
        case AddressClass::Loopback:
            return m_loopback;
        case AddressClass::Private:
            return m_private;
        case AddressClass::Reserved:
            return m_reserved;
    }
    // Reached only for a value outside the enum.
    return false;
}

std::optional<SearchResult> RowOfEntry(const SearchEntry& entry, const QString& engine) {
    const Tag* name = nullptr;
    const Tag* size = nullptr;
    const Tag* sources = nullptr;
    const Tag* complete = nullptr;
    // The first tag of each kind counts.
    for (const Tag& tag : entry.tags) {
        const int id = tag.id();
        // The name must be a string tag. Size and source tags of a non-integer type are skipped,
        // so a later integer tag with that id can still count.
        if (id == kTagIdName && tag.type == kTagString && name == nullptr) name = &tag;
        if (!tag.isInteger()) continue;
        if (id == kTagIdSize && size == nullptr) size = &tag;
        if (id == kTagIdSources && sources == nullptr) sources = &tag;
        if (id == kTagIdCompleteSources && complete == nullptr) complete = &tag;
    }
    if (name == nullptr || size == nullptr) return std::nullopt;
    QString text = RepairDoubleEncoding(ed2k::ResultNameFromBytes(
        reinterpret_cast<const std::uint8_t*>(name->bytes.data()), name->bytes.size()));
    // A name that decodes to empty text gives no row.
    if (text.isEmpty()) return std::nullopt;
    auto count = [](const Tag* tag) -> std::uint32_t {
        // A missing count, or one above kMaxSources, becomes 0: 70000 sources reads as 0.
        if (tag == nullptr || tag->integer > kMaxSources) return 0;
        return static_cast<std::uint32_t>(tag->integer);
    };
    // The hash goes as its digest bytes, most significant first.
    return ed2k::FileRow(std::move(text), size->integer, entry.hash.bytes().data(), count(sources),
                         count(complete), engine);
}

}  // namespace kad
