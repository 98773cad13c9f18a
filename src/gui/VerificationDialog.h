#pragma once

#include <QDialog>
#include <memory>

#include "engine/baidu/VcodeImage.h"

class BackgroundJob;
class BaiduSession;
class QLabel;
class QLineEdit;
class QPushButton;

// The verification-code dialog: shows the image at the session's vcodeImageUrl() and stores
// what the user confirms in the session. Escape does not close it; Enter confirms. An image
// that cannot be fetched or shown is said in its place, with a button that fetches it again.
class VerificationDialog : public QDialog {
    Q_OBJECT
public:
    explicit VerificationDialog(BaiduSession& session, QWidget* parent = nullptr);

    // Starts fetching the image, then runs the dialog modally.
    int exec() override;
    // Fetches the image off the window's thread and shows it when it has come.
    void fetchImage();
    // Stores the code typed in the session, removes the image, and closes.
    void confirm();
    // The image's fetch has ended (shown, or a failure said).
    bool imageDone() const { return m_imageDone; }

    QLabel* picture() const { return m_picture; }
    QLineEdit* codeEdit() const { return m_edit; }
    // In the picture's place when there is no picture to show.
    QLabel* failureText() const { return m_failure; }
    // "重试", under a failure.
    QPushButton* retryButton() const { return m_retry; }
    // The saved image, empty while there is none.
    const QString& imagePath() const { return m_imagePath; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showResult(const VcodeImageResult& result);
    void showFailure(const QString& text);

    BaiduSession& m_session;
    BackgroundJob* m_job;
    QLabel* m_picture;
    QLineEdit* m_edit;
    QLabel* m_failure;
    QPushButton* m_retry;
    QPushButton* m_confirm;
    QString m_imagePath;
    std::shared_ptr<VcodeImageResult> m_fetched;  // written by the fetch under way
    bool m_imageDone = false;
};
