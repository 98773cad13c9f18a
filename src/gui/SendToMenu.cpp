#include "gui/SendToMenu.h"

#include <QMenu>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include "engine/downloaders/DownloadSender.h"
#include "engine/downloaders/SendPlan.h"

namespace {

// How long an outcome stays beside the list.
constexpr int kShownMs = 10000;

}  // namespace

SendToMenu::SendToMenu(std::function<QList<DownloadServerAddress>()> servers,
                       std::function<NetworkThread&()> network, QObject* parent)
    : QObject(parent), m_servers(std::move(servers)), m_network(std::move(network)) {}

void SendToMenu::addTo(QMenu& menu, const QStringList& links, QWidget* shownAt) {
    const QList<DownloadServerAddress> servers = m_servers();
    const QList<int> taking = ServersTaking(links, servers);
    if (taking.isEmpty()) return;
    QMenu* sendTo = menu.addMenu(tr("发送到"));
    QPointer<QWidget> where(shownAt);
    for (const int index : taking) {
        const QString name = servers[index].name;
        sendTo->addAction(name, this, [this, name, links, where] { send(name, links, where); });
    }
}

void SendToMenu::send(const QString& name, const QStringList& links, QWidget* shownAt) {
    const QList<DownloadServerAddress> servers = m_servers();
    QString to = name;
    if (to.isEmpty()) {
        const QList<int> taking = ServersTaking(links, servers);
        if (taking.isEmpty()) {
            const QString text = tr("没有能接收这些链接的下载服务器（在设置中添加）");
            QToolTip::showText(shownAt != nullptr ? shownAt->mapToGlobal(QPoint(8, 8)) : QPoint(),
                               text, shownAt, {}, kShownMs);
            emit reported(text);
            return;
        }
        to = servers[taking.first()].name;
    }
    const SendPlan plan = PlanSend(links, servers, to);
    if (!plan.error.isEmpty()) {
        emit reported(plan.error);
        return;
    }
    // A sender per send, so that each outcome comes back to the place of its own send.
    auto* sender = new DownloadSender(m_network(), this);
    QPointer<QWidget> where(shownAt);
    connect(sender, &DownloadSender::sent, this,
            [this, sender, where](const QList<SendOutcome>& outcomes) {
                sender->deleteLater();
                const QString text = outcomeText(outcomes);
                if (where)
                    QToolTip::showText(where->mapToGlobal(QPoint(8, 8)), text, where, {}, kShownMs);
                emit reported(text);
            });
    sender->send(servers, plan);
}

QString SendToMenu::outcomeText(const QList<SendOutcome>& outcomes) {
    QStringList parts;
    QList<QString> servers;
    for (const SendOutcome& outcome : outcomes)
        if (!servers.contains(outcome.server)) servers << outcome.server;
    for (const QString& server : servers) {
        int sent = 0;
        for (const SendOutcome& outcome : outcomes)
            if (outcome.server == server && outcome.sent) ++sent;
        if (sent > 0) parts << tr("已发送到 %1：%n 个", nullptr, sent).arg(server);
    }
    for (const SendOutcome& outcome : outcomes)
        if (!outcome.sent)
            parts << tr("未发送到 %1：%2（%3）")
                         .arg(outcome.server, outcome.link.left(80), outcome.reason);
    return parts.join(u'\n');
}
