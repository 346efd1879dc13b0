#pragma once
// The small window that shows the updater's download while it runs: how much
// of it has come, of how much when the server says, and a Cancel that ends it.
// Closing the window (or Escape) cancels as Cancel does.
#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

class TformDownloadProgress : public QDialog {
    Q_OBJECT
public:
    explicit TformDownloadProgress(QWidget* parent = nullptr);

    QLabel* lblProgress;
    QProgressBar* barProgress;
    QPushButton* btnCancel;

    // What is being fetched now ("the updater", "the updater's signature")
    // and the most it can be; the count starts again at 0. The window widens
    // to show the longest text this can give whole.
    void Begin(const QString& what, qint64 largest);
    // received of total bytes; total -1 when the server did not say.
    void Advance(qint64 received, qint64 total);
    bool Cancelled() const { return m_cancelled; }

signals:
    void cancelRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QString Text(const QString& what, qint64 received, qint64 total);
    void btnCancelClick();
    QString m_what;
    bool m_cancelled = false;
};
