#pragma once

#include <QByteArray>
#include <QString>

// A cell on one line that cannot drive a terminal: the escapes a reader of TSV knows, and every
// other C0 control and DEL as \xHH, since names come from servers.
inline QByteArray EscapeCell(const QString& cell) {
    QByteArray out;
    for (const char c : cell.toUtf8()) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    out += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16)
                                       .rightJustified(2, '0');
                else
                    out += c;
        }
    }
    return out;
}
