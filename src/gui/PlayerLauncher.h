#pragma once

#include <QString>
#include <QStringList>

#include "gui/LinkHandoff.h"

// How cloud play plays: a player program and a command template per link kind, where {link}
// and {name} each stand for one whole argument ("vlc --meta-title={name} {link}").
struct PlayerSettings {
    QString program;         // a name on PATH or a path; empty: the first known player on PATH
    QString magnetTemplate;  // empty: the window streams the torrent to the program itself
                             // (a page without streaming hands the program the link)
    QString ed2kTemplate;    // empty: the program with the link

    // base with QUIMB_PLAYER, when set, as its program.
    static PlayerSettings fromEnvironment(PlayerSettings base = {});
};

inline constexpr char kPlayerVariable[] = "QUIMB_PLAYER";

// Starts cloud play: the player found once, started detached with one
// download link. kind is what KindOfLink says of the link: a torrent (magnet
// link, .torrent file) goes to the magnet command, an eD2k link to the eD2k command.
class PlayerLauncher {
public:
    using Kind = LinkKind;

    // Looks for the player. Returns false when nothing can play.
    bool find(const PlayerSettings& settings = PlayerSettings::fromEnvironment());
    // The command that plays link (program first), empty when no command can or link is no
    // download link.
    QStringList playCommand(const QString& link, const QString& name, Kind kind) const;
    // "{link}" or "{name}" when playCommand would begin an argument with that value and the
    // value begins with '-', so that the player would take it for an option; empty otherwise.
    QString optionLikeArgument(const QString& link, const QString& name, Kind kind) const;
    // Starts playCommand detached. Returns false when there is none; throws std::runtime_error
    // when link is no download link, the program cannot be started or optionLikeArgument is not
    // empty.
    bool play(const QString& link, const QString& name, Kind kind);
    const QString& program() const { return m_program; }
    // Whether torrents are left to the program's own streaming: no magnet command is set.
    bool streamsTorrentsItself() const { return m_settings.magnetTemplate.trimmed().isEmpty(); }

private:
    // The user's template for the kind of link, empty for the built-in command.
    const QString& templateFor(Kind kind) const;

    PlayerSettings m_settings;
    QString m_program;  // the player found, absolute
};
