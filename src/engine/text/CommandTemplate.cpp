#include "engine/text/CommandTemplate.h"

#include <QProcess>

namespace {

constexpr char16_t kLink[] = u"{link}";
constexpr char16_t kName[] = u"{name}";
constexpr qsizetype kPlaceholderLength = 6;

}  // namespace

QStringList ExpandCommandTemplate(const QString& commandTemplate, const QString& link,
                                  const QString& name) {
    QStringList arguments = QProcess::splitCommand(commandTemplate);
    for (QString& argument : arguments) {
        // One pass over the template's own text: a name holding "{link}" stays as it is.
        QString expanded;
        for (qsizetype i = 0; i < argument.size();) {
            if (argument.sliced(i).startsWith(kLink)) {
                expanded += link;
                i += kPlaceholderLength;
            } else if (argument.sliced(i).startsWith(kName)) {
                expanded += name;
                i += kPlaceholderLength;
            } else {
                expanded += argument[i++];
            }
        }
        argument = expanded;
    }
    return arguments;
}

QString OptionLikePlaceholder(const QString& commandTemplate, const QString& link,
                              const QString& name) {
    for (const QString& argument : QProcess::splitCommand(commandTemplate)) {
        // Placeholders that stand for nothing let the next one begin the argument.
        for (qsizetype i = 0; i < argument.size(); i += kPlaceholderLength) {
            const QStringView rest = QStringView(argument).sliced(i);
            const bool isLink = rest.startsWith(kLink);
            if (!isLink && !rest.startsWith(kName)) break;
            const QString& value = isLink ? link : name;
            if (value.startsWith(u'-')) return QString::fromUtf16(isLink ? kLink : kName);
            if (!value.isEmpty()) break;
        }
    }
    return {};
}
