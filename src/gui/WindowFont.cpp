#include "gui/WindowFont.h"

#include <QStringList>

QFont windowFont(int points) {
    QFont font;
    QStringList families;
    for (const char* family :
         {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback", "DejaVu Sans"})
        families.append(QString::fromLatin1(family));
    font.setFamilies(families);
    font.setPointSize(points);
    return font;
}
