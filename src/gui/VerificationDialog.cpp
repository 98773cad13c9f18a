#include "gui/VerificationDialog.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "engine/baidu/BaiduSession.h"
#include "gui/BackgroundJob.h"
#include "gui/DialogUnits.h"

namespace {

const QString kFailurePrefix = QStringLiteral("验证码图片获取失败：");

}  // namespace

VerificationDialog::VerificationDialog(BaiduSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_job(new BackgroundJob(this)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(DialogUnits::DialogFont(8));
    setAutoFillBackground(true);

    auto* prompt = new QLabel(QStringLiteral("请输入验证码"), this);
    prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    prompt->setGeometry(DialogUnits(font()).rect(16, 14, 66, 8));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("IDC_VCODE_EDIT"));
    m_confirm = new QPushButton(QStringLiteral("确定"), this);
    m_confirm->setAutoDefault(false);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("IDC_VCODE_PICTURE"));
    m_picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("IDC_VCODE_FAILURE"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failure->hide();
    // Not a default button: Enter anywhere in the dialog confirms.
    m_retry = new QPushButton(QStringLiteral("重试"), this);
    m_retry->setObjectName(QStringLiteral("IDC_VCODE_RETRY"));
    m_retry->setAutoDefault(false);
    m_retry->hide();
    connect(m_confirm, &QPushButton::clicked, this, &VerificationDialog::OnConfirm);
    connect(m_retry, &QPushButton::clicked, this, &VerificationDialog::OnShowWindow);
    LayOut();
    m_edit->setFocus();
}

int VerificationDialog::DoModal() {
    OnShowWindow();
    return exec();
}

void VerificationDialog::OnShowWindow() {
    const QString address = m_session.m_vcodeImageUrl;
    const HttpSettings settings = m_session.settings();
    auto fetched = std::make_shared<VcodeImageResult>();
    const bool started = m_job->Run(
        [address, settings, fetched, cancel = m_job->cancelFlag()] {
            *fetched = DownloadVcodeImage(address, settings, cancel);
        },
        [this, fetched](const QString& error) {
            m_imageDone = true;
            m_retry->setEnabled(true);
            // The fetch says its own failures; error is only what escaped it (no memory).
            ShowResult(error.isEmpty() ? *fetched : VcodeImageResult{{}, error});
        });
    if (!started) return;
    m_fetched = fetched;
    m_imageDone = false;
    // A retry keeps the failure in view until the new answer replaces it.
    m_retry->setEnabled(false);
    if (m_failure->isVisibleTo(this)) {
        m_failure->setText(QStringLiteral("正在重新获取验证码图片……"));
        LayOut();
    }
}

void VerificationDialog::ShowResult(const VcodeImageResult& result) {
    if (!result.saved()) {
        ShowFailure(result.error);
        return;
    }
    m_imagePath = result.path;
    // The reader goes by the file's content, whatever its name says.
    QImageReader reader(m_imagePath);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Saved all the same, so that confirming removes it.
        m_picture->clear();
        ShowFailure(QStringLiteral("收到的内容不是可以显示的图片"));
        return;
    }
    m_failure->hide();
    m_retry->hide();
    m_picture->show();
    // Shown at its own size from the control's corner, never scaled.
    m_picture->setFrameStyle(QFrame::NoFrame);
    m_picture->setPixmap(QPixmap::fromImage(image));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LayOut();
    m_picture->resize(image.size());
}

void VerificationDialog::ShowFailure(const QString& text) {
    m_picture->hide();
    m_failure->setText(kFailurePrefix + text);
    m_failure->show();
    m_retry->show();
    LayOut();
}

void VerificationDialog::LayOut() {
    const DialogUnits units(font());
    int below = 0;  // how far the edit box and the button go down
    if (m_failure->isVisibleTo(this)) {
        const QRect text = units.rect(4, 27, 90, 0);
        m_failure->setGeometry(text.x(), text.y(), text.width(),
                               m_failure->heightForWidth(text.width()));
        const int retryTop = m_failure->geometry().bottom() + 1 + units.y(2);
        m_retry->setGeometry(units.x(25), retryTop, units.x(50), units.y(14));
        below = std::max(0, m_retry->geometry().bottom() + 1 + units.y(4) - units.y(58));
    } else {
        m_picture->setGeometry(units.rect(16, 27, 66, 23));
    }
    m_edit->setGeometry(units.rect(16, 58, 66, 14).translated(0, below));
    m_confirm->setGeometry(units.rect(25, 74, 50, 14).translated(0, below));
    setFixedSize(units.x(98), units.y(98) + below);
}

void VerificationDialog::OnConfirm() {
    // An image still on its way is not waited for; one that came without being shown yet is
    // removed all the same.
    m_job->Cancel();
    if (m_imagePath.isEmpty() && m_fetched) m_imagePath = m_fetched->path;
    m_session.SetVerifyCode(m_edit->text());
    if (!m_imagePath.isEmpty()) QFile::remove(m_imagePath);
    accept();
}

void VerificationDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            return;  // the dialog cannot be dismissed this way
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnConfirm();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
