#include "gui/VerificationDialog.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/baidu/BaiduSession.h"
#include "gui/BackgroundJob.h"
#include "gui/WindowFont.h"

VerificationDialog::VerificationDialog(BaiduSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_job(new BackgroundJob(this)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(windowFont(8));
    setAutoFillBackground(true);
    const int line = fontMetrics().height();
    const int width = fontMetrics().averageCharWidth() * 18;

    auto* prompt = new QLabel(tr("请输入验证码"), this);
    prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_picture = new QLabel(this);
    m_picture->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The empty frame the picture comes into.
    m_picture->setFixedSize(width, 3 * line);
    m_failure = new QLabel(this);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_failure->setFixedWidth(width + 4 * line);
    m_failure->hide();
    // Not default buttons: Enter anywhere in the dialog confirms.
    m_retry = new QPushButton(tr("重试"), this);
    m_retry->setAutoDefault(false);
    m_retry->hide();
    m_edit = new QLineEdit(this);
    m_edit->setFixedWidth(width);
    m_confirm = new QPushButton(tr("确定"), this);
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &VerificationDialog::confirm);
    connect(m_retry, &QPushButton::clicked, this, &VerificationDialog::fetchImage);

    // The failure text and its button push the edit box and "确定" down as far as they need.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(line, line, line, line);
    layout->addWidget(prompt, 0, Qt::AlignHCenter);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addSpacing(line / 2);
    layout->addWidget(m_edit, 0, Qt::AlignHCenter);
    layout->addWidget(m_confirm, 0, Qt::AlignHCenter);
    m_edit->setFocus();
}

int VerificationDialog::exec() {
    fetchImage();
    return QDialog::exec();
}

void VerificationDialog::fetchImage() {
    const QString address = m_session.vcodeImageUrl();
    const HttpSettings settings = m_session.settings();
    auto fetched = std::make_shared<VcodeImageResult>();
    const bool started = m_job->run(
        [this, address, settings, fetched](const BackgroundJob::Finish& finish) {
            DownloadVcodeImage(m_job->http(), address, settings,
                               [fetched, finish](const VcodeImageResult& result) {
                                   *fetched = result;
                                   finish({});
                               });
        },
        [this, fetched](const QString&) {
            m_imageDone = true;
            m_retry->setEnabled(true);
            showResult(*fetched);
        });
    if (!started) return;
    m_fetched = fetched;
    m_imageDone = false;
    // A retry keeps the failure in view until the new answer replaces it.
    m_retry->setEnabled(false);
    if (m_failure->isVisibleTo(this)) m_failure->setText(tr("正在重新获取验证码图片……"));
}

void VerificationDialog::showResult(const VcodeImageResult& result) {
    if (!result.saved()) {
        showFailure(result.error);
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
        showFailure(tr("收到的内容不是可以显示的图片"));
        return;
    }
    m_failure->hide();
    m_retry->hide();
    // Shown at its own size, never scaled.
    m_picture->setFrameStyle(QFrame::NoFrame);
    m_picture->setPixmap(QPixmap::fromImage(image));
    m_picture->setFixedSize(image.size());
    m_picture->show();
}

void VerificationDialog::showFailure(const QString& text) {
    m_picture->hide();
    m_failure->setText(tr("验证码图片获取失败：") + text);
    m_failure->show();
    m_retry->show();
}

void VerificationDialog::confirm() {
    // An image still on its way is not waited for; one that came without being shown yet is
    // removed all the same.
    m_job->cancel();
    if (m_imagePath.isEmpty() && m_fetched) m_imagePath = m_fetched->path;
    m_session.setVerifyCode(m_edit->text());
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
            confirm();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
