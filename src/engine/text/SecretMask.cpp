#include "engine/text/SecretMask.h"

#include <QByteArray>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <vector>

namespace {

const QString kMask = QStringLiteral("…");

// Base64 stretches shorter than this are left alone: they would hide ordinary words.
constexpr qsizetype kMinBase64Length = 8;

char32_t Folded(char32_t c) {
    return QChar::toCaseFolded(c);
}

// The code point at text[i]; units gets its UTF-16 units.
char32_t CodePointAt(QStringView text, qsizetype i, int& units) {
    const char16_t c = text[i].unicode();
    units = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    return c;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The byte of "%HH" at text[i], or -1.
int PercentByteAt(QStringView text, qsizetype i) {
    if (i + 2 >= text.size() || text[i] != u'%') return -1;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Where a percent-encoded byte at text[i] ends, once or twice encoded ("%2F", "%252F").
void PercentByteEnds(QStringView text, qsizetype i, int byte, bool foldAscii,
                     std::vector<qsizetype>& ends) {
    const auto same = [byte, foldAscii](int found) {
        if (found == byte) return true;
        return foldAscii && found >= 0 && Folded(char32_t(found)) == Folded(char32_t(byte));
    };
    const int once = PercentByteAt(text, i);
    if (once < 0) return;
    if (same(once)) ends.push_back(i + 3);
    if (once == 0x25 && i + 4 < text.size()) {
        const int high = HexDigit(text[i + 3]);
        const int low = HexDigit(text[i + 4]);
        if (high >= 0 && low >= 0 && same(high * 16 + low)) ends.push_back(i + 5);
    }
}

struct NamedReference {
    const char16_t* name;
    char32_t value;
};
// The references an echo of a key's characters can hold (letters and digits are never escaped).
constexpr std::array<NamedReference, 28> kNamedReferences = {{
    {u"amp", u'&'},    {u"lt", u'<'},     {u"gt", u'>'},     {u"quot", u'"'},   {u"apos", u'\''},
    {u"plus", u'+'},   {u"sol", u'/'},    {u"equals", u'='}, {u"percnt", u'%'}, {u"num", u'#'},
    {u"excl", u'!'},   {u"quest", u'?'},  {u"colon", u':'},  {u"semi", u';'},   {u"comma", u','},
    {u"period", u'.'}, {u"lowbar", u'_'}, {u"hyphen", u'-'}, {u"dollar", u'$'}, {u"ast", u'*'},
    {u"lpar", u'('},   {u"rpar", u')'},   {u"commat", u'@'}, {u"Hat", u'^'},    {u"bsol", u'\\'},
    {u"verbar", u'|'}, {u"grave", u'`'},  {u"tilde", u'~'},
}};

// Where a character reference ("&#43;", "&#x2b;", "&plus;") at text[i] standing for k ends.
// The "&" may itself be escaped once more ("&amp;#43;").
void ReferenceEnds(QStringView text, qsizetype i, char32_t k, std::vector<qsizetype>& ends) {
    if (text[i] != u'&') return;
    std::array<qsizetype, 2> starts = {i + 1, -1};
    if (text.sliced(i + 1).startsWith(u"amp;", Qt::CaseInsensitive)) starts[1] = i + 5;
    for (const qsizetype start : starts) {
        if (start < 0 || start >= text.size()) continue;
        qsizetype q = start;
        if (text[q] == u'#') {
            ++q;
            const bool hex = q < text.size() && (text[q] == u'x' || text[q] == u'X');
            if (hex) ++q;
            char32_t value = 0;
            const qsizetype digitsStart = q;
            for (; q < text.size() && q - digitsStart < 8; ++q) {
                const char16_t u = text[q].unicode();
                const int digit = hex ? HexDigit(text[q]) : u >= u'0' && u <= u'9' ? u - u'0' : -1;
                if (digit < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
            if (q == digitsStart || Folded(value) != Folded(k)) continue;
            // HTML lets a numeric reference end without its ";".
            ends.push_back(q < text.size() && text[q] == u';' ? q + 1 : q);
            continue;
        }
        const qsizetype semicolon = text.sliced(q).left(8).indexOf(u';');
        if (semicolon <= 0) continue;
        const QStringView name = text.sliced(q, semicolon);
        for (const NamedReference& reference : kNamedReferences)
            if (reference.value == k && name == QStringView(reference.name))
                ends.push_back(q + semicolon + 1);
    }
}

// A secret's characters, and every place in a text where one of its forms ends.
class SecretMatcher {
public:
    SecretMatcher(QStringView text, const QString& secret) : m_text(text) {
        for (qsizetype i = 0; i < secret.size();) {
            int units = 1;
            const char32_t c = CodePointAt(secret, i, units);
            m_secret.push_back(c);
            m_bytes.push_back(QString::fromUcs4(&c, 1).toUtf8());
            i += units;
        }
    }

    // The end of the longest form of the secret starting at text[i], or -1.
    qsizetype matchAt(qsizetype i) const {
        std::vector<qsizetype> at = {i};
        std::vector<qsizetype> next;
        for (std::size_t k = 0; k < m_secret.size() && !at.empty(); ++k) {
            next.clear();
            for (const qsizetype p : at) characterEnds(p, k, next);
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            at.swap(next);
        }
        return at.empty() ? -1 : at.back();
    }

private:
    // Where the secret's k-th character, written in any form at text[p], ends.
    void characterEnds(qsizetype p, std::size_t k, std::vector<qsizetype>& ends) const {
        if (p >= m_text.size()) return;
        const char32_t c = m_secret[k];
        int units = 1;
        if (Folded(CodePointAt(m_text, p, units)) == Folded(c)) ends.push_back(p + units);
        if (c == u' ' && m_text[p] == u'+') ends.push_back(p + 1);
        if (m_text[p] == u'%') {
            // Every UTF-8 byte of the character encoded, each once or twice.
            const QByteArray& bytes = m_bytes[k];
            std::vector<qsizetype> at = {p};
            std::vector<qsizetype> next;
            for (const char byte : bytes) {
                next.clear();
                for (const qsizetype q : at)
                    PercentByteEnds(m_text, q, static_cast<unsigned char>(byte), bytes.size() == 1,
                                    next);
                at.swap(next);
            }
            ends.insert(ends.end(), at.begin(), at.end());
        }
        ReferenceEnds(m_text, p, c, ends);
    }

    QStringView m_text;
    std::vector<char32_t> m_secret;
    std::vector<QByteArray> m_bytes;
};

// The stretches of base64 that only the secret's bytes make, at each of the three alignments
// it can have inside a longer base64 text, in both alphabets; and the whole encoding of the
// secret alone.
QStringList Base64Forms(const QString& secret) {
    const QByteArray bytes = secret.toUtf8();
    QStringList forms;
    const auto add = [&forms](const QByteArray& standard) {
        for (const QByteArray& form :
             {standard, QByteArray(standard).replace('+', '-').replace('/', '_')})
            if (form.size() >= kMinBase64Length && !forms.contains(QString::fromLatin1(form)))
                forms << QString::fromLatin1(form);
    };
    add(bytes.toBase64());
    add(bytes.toBase64(QByteArray::OmitTrailingEquals));
    for (qsizetype offset = 0; offset < 3; ++offset) {
        const QByteArray encoded =
            (QByteArray(offset, '\0') + bytes).toBase64(QByteArray::OmitTrailingEquals);
        // A character holds 6 bits: those before the secret's first whole one mix in what
        // precedes it, and a last partial one mixes in what follows.
        const qsizetype first = (offset * 8 + 5) / 6;
        const qsizetype end = (offset + bytes.size()) * 8 / 6;
        if (end > first) add(encoded.mid(first, end - first));
    }
    // Longest first, so that a whole encoding is masked as one.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return forms;
}

}  // namespace

QString MaskSecret(const QString& text, const QString& secret) {
    if (secret.isEmpty() || text.isEmpty()) return text;
    QString plain = text;
    for (const QString& form : Base64Forms(secret)) plain.replace(form, kMask);
    const SecretMatcher matcher(plain, secret);
    QString masked;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < plain.size();) {
        const qsizetype end = matcher.matchAt(i);
        if (end <= i) {
            ++i;
            continue;
        }
        masked += QStringView(plain).sliced(copied, i - copied);
        masked += kMask;
        copied = i = end;
    }
    if (copied == 0) return plain;
    masked += QStringView(plain).sliced(copied);
    return masked;
}
