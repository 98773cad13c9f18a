#pragma once

#include <QString>
#include <QStringList>

// The arguments of a command template such as "webtorrent {link} --mpv" or
// "vlc --meta-title={name} {link}": split like a shell splits words (quotes group, no
// expansion), then {link} and {name} replaced inside each argument, so a name with spaces or
// quotes stays within its argument. Empty for a blank template.
QStringList ExpandCommandTemplate(const QString& commandTemplate, const QString& link,
                                  const QString& name);
