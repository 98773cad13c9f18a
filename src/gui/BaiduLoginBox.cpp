/*
 * Builds the Baidu user-name and password boxes and the login button as children of the given
 * window, and runs each login through a BackgroundJob that makes the HTTP exchanges. A button
 * press, or Enter in the password box, triggers one QAction that calls login. login sends the
 * credentials and, on success, fetches the account's display name. The job's finish callback then
 * keeps the boxes disabled or enables them again and reports any error; on a 403 result it shows
 * the verification dialog and logs in again. takesEnter tells the window whether an Enter has
 * already done a box's own command.
 */
#include "gui/BaiduLoginBox.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "gui/BackgroundJob.h"
#include "gui/UserMessages.h"
#include "gui/VerificationDialog.h"

BaiduLoginBox::BaiduLoginBox(const ServiceHosts& hosts, const HttpSettings& http, QWidget* window)
    : QObject(window), m_window(window), m_session(hosts) {
    setObjectName(QStringLiteral("baiduLoginBox"));
    m_job = new BackgroundJob(window);
    m_session.setSettings(http);
    m_userNameEdit = new QLineEdit(window);
    m_userNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_passwordEdit = new QLineEdit(window);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_loginButton = new QPushButton(tr("登陆"), window);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setAutoDefault(false);

    auto* loginAction = new QAction(tr("登陆"), window);
    loginAction->setObjectName(QStringLiteral("loginAction"));
    connect(loginAction, &QAction::triggered, this, &BaiduLoginBox::login);
    // The button only triggers the action, so a click and Enter in the password box both reach
    // login through the same single connection.
    connect(m_loginButton, &QPushButton::clicked, loginAction, &QAction::trigger);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, [this, loginAction] {
        // The login disables the box and the focus moves on: the key, which reaches the window
        // after this, must not press the default button (搜索) there.
        m_enterTaken = true;
        // The flag clears on the next event-loop pass, so if the window never asks takesEnter
        // about this key, a later unrelated Enter is not swallowed.
        QTimer::singleShot(0, this, [this] { m_enterTaken = false; });
        loginAction->trigger();
    });
    // Enter in the user-name box only moves the focus to the password box; it does not start a
    // login.
    connect(m_userNameEdit, &QLineEdit::returnPressed, m_passwordEdit,
            qOverload<>(&QWidget::setFocus));
}

BaiduLoginBox::~BaiduLoginBox() {
    // Cancelling here stops a running step before m_session, a member, is destroyed after this
    // body.
    cancel();
}

void BaiduLoginBox::cancel() {
    m_job->cancel();
}

// Example with column 3: the labels go to (0,3) and (1,3), the edits to (0,4) and (1,4), and the
// button to (0,5). The labels are made anew on each call.
void BaiduLoginBox::addTo(QGridLayout* grid, int column, int boxWidth) {
    auto* userNameLabel = new QLabel(tr("百度用户名："), m_window);
    auto* passwordLabel = new QLabel(tr("百 度 密 码："), m_window);
    grid->addWidget(userNameLabel, 0, column);
    grid->addWidget(passwordLabel, 1, column);
    grid->addWidget(m_userNameEdit, 0, column + 1);
    grid->addWidget(m_passwordEdit, 1, column + 1);
    grid->addWidget(m_loginButton, 0, column + 2);
    m_userNameEdit->setFixedWidth(boxWidth);
    m_passwordEdit->setFixedWidth(boxWidth);
}

bool BaiduLoginBox::takesEnter(const QWidget* focus) {
    // A set flag counts only once: it is cleared on the first query. Focus on either edit also
    // counts, because their returnPressed has already acted on the key.
    const bool taken = m_enterTaken || focus == m_userNameEdit || focus == m_passwordEdit;
    if (taken) m_enterTaken = false;
    return taken;
}

QString BaiduLoginBox::userNameToKeep() const {
    // After a successful login the user-name box shows the display name, so the name the login was
    // made with wins. It is set on failed logins too.
    return !m_loginName.isEmpty() ? m_loginName : m_userNameEdit->text();
}

void BaiduLoginBox::restoreUserName(const QString& userName) {
    if (!userName.isEmpty()) m_userNameEdit->setText(userName);
}

void BaiduLoginBox::login() {
    if (m_job->isRunning()) return;
    m_session.setCredentials(m_userNameEdit->text(), m_passwordEdit->text());
    // This is recorded before the exchange, because a successful login overwrites the box with the
    // display name.
    m_loginName = m_userNameEdit->text();
    setControlsEnabled(false);
    struct Step {
        int result = -1;
        QString displayName;
    };
    // The shared_ptr keeps the step alive for both callbacks after login returns. result stays -1
    // if the session never reports.
    auto step = std::make_shared<Step>();
    m_job->run(
        [this, step](const BackgroundJob::Finish& finish) {
            // A non-zero result or an error text ends the job at once. Only result 0 with no error
            // goes on to the display-name fetch, whose failure text becomes the job's error.
            m_session.login(m_job->http(), [this, step, finish](int result, const QString& error) {
                step->result = result;
                if (result != 0 || !error.isEmpty()) return finish(error);
                m_session.fetchDisplayName(m_job->http(),
                                           [step, finish](const QString& name, const QString& why) {
                                               step->displayName = name;
                                               finish(why);
                                           });
            });
        },
        [this, step](const QString& error) {
            // Example: result 0 with a failed name fetch clears the password, keeps the typed
            // name, leaves the boxes disabled and shows the error. Result 403 enables the boxes
            // again and leaves the password in place for the rerun.
            if (step->result == 0) {
                // Logged in: the boxes stay disabled, the name shown is the account's.
                m_passwordEdit->clear();
                if (error.isEmpty()) m_userNameEdit->setText(step->displayName);
            } else {
                setControlsEnabled(true);
            }
            if (!error.isEmpty()) {
                showCommandError(m_window, error);
                return;
            }
            if (step->result == 0) return;
            if (step->result != 403) {
                showMessage(m_window, tr("登陆失败"), tr("错误"), QMessageBox::Critical);
                return;
            }
            // A verification answer reruns the command; the service decides how often.
            VerificationDialog dialog(m_session, m_window);
            dialog.exec();
            // login reads the boxes again, so the same credentials are sent once more. It runs
            // whatever the dialog returned.
            login();
        });
}

void BaiduLoginBox::setControlsEnabled(bool enabled) {
    for (QWidget* control :
         {static_cast<QWidget*>(m_userNameEdit), static_cast<QWidget*>(m_passwordEdit),
          static_cast<QWidget*>(m_loginButton)})
        control->setEnabled(enabled);
}
