#include "gui/PlayerLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

#include "engine/text/CommandTemplate.h"

namespace {

QString FindExecutable(const QString& nameOrPath) {
    if (nameOrPath.contains(u'/')) {
        const QFileInfo info(nameOrPath);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(nameOrPath);
}

}  // namespace

PlayerSettings PlayerSettings::FromEnvironment(PlayerSettings base) {
    if (!qEnvironmentVariableIsEmpty(kPlayerVariable))
        base.program = qEnvironmentVariable(kPlayerVariable);
    return base;
}

bool PlayerLauncher::Create(const PlayerSettings& settings) {
    m_settings = settings;
    m_program.clear();
    if (!settings.program.isEmpty()) {
        m_program = FindExecutable(settings.program);
    } else {
        for (const char* player : kKnownPlayers) {
            m_program = FindExecutable(QString::fromLatin1(player));
            if (!m_program.isEmpty()) break;
        }
    }
    // The streamer hands the video to mpv: without a player of its own it plays nothing.
    m_webtorrent = m_program.isEmpty() ? QString() : FindExecutable(QStringLiteral("webtorrent"));
    return !m_program.isEmpty() || !settings.magnetTemplate.trimmed().isEmpty() ||
           !settings.ed2kTemplate.trimmed().isEmpty();
}

const QString& PlayerLauncher::TemplateFor(const QString& link) const {
    const bool magnet = link.startsWith(QStringLiteral("magnet:"), Qt::CaseInsensitive);
    return magnet ? m_settings.magnetTemplate : m_settings.ed2kTemplate;
}

QString PlayerLauncher::OptionLikeArgument(const QString& link, const QString& name) const {
    const QString& chosen = TemplateFor(link);
    if (!chosen.trimmed().isEmpty()) return OptionLikePlaceholder(chosen, link, name);
    // The built-in commands hand the link over as an argument of its own.
    return link.startsWith(u'-') ? QStringLiteral("{link}") : QString();
}

QStringList PlayerLauncher::PlayCommand(const QString& link, const QString& name) const {
    const bool magnet = link.startsWith(QStringLiteral("magnet:"), Qt::CaseInsensitive);
    const QString& chosen = TemplateFor(link);
    if (!chosen.trimmed().isEmpty()) return ExpandCommandTemplate(chosen, link, name);
    if (magnet && !m_webtorrent.isEmpty()) return {m_webtorrent, link, QStringLiteral("--mpv")};
    if (!m_program.isEmpty()) return {m_program, link};
    return {};
}

bool PlayerLauncher::Play(const QString& link, const QString& name) {
    QStringList command = PlayCommand(link, name);
    if (command.isEmpty()) return false;
    if (const QString placeholder = OptionLikeArgument(link, name); !placeholder.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 begins with '-' and would be an option")
                                     .arg(placeholder)
                                     .toStdString());
    const QString requested = command.takeFirst();
    const QString program = FindExecutable(requested);
    if (program.isEmpty() || !QProcess::startDetached(program, command))
        throw std::runtime_error(
            QStringLiteral("%1 could not be started").arg(requested).toStdString());
    return true;
}
