#include "gui/PlayerLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

#include "engine/settings/StreamPlayer.h"
#include "engine/text/CommandTemplate.h"

PlayerSettings PlayerSettings::fromEnvironment(PlayerSettings base) {
    if (!qEnvironmentVariableIsEmpty(kPlayerVariable))
        base.program = qEnvironmentVariable(kPlayerVariable);
    return base;
}

bool PlayerLauncher::find(const PlayerSettings& settings) {
    m_settings = settings;
    m_program.clear();
    if (!settings.program.isEmpty()) {
        m_program = FindProgram(settings.program);
    } else {
        for (const char* player : kStreamPlayers) {
            m_program = FindProgram(QString::fromLatin1(player));
            if (!m_program.isEmpty()) break;
        }
    }
    return !m_program.isEmpty() || !settings.magnetTemplate.trimmed().isEmpty() ||
           !settings.ed2kTemplate.trimmed().isEmpty();
}

const QString& PlayerLauncher::templateFor(Kind kind) const {
    return IsTorrent(kind) ? m_settings.magnetTemplate : m_settings.ed2kTemplate;
}

QString PlayerLauncher::optionLikeArgument(const QString& link, const QString& name,
                                           Kind kind) const {
    const QString& chosen = templateFor(kind);
    if (!chosen.trimmed().isEmpty()) return OptionLikePlaceholder(chosen, link, name);
    // The built-in commands hand the link over as an argument of its own.
    return link.startsWith(u'-') ? QStringLiteral("{link}") : QString();
}

QStringList PlayerLauncher::playCommand(const QString& link, const QString& name, Kind kind) const {
    if (kind == Kind::None) return {};
    const QString& chosen = templateFor(kind);
    if (!chosen.trimmed().isEmpty()) return ExpandCommandTemplate(chosen, link, name);
    if (!m_program.isEmpty()) return {m_program, link};
    return {};
}

bool PlayerLauncher::play(const QString& link, const QString& name, Kind kind) {
    if (kind == Kind::None)
        throw std::runtime_error("the link is not a download link and is not handed over");
    QStringList command = playCommand(link, name, kind);
    if (command.isEmpty()) return false;
    if (const QString placeholder = optionLikeArgument(link, name, kind); !placeholder.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 begins with '-' and would be an option")
                                     .arg(placeholder)
                                     .toStdString());
    const QString requested = command.takeFirst();
    const QString program = FindProgram(requested);
    if (program.isEmpty() || !QProcess::startDetached(program, command))
        throw std::runtime_error(
            QStringLiteral("%1 could not be started").arg(requested).toStdString());
    return true;
}
