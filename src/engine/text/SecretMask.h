#pragma once

#include <QString>

// text with every form secret can come back in replaced by "…": as typed (any letter case),
// percent-encoded from UTF-8 (either hex case, a space also as "+", encoded and plain
// characters mixed, encoded twice), as XML or HTML character references (also escaped once
// more, "&amp;#43;"), and in base64 (standard or URL alphabet, at any byte alignment). Every
// text that may echo a secret goes through this before it is shown or printed. An empty secret
// changes nothing.
QString MaskSecret(const QString& text, const QString& secret);
