/*
 * Builds a fixed-size dialog with a label, a bar and Cancel. Begin names the item and widens the
 * window for the longest text it can show, and Advance updates label and bar. Cancel, Escape and
 * the window's close button all go to btnCancelClick, which emits cancelRequested once and leaves
 * the dialog open.
 */
#include "maintenance/DownloadProgress.h"

#include "platform/Guard.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

TformDownloadProgress::TformDownloadProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formDownloadProgress"));
    setWindowTitle(QStringLiteral("Update"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(320, 96);
    const QFont font = Platform::DesignFont(QStringLiteral("Arial"), 11);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setGeometry(12, 8, 296, 20);
    lblProgress->setFont(font);
    lblProgress->setTextFormat(Qt::PlainText);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setGeometry(12, 32, 296, 20);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(120, 60, 80, 28);
    btnCancel->setFont(font);
    Guard::Connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

QString TformDownloadProgress::Text(const QString& what, qint64 received, qint64 total)
{
    const QLocale locale;
    // QLocale gives group separators, for example "Downloading the updater: 1,234,567 of 2,000,000
    // bytes" in an English locale.
    QString text = QStringLiteral("Downloading %1: %2").arg(what, locale.toString(received));
    return text + (total > 0 ? QStringLiteral(" of %1 bytes").arg(locale.toString(total)) : QStringLiteral(" bytes"));
}

void TformDownloadProgress::Begin(const QString& what, qint64 largest)
{
    m_what = what;
    // received equal to total is the longest text the item can produce, so its width sets the
    // layout.
    lblProgress->setText(Text(what, largest, largest));
    // Positive only when the text needs more than the label's width, which starts at 296.
    const int grow = lblProgress->sizeHint().width() - lblProgress->width();
    if (grow > 0) {
        setFixedSize(width() + grow, height());
        lblProgress->resize(lblProgress->width() + grow, lblProgress->height());
        barProgress->resize(barProgress->width() + grow, barProgress->height());
        // Keeps Cancel centred in the widened window.
        btnCancel->move((width() - btnCancel->width()) / 2, btnCancel->y());
    }
    // Starts the count at 0 with no total known, so the bar is busy until the first Advance.
    Advance(0, -1);
}

void TformDownloadProgress::Advance(qint64 received, qint64 total)
{
    if (total > 0) {
        // The bar counts in thousandths, so that any size fits its range.
        barProgress->setRange(0, 1000);
        // For example 512 of 2048 bytes gives 250; min caps the value when more arrives than the
        // total.
        barProgress->setValue(int(std::min<qint64>(1000, received * 1000 / total)));
    } else {
        barProgress->setRange(0, 0); // no total: the bar only shows that it runs
    }
    lblProgress->setText(Text(m_what, received, total));
}

void TformDownloadProgress::btnCancelClick()
{
    // Repeated clicks, Escapes or close attempts emit cancelRequested only once.
    if (m_cancelled) return;
    m_cancelled = true;
    btnCancel->setEnabled(false);
    lblProgress->setText(QStringLiteral("Cancelling..."));
    emit cancelRequested();
}

void TformDownloadProgress::reject()
{
    // QDialog::reject is not called, so Escape leaves the dialog open like Cancel does.
    btnCancelClick();
}

void TformDownloadProgress::closeEvent(QCloseEvent* event)
{
    // The window goes with the download: closing it is a Cancel.
    event->ignore();
    // The event is ignored, so the window stays until its owner hides it.
    btnCancelClick();
}
