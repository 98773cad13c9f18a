#include "engine/ed2k/SearchExpression.h"

namespace ed2k {

namespace {

void AppendWord(std::vector<std::uint8_t>& out, const QString& word) {
    QByteArray utf8 = word.toUtf8();
    if (utf8.size() > 0xFFFF) utf8.truncate(0xFFFF);
    out.push_back(0x01);
    out.push_back(static_cast<std::uint8_t>(utf8.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(utf8.size() >> 8));
    out.insert(out.end(), utf8.begin(), utf8.end());
}

}  // namespace

std::vector<std::uint8_t> AndOfWords(const QStringList& words) {
    std::vector<std::uint8_t> out;
    for (qsizetype i = 1; i < words.size(); ++i) out.insert(out.end(), {0x00, 0x00});
    for (const QString& word : words) AppendWord(out, word);
    return out;
}

}  // namespace ed2k
