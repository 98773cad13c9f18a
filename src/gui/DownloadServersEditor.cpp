#include "gui/DownloadServersEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/downloaders/DownloadSender.h"

DownloadServersEditor::DownloadServersEditor(QWidget* parent)
    : QWidget(parent),
      m_list(new QListWidget(this)),
      m_name(new QLineEdit(this)),
      m_address(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_add(new QPushButton(tr("添加"), this)),
      m_replace(new QPushButton(tr("修改"), this)),
      m_remove(new QPushButton(tr("删除"), this)),
      m_test(new QPushButton(tr("测试连接"), this)),
      m_status(new QLabel(this)) {
    m_list->setMaximumHeight(90);
    m_name->setPlaceholderText(tr("名称，如 NAS"));
    m_address->setPlaceholderText(tr("aria2+http://主机:6800/jsonrpc"));
    m_address->setToolTip(
        tr("aria2+http://[token:密钥@]主机:端口/jsonrpc\n"
           "qbittorrent+http://用户名@主机:端口\n"
           "transmission+http://[用户名@]主机:端口/transmission/rpc\n"
           "amule+ec://主机:4712\n支持 TLS 的用 +https"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("密码"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* fields = new QHBoxLayout;
    fields->addWidget(m_name, 1);
    fields->addWidget(m_address, 3);
    fields->addWidget(m_password, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_add, m_replace, m_remove, m_test}) buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(m_list);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    connect(m_list, &QListWidget::currentRowChanged, this, &DownloadServersEditor::showSelected);
    connect(m_add, &QPushButton::clicked, this, &DownloadServersEditor::addServer);
    connect(m_replace, &QPushButton::clicked, this, &DownloadServersEditor::replaceServer);
    connect(m_remove, &QPushButton::clicked, this, &DownloadServersEditor::removeServer);
    connect(m_test, &QPushButton::clicked, this, &DownloadServersEditor::testServer);
}

void DownloadServersEditor::setServers(const QList<DownloadServerAddress>& servers) {
    m_servers = servers;
    refreshList();
}

void DownloadServersEditor::setReadOnly(bool readOnly) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_name, m_address, m_password, m_add, m_replace, m_remove})
        widget->setEnabled(!readOnly);
}

void DownloadServersEditor::refreshList() {
    m_list->clear();
    for (const DownloadServerAddress& server : std::as_const(m_servers))
        m_list->addItem(server.name + QStringLiteral("  ") + server.displayAddress());
}

void DownloadServersEditor::showSelected() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_servers.size()) return;
    const DownloadServerAddress& server = m_servers[row];
    m_name->setText(server.name);
    m_address->setText(server.displayAddress());
    m_password->setText(server.password);
}

std::optional<DownloadServerAddress> DownloadServersEditor::fromFields() {
    QString why;
    auto server = DownloadServerAddress::parse(m_name->text(), m_address->text(), &why);
    if (!server && m_name->text().trimmed().isEmpty()) why = tr("请填写名称");
    if (server && server->name.isEmpty()) {
        why = tr("请填写名称");
        server.reset();
    }
    if (!server) {
        // A password field of its own: an address without one may still need it to be read.
        if (!m_password->text().isEmpty()) {
            const qsizetype scheme = m_address->text().indexOf(QStringLiteral("://"));
            const qsizetype at = m_address->text().indexOf(u'@');
            if (scheme > 0 && at < 0) {
                QString address = m_address->text();
                address.insert(scheme + 3, QStringLiteral("x:x@"));
                server = DownloadServerAddress::parse(m_name->text(), address, &why);
                if (server) server->user = {};
            }
        }
        if (!server) {
            m_status->setText(why);
            return std::nullopt;
        }
    }
    if (!m_password->text().isEmpty()) server->password = m_password->text();
    return server;
}

void DownloadServersEditor::addServer() {
    const auto server = fromFields();
    if (!server) return;
    for (const DownloadServerAddress& other : std::as_const(m_servers))
        if (other.name == server->name) {
            m_status->setText(tr("已有名为 %1 的下载服务器").arg(server->name));
            return;
        }
    m_servers << *server;
    refreshList();
    m_list->setCurrentRow(static_cast<int>(m_servers.size() - 1));
    m_status->clear();
}

void DownloadServersEditor::replaceServer() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_servers.size()) return;
    const auto server = fromFields();
    if (!server) return;
    m_servers[row] = *server;
    refreshList();
    m_list->setCurrentRow(row);
    m_status->clear();
}

void DownloadServersEditor::removeServer() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_servers.size()) return;
    m_servers.removeAt(row);
    refreshList();
}

void DownloadServersEditor::testServer() {
    const auto server = fromFields();
    if (!server || !m_network) return;
    if (m_sender == nullptr) {
        m_sender = new DownloadSender(m_network(), this);
        connect(m_sender, &DownloadSender::tested, this,
                [this](const QString& name, const QString& version, const QString& error) {
                    m_test->setEnabled(true);
                    m_status->setText(error.isEmpty() ? tr("%1：连接成功（%2）").arg(name, version)
                                                      : tr("%1：连接失败：%2").arg(name, error));
                    emit tested();
                });
    }
    m_test->setEnabled(false);
    m_status->setText(tr("%1：正在连接...").arg(server->name));
    m_sender->test(*server);
}
