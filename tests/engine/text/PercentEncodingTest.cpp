#include <gtest/gtest.h>

#include <QString>
#include <cstdio>

#include "engine/ed2k/SearchAnswerDecoder.h"
#include "engine/text/FormEncoding.h"
#include "engine/text/KeywordEncoding.h"

namespace {

bool IsAlphanumeric(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The %XX escapes of the UTF-8 bytes of one character below U+0100.
QString Escaped(char16_t c) {
    char text[8];
    if (c < 0x80)
        std::snprintf(text, sizeof text, "%%%02X", c);
    else
        std::snprintf(text, sizeof text, "%%%02X%%%02X", 0xC0 | (c >> 6), 0x80 | (c & 0x3F));
    return QString::fromLatin1(text);
}

}  // namespace

// Every character below U+0100, alone and between letters: which ones each encoder keeps, and
// that every other one becomes the upper-case escapes of its UTF-8.
TEST(PercentEncoding, KeepsOnlyItsMarksOfTheFirst256Characters) {
    const struct {
        const char* encoder;
        QString (*encode)(const QString&);
        const char16_t* keptMarks;  // besides letters and digits
    } cases[] = {
        {"form value", EncodeFormValue, u"-._~"},
        {"keyword in a path", EncodeKeywordForPath, u"-._~!$&'()*+,;=:@"},
        {"eD2k link name", ed2k::PercentEncodeUtf8, u"-._~!*'()[],&#"},
    };
    for (const auto& c : cases) {
        const QString marks = QString::fromUtf16(c.keptMarks);
        for (char16_t u = 0; u < 0x100; ++u) {
            const QString alone(QChar{u});
            const QString expected =
                IsAlphanumeric(u) || marks.contains(QChar{u}) ? alone : Escaped(u);
            EXPECT_EQ(c.encode(alone), expected) << c.encoder << ": U+" << int(u);
            EXPECT_EQ(c.encode(u'a' + alone + u'b'), u'a' + expected + u'b')
                << c.encoder << ": U+" << int(u);
        }
    }
}
