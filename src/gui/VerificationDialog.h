#pragma once

#include <QDialog>
#include <memory>

#include "engine/baidu/VcodeImage.h"

class BackgroundJob;
class BaiduSession;
class QLabel;
class QLineEdit;
class QPushButton;

// The verification-code dialog: shows the image at the session's m_vcodeImageUrl and stores
// what the user confirms in the session. Escape does not close it; Enter confirms. An image
// that cannot be fetched or shown is said in its place, with a button that fetches it again.
class VerificationDialog : public QDialog {
    Q_OBJECT
public:
    explicit VerificationDialog(BaiduSession& session, QWidget* parent = nullptr);

    // Starts fetching the image, then runs the dialog modally.
    int DoModal();
    // Fetches the image off the window's thread and shows it when it has come.
    void OnShowWindow();
    void OnConfirm();
    // The image's fetch has ended (shown, or a failure said).
    bool ImageDone() const { return m_imageDone; }

    QLabel* m_picture;     // control 1009
    QLineEdit* m_edit;     // control 1003
    QLabel* m_failure;     // in the picture's place when there is no picture to show
    QPushButton* m_retry;  // "重试", beside a failure
    QString m_imagePath;   // the saved image, empty while there is none

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowResult(const VcodeImageResult& result);
    void ShowFailure(const QString& text);
    // Places the controls for the picture, or for the failure text and its button, which push
    // the edit box and the confirm button down as far as they need.
    void LayOut();

    BaiduSession& m_session;
    BackgroundJob* m_job;
    QPushButton* m_confirm;
    std::shared_ptr<VcodeImageResult> m_fetched;  // written by the fetch under way
    bool m_imageDone = false;
};
