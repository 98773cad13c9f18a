#include "engine/downloaders/SendPlan.h"

#include "engine/downloaders/DownloadLink.h"

SendPlan PlanSend(const QStringList& links, const QList<DownloadServerAddress>& servers,
                  const QString& to) {
    SendPlan plan;
    int named = -1;
    if (!to.isEmpty()) {
        for (int i = 0; i < servers.size(); ++i)
            if (servers[i].name == to) named = i;
        if (named < 0) {
            plan.error = QStringLiteral("no download server is named \"%1\"").arg(to);
            return plan;
        }
    }
    for (const QString& link : links) {
        const LinkKind kind = KindOfSentLink(link);
        if (kind == LinkKind::None) {
            plan.error = QStringLiteral("not a magnet, ed2k or http(s) .torrent link: %1")
                             .arg(link.left(200));
            return plan;
        }
        int server = -1;
        if (named >= 0) {
            if (ServerTakes(servers[named].kind, kind)) server = named;
        } else {
            for (int i = 0; i < servers.size() && server < 0; ++i)
                if (ServerTakes(servers[i].kind, kind)) server = i;
        }
        if (server < 0) {
            plan.error =
                named >= 0
                    ? QStringLiteral("%1 does not take %2 links")
                          .arg(servers[named].name, LinkKindName(kind))
                    : QStringLiteral("no download server takes %1 links").arg(LinkKindName(kind));
            return plan;
        }
        plan.entries.append({link.trimmed(), server});
    }
    return plan;
}

QList<int> ServersTaking(const QStringList& links, const QList<DownloadServerAddress>& servers) {
    QList<int> taking;
    for (int i = 0; i < servers.size(); ++i) {
        bool all = !links.isEmpty();
        for (const QString& link : links)
            all = all && ServerTakes(servers[i].kind, KindOfSentLink(link));
        if (all) taking << i;
    }
    return taking;
}
