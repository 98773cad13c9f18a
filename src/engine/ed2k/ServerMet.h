#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/net/HostLookup.h"

struct ServerTable;

// What reading a server.met file gave.
struct ServerMetReport {
    qint64 listed = 0;    // servers the file says it holds
    int read = 0;         // servers read whole
    int added = 0;        // of those, new to the table and with room left
    int full = 0;         // new ones left out because the table was full
    QString damage;       // why reading stopped early; empty when the whole file was read
    QStringList skipped;  // servers left out for their address, each with the reason
};

// Looks up the host names of a file's servers: name -> address or error.
using HostNameLookup = std::function<QHash<QString, HostAddress>(const QStringList& names)>;

// How long the host names of one file may take to look up, all together.
inline constexpr int kServerMetLookupMs = 5000;

// Reads a server.met file (first byte 0x0E or 0xE0, 32-bit server count, then per server its
// IPv4 address, 16-bit port, 32-bit tag count and tags) and adds each server whose address and
// port the table does not hold yet, while there is room. A server listed by host name (address
// 0 and the dynamic host name tag 0x85) gets the address lookUp gives for the name; one
// without an address that can be dialled (none, 0.0.0.0, 255.255.255.255, a name that
// resolves to nothing, or no lookUp) is skipped and named in the report. A damaged file gives
// the servers read before the damage.
ServerMetReport AddServerMet(QByteArrayView data, ServerTable& table,
                             const HostNameLookup& lookUp = {});

// Reads the file at path (at most 16 MiB, more is no server list). Returns false, with error
// saying why, when it cannot be read.
bool ReadServerMetFile(const QString& path, QByteArray& data, QString& error);

// What AddServerMetFile and LoadServerMetFile give: the table with the file's servers added,
// and what was wrong with the file, in one line naming it (empty when nothing was).
using ServerMetDone = std::function<void(const ServerTable& table, const QString& problem)>;

// Adds the servers of the file read from path to table, as AddServerMet does, their host names
// looked up by lookups (the system's resolver, at most kServerMetLookupMs in all); done follows
// on a later turn of lookups' loop, not at all once lookups is cancelled.
void AddServerMetFile(HostLookup& lookups, const QString& path, const QByteArray& data,
                      const ServerTable& table, ServerMetDone done);

// Both: reads the file at path and adds its servers; a file that cannot be read is the problem.
void LoadServerMetFile(HostLookup& lookups, const QString& path, const ServerTable& table,
                       ServerMetDone done);
