#pragma once

#include <QObject>
#include <QString>

#include "engine/baidu/BaiduSession.h"
#include "engine/net/HttpSettings.h"
#include "engine/settings/ServiceHosts.h"

class BackgroundJob;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// The Baidu login box: user name, password and 登陆, the login's steps with the verification
// dialog between them, and the session the result lists' offline downloads use.
class BaiduLoginBox : public QObject {
    Q_OBJECT
public:
    // The boxes are the window's children, made in the order Tab moves through them.
    BaiduLoginBox(const ServiceHosts& hosts, const HttpSettings& http, QWidget* window);
    ~BaiduLoginBox() override;

    BaiduSession& session() { return m_session; }
    // The login's and the offline download's exchanges.
    BackgroundJob* job() const { return m_job; }
    QLineEdit* userNameEdit() const { return m_userNameEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* loginButton() const { return m_loginButton; }

    // Puts the labels and the boxes into two rows of grid, from column on.
    void addTo(QGridLayout* grid, int column, int boxWidth);
    // 登陆: the user name and the password sent, the boxes disabled meanwhile.
    void login();
    // Whether the Enter that reaches the window has done a box's own command (returnPressed);
    // it does not press the default button then.
    bool takesEnter(const QWidget* focus);
    // Ends the exchange that runs: its step may be using the session.
    void cancel();

    // The name to remember: the one a login was made with (after it the box shows the
    // account's display name), else the one typed; never the password.
    QString userNameToKeep() const;
    void restoreUserName(const QString& userName);

private:
    void setControlsEnabled(bool enabled);

    QWidget* m_window;
    BaiduSession m_session;
    BackgroundJob* m_job = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_loginButton = nullptr;
    QString m_loginName;        // the user name of the last login
    bool m_enterTaken = false;  // the Enter being delivered has run a box's own command
};
