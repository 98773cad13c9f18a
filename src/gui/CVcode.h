#pragma once

#include <QDialog>
#include <memory>

class BackgroundJob;
class BaiduSession;
class QLabel;
class QLineEdit;

// The verification-code dialog: shows the image at the session's m_vcodeImageUrl and stores
// what the user confirms in the session. Escape does not close it; Enter confirms.
class CVcode : public QDialog {
    Q_OBJECT
public:
    explicit CVcode(BaiduSession& session, QWidget* parent = nullptr);

    // Starts fetching the image, then runs the dialog modally.
    int DoModal();
    // Fetches the image off the window's thread and shows it when it has come.
    void OnShowWindow();
    void OnConfirm();
    // The image's fetch has ended (shown, or nothing to show).
    bool ImageDone() const { return m_imageDone; }

    QLabel* m_picture;  // control 1009
    QLineEdit* m_edit;  // control 1003
    QString m_imagePath;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowImage(const QString& path);

    BaiduSession& m_session;
    BackgroundJob* m_job;
    std::shared_ptr<QString> m_fetchedPath = std::make_shared<QString>();  // by the fetch
    bool m_imageDone = false;
};
