#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "engine/downloaders/DownloadServerAddress.h"

class DownloadSender;
class NetworkThread;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The settings dialog's download servers: a list to add to, edit and remove from, each with a
// name, an address and its password in a password field, and "测试连接", which logs in and
// reads the server's version in the background.
class DownloadServersEditor : public QWidget {
    Q_OBJECT
public:
    explicit DownloadServersEditor(QWidget* parent = nullptr);

    void setServers(const QList<DownloadServerAddress>& servers);
    QList<DownloadServerAddress> servers() const { return m_servers; }
    // The thread "测试连接" runs on.
    void setNetwork(std::function<NetworkThread&()> network) { m_network = std::move(network); }
    // Shown only, when the environment sets the servers.
    void setReadOnly(bool readOnly);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* passwordEdit() const { return m_password; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* testButton() const { return m_test; }
    // What the last test or edit said.
    QLabel* statusLabel() const { return m_status; }

signals:
    // A connection test has ended; its words are in statusLabel().
    void tested();

private:
    // The server the fields describe, or nullopt with the reason shown.
    std::optional<DownloadServerAddress> fromFields();
    void showSelected();
    void addServer();
    void replaceServer();
    void removeServer();
    void testServer();
    void refreshList();

    QList<DownloadServerAddress> m_servers;
    std::function<NetworkThread&()> m_network;
    DownloadSender* m_sender = nullptr;
    QListWidget* m_list;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_password;
    QPushButton* m_add;
    QPushButton* m_replace;
    QPushButton* m_remove;
    QPushButton* m_test;
    QLabel* m_status;
};
