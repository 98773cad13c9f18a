#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

#include "engine/downloaders/DownloadServer.h"

class DownloadSender;
class NetworkThread;
class QMenu;
class QWidget;

// The list menu's "发送到": one entry per download server that takes every selected row's
// kind. The send runs on the network thread; its outcome is shown beside the list without a
// box that waits for a click ("已发送到 NAS：3 个", or the reason per link not sent).
class SendToMenu : public QObject {
    Q_OBJECT
public:
    // servers gives the servers as the settings have them now; network the thread to send on.
    SendToMenu(std::function<QList<DownloadServerAddress>()> servers,
               std::function<NetworkThread&()> network, QObject* parent = nullptr);

    // Adds the "发送到" submenu for links to menu; nothing when no server takes them.
    void addTo(QMenu& menu, const QStringList& links, QWidget* shownAt);
    // Sends links to the server of that name, or to the first that takes them (empty name).
    void send(const QString& name, const QStringList& links, QWidget* shownAt);

    // The text of a send's outcome, as it is shown.
    static QString outcomeText(const QList<SendOutcome>& outcomes);

signals:
    // A send's outcome, in the words shown.
    void reported(const QString& text);

private:
    std::function<QList<DownloadServerAddress>()> m_servers;
    std::function<NetworkThread&()> m_network;
};
