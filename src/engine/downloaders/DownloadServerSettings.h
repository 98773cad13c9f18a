#pragma once

#include <QList>
#include <QStringList>

#include "engine/downloaders/DownloadServerAddress.h"

class QSettings;

// The download servers as the settings file keeps them (the "downloaders" section, a list of
// name and address, in the user's order) and as QUIMB_DOWNLOADERS overrides them:
// NAME=ADDRESS[,NAME=ADDRESS...], a comma or '=' inside an address percent-encoded.
inline constexpr char kDownloadersVariable[] = "QUIMB_DOWNLOADERS";

// Entries that cannot be read are left out, each named in problems (without its address).
QList<DownloadServerAddress> ReadDownloadServers(QSettings& file, QStringList* problems = nullptr);
void WriteDownloadServers(QSettings& file, const QList<DownloadServerAddress>& servers);
// The servers of a QUIMB_DOWNLOADERS value.
QList<DownloadServerAddress> ParseDownloadServers(const QString& value,
                                                  QStringList* problems = nullptr);
// QUIMB_DOWNLOADERS's servers when it is set and not empty, else fileServers.
QList<DownloadServerAddress> DownloadServersFromEnvironment(
    const QList<DownloadServerAddress>& fileServers, QStringList* problems = nullptr);
