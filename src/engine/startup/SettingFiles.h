#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "engine/net/HttpSettings.h"

class HttpRequester;

// What a file a setting names holds, as far as it is usable: how many entries (servers,
// contacts) and why it is of no use, if it is not.
struct SettingFileCheck {
    int entries = 0;
    QString problem;  // empty: usable
};

// A setting that names a file the user may also fetch from an address: server.met, nodes.dat.
struct SettingFile {
    QString key;       // "ed2k/serverMet", "kad/nodes"
    QString fileName;  // what it is kept as
    std::function<SettingFileCheck(const QByteArray&)> check;
};

const QList<SettingFile>& SettingFiles();
// The setting file of key; nullptr when key names none.
const SettingFile* FindSettingFile(const QString& key);

// Where fetched files are kept: Quimb's data folder (~/.local/share/Quimb/fetched), apart from
// the contacts the Kad engine saves itself.
QString FetchedSettingFilesFolder();

struct SettingFileFetch {
    QString path;  // where it was kept; empty on failure
    SettingFileCheck check;
    QString error;  // why it was not kept
};

// Fetches url (http or https) once through http, checks what came and keeps it as
// folder/fileName, replacing an earlier one only when the new one is usable; done gets the
// outcome on http's thread (not at all when http's exchanges are cancelled).
void FetchSettingFile(HttpRequester& http, const SettingFile& file, const QString& url,
                      const HttpSettings& settings, const QString& folder,
                      std::function<void(const SettingFileFetch&)> done);
