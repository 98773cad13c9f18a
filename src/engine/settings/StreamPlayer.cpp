#include "engine/settings/StreamPlayer.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "engine/text/CommandTemplate.h"

QString FindProgram(const QString& nameOrPath) {
    if (nameOrPath.contains(u'/')) {
        const QFileInfo info(nameOrPath);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(nameOrPath);
}

StreamPlayerSettings StreamPlayerSettings::fromEnvironment(StreamPlayerSettings base) {
    if (!qEnvironmentVariableIsEmpty(kProgramVariable))
        base.program = qEnvironmentVariable(kProgramVariable);
    return base;
}

QStringList StreamPlayerCommand(const StreamPlayerSettings& settings, const QUrl& url,
                                const QString& name, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error != nullptr) *error = why;
        return QStringList();
    };
    const QString link = url.toString(QUrl::FullyEncoded);
    QStringList command;
    if (!settings.commandTemplate.trimmed().isEmpty()) {
        if (const QString placeholder = OptionLikePlaceholder(settings.commandTemplate, link, name);
            !placeholder.isEmpty())
            return fail(QStringLiteral("%1 begins with '-' and would be an option of the player")
                            .arg(placeholder));
        command = ExpandCommandTemplate(settings.commandTemplate, link, name);
    } else if (!settings.program.trimmed().isEmpty()) {
        command = QStringList{settings.program.trimmed(), link};
    } else {
        for (const char* player : kStreamPlayers) {
            if (const QString found = FindProgram(QString::fromLatin1(player)); !found.isEmpty())
                return QStringList{found, link};
        }
        return fail(QStringLiteral("no player found (mpv, vlc, celluloid, smplayer or totem on "
                                   "PATH); name one with %1")
                        .arg(QLatin1String(StreamPlayerSettings::kProgramVariable)));
    }
    if (command.isEmpty()) return fail(QStringLiteral("the player's command is empty"));
    const QString program = FindProgram(command.first());
    if (program.isEmpty())
        return fail(QStringLiteral("the player %1 cannot be found").arg(command.first()));
    command.first() = program;
    return command;
}
