#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Which player a stream's address is handed to.
struct StreamPlayerSettings {
    // The settings file's keys: the player (a name on PATH or a path) and a command template
    // for a stream ("mpv --force-media-title={name} {link}"), where {link} is the stream's
    // address and {name} the file's name, each one whole argument.
    static constexpr char kProgramKey[] = "player/program";
    static constexpr char kTemplateKey[] = "player/streamCommand";
    // The environment variable that names the player, over the settings file.
    static constexpr char kProgramVariable[] = "QUIMB_PLAYER";

    QString program;          // empty: the first of kStreamPlayers on PATH
    QString commandTemplate;  // empty: the program with the address

    // base with QUIMB_PLAYER, when set, as its program.
    static StreamPlayerSettings fromEnvironment(StreamPlayerSettings base = {});
};

// The players looked for on PATH when none is set, in this order.
inline constexpr const char* kStreamPlayers[] = {"mpv", "vlc", "celluloid", "smplayer", "totem"};

// The absolute path of a program named as on a command line (a name looked up on PATH, or a
// path); empty when there is no such executable file.
QString FindProgram(const QString& nameOrPath);

// The command that plays url, the program first (found on PATH, absolute): the template when
// there is one, else the program (or the first known player) with the address as its one
// argument. Empty, with the reason in error, when there is no player or the template would
// hand the player an option (a {name} that begins with '-').
QStringList StreamPlayerCommand(const StreamPlayerSettings& settings, const QUrl& url,
                                const QString& name, QString* error = nullptr);
