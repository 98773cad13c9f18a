#include "engine/text/CommandTemplate.h"

#include <QProcess>

QStringList ExpandCommandTemplate(const QString& commandTemplate, const QString& link,
                                  const QString& name) {
    QStringList arguments = QProcess::splitCommand(commandTemplate);
    for (QString& argument : arguments) {
        // One pass over the template's own text: a name holding "{link}" stays as it is.
        QString expanded;
        for (qsizetype i = 0; i < argument.size();) {
            if (argument.sliced(i).startsWith(u"{link}")) {
                expanded += link;
                i += 6;
            } else if (argument.sliced(i).startsWith(u"{name}")) {
                expanded += name;
                i += 6;
            } else {
                expanded += argument[i++];
            }
        }
        argument = expanded;
    }
    return arguments;
}
