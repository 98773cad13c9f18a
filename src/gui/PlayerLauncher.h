#pragma once

#include <QString>
#include <QStringList>

// How cloud play plays: a player program and a command template per link kind, where {link}
// and {name} each stand for one whole argument ("vlc --meta-title={name} {link}").
struct PlayerSettings {
    QString program;         // a name on PATH or a path; empty: the first known player on PATH
    QString magnetTemplate;  // empty: "webtorrent {link} --mpv" with webtorrent on PATH, else
                             // the program with the link
    QString ed2kTemplate;    // empty: the program with the link

    // base with QUIMB_PLAYER, when set, as its program.
    static PlayerSettings FromEnvironment(PlayerSettings base = {});
};

inline constexpr char kPlayerVariable[] = "QUIMB_PLAYER";

// Stands in for the media player's hosted control: the player found once when the result page
// starts, started detached with one link.
class PlayerLauncher {
public:
    // Looks for the player and the torrent streamer. Returns false when nothing can play.
    bool Create(const PlayerSettings& settings = PlayerSettings::FromEnvironment());
    // The command that plays link (program first), empty when no command can.
    QStringList PlayCommand(const QString& link, const QString& name) const;
    // "{link}" or "{name}" when PlayCommand would begin an argument with that value and the
    // value begins with '-', so that the player would take it for an option; empty otherwise.
    QString OptionLikeArgument(const QString& link, const QString& name) const;
    // Starts PlayCommand detached. Returns false when there is none; throws std::runtime_error
    // when the program cannot be started or OptionLikeArgument is not empty.
    bool Play(const QString& link, const QString& name);
    const QString& program() const { return m_program; }

private:
    // The user's template for link's kind, empty for the built-in command.
    const QString& TemplateFor(const QString& link) const;

    PlayerSettings m_settings;
    QString m_program;     // the player found, absolute
    QString m_webtorrent;  // the torrent streamer found, absolute
};

// The players looked for on PATH when none is set, in this order.
inline constexpr const char* kKnownPlayers[] = {"mpv", "vlc", "celluloid", "smplayer", "totem"};
