#pragma once

#include <QString>
#include <QStringList>

// The arguments of a command template such as "webtorrent {link} --mpv" or
// "vlc --meta-title={name} {link}": split like a shell splits words (quotes group, no
// expansion), then {link} and {name} replaced inside each argument, so a name with spaces or
// quotes stays within its argument. Empty for a blank template.
QStringList ExpandCommandTemplate(const QString& commandTemplate, const QString& link,
                                  const QString& name);

// The placeholder, "{link}" or "{name}", with which an argument of commandTemplate begins
// ("{name}" alone, "{name}.mkv") when its value begins with '-': the program would read a
// server's name such as "--script=x.lua" as one of its options. Empty when there is none; a
// placeholder after the argument's own start ("--meta-title={name}") never counts.
QString OptionLikePlaceholder(const QString& commandTemplate, const QString& link,
                              const QString& name);
