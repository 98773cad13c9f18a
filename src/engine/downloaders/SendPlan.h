#pragma once

#include <QList>
#include <QString>

#include "engine/downloaders/DownloadServerAddress.h"

// Which server each link goes to.
struct SendPlan {
    struct Entry {
        QString link;
        int server = -1;  // index into the servers
    };
    QList<Entry> entries;
    QString error;  // a usage error: no server takes a link's kind, an unknown name
};

// Each link to the server named to (when given) or to the first server that takes its kind.
// A link that no server (or not the named one) takes makes the plan an error naming it.
SendPlan PlanSend(const QStringList& links, const QList<DownloadServerAddress>& servers,
                  const QString& to = {});

// The servers that take links of every kind in links, in their order (for a menu).
QList<int> ServersTaking(const QStringList& links, const QList<DownloadServerAddress>& servers);
