#include "platform/Dialogs.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

namespace Dialogs {
namespace {

QPointer<QWidget> g_mainWindow;

QWidget* dialogParent()
{
    return g_mainWindow ? g_mainWindow.data() : QApplication::activeWindow();
}

constexpr QChar BreakOpportunity(0x200B); // zero width space

// A box's label breaks lines only where a word or a step of a path ends: a
// longer run without such a place (a long file name) would run past the
// box's edge, cut off. An invisible break opportunity after each of its
// characters lets it wrap anywhere; shorter runs stay whole on their lines.
QString Breakable(const QString& text)
{
    constexpr qsizetype LongestWhole = 40;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool ends = i == text.size() || text.at(i).isSpace() || text.at(i) == QLatin1Char('/');
        if (!ends) continue;
        const QStringView run = QStringView(text).mid(start, i - start);
        if (run.size() > LongestWhole) {
            for (const QChar c : run) {
                out += c;
                out += BreakOpportunity;
            }
        } else {
            out += run;
        }
        if (i < text.size()) out += text.at(i);
        start = i + 1;
    }
    return out;
}

// A message box that never grows past the screen. Qt bounds a box's width and
// wraps its text, but lets its height grow with the text, so that a long text
// pushes the buttons off the screen. A text too tall for the screen is cut to
// what fits and ends with "...".
class FittingMessageBox final : public QMessageBox {
public:
    FittingMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(icon, title, QString(), buttons, parent), m_text(text)
    {
        // Plain text before the text is set: a text that looks like markup is
        // never laid out as a page, and nothing in it becomes a link.
        setTextFormat(Qt::PlainText);
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            label->setOpenExternalLinks(false);
            label->setTextInteractionFlags(label->textInteractionFlags() &
                                           ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
        }
        setText(Breakable(text));
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box lays itself out only once it is visible, as it is here;
        // the base then places it for the size that fits.
        if (!event->spontaneous()) fitText();
        QMessageBox::showEvent(event);
    }

private:
    void fitText()
    {
        const QString& full = m_text;
        const QRect screen = this->screen()->availableGeometry();
        // Room for the frame and title bar, which are not known before the
        // box is shown.
        const int limit = screen.height() - FrameReserve;
        // No box shows more characters than the screen has room for, even
        // in its narrowest glyphs: anything past that is cut before the box
        // lays the text out.
        const QFontMetrics metrics(font());
        const qsizetype room = qsizetype(screen.height() / qMax(1, metrics.lineSpacing()) + 1) *
                               (screen.width() / qMax(1, metrics.horizontalAdvance(QLatin1Char('.'))) + 1);
        auto fits = [&](qsizetype n) {
            setText(Breakable(n < full.size() ? full.left(n) + QStringLiteral("...") : full));
            return height() <= limit;
        };
        if (full.size() <= room && fits(full.size())) return;
        qsizetype good = 0, bad = qMin(full.size(), room + 1);
        while (bad - good > 1) {
            const qsizetype mid = good + (bad - good) / 2;
            (fits(mid) ? good : bad) = mid;
        }
        fits(good);
    }

    static constexpr int FrameReserve = 64;
    const QString m_text;
};

class QtBackend final : public Backend {
public:
    void showMessage(const QString& text) override
    {
        FittingMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                              dialogParent());
        box.exec();
    }
    Answer confirm(const QString& text, Answer defaultButton) override
    {
        FittingMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                              QMessageBox::Yes | QMessageBox::No, dialogParent());
        box.setDefaultButton(defaultButton == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        const int r = box.exec();
        if (r == QMessageBox::Yes) return Answer::Yes;
        if (r == QMessageBox::No) return Answer::No;
        return Answer::Other;
    }
    QString openFile(const QString& title, const QString& initialDir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(dialogParent(), title, initialDir, toQtFilter(filter));
    }
    QString saveFile(const QString& initialDir) override
    {
        // The editor asks before replacing a file, once it knows the name it
        // writes (it may add ".txt" to what was typed).
        return QFileDialog::getSaveFileName(dialogParent(), QString(), initialDir, QString(), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

private:
    // "Wave Files (*.wav)|*.wav" -> "Wave Files (*.wav)"
    static QString toQtFilter(const QString& filter)
    {
        const QStringList parts = filter.split(QLatin1Char('|'));
        QStringList out;
        for (int i = 0; i < parts.size(); i += 2) out << parts[i];
        return out.join(QStringLiteral(";;"));
    }
};

QtBackend& qtBackend()
{
    static QtBackend b;
    return b;
}

Backend* g_backend = nullptr;

Backend& backend()
{
    return g_backend ? *g_backend : qtBackend();
}

} // namespace

// Once the program is ending no box opens: a box would wait for a user who
// has closed the editor, and keep the program running under it. A question
// then answers No, so that nothing is sent; a file dialog is cancelled.
void ShowMessage(const QString& text)
{
    if (!Platform::Closing()) backend().showMessage(text);
}
Answer Confirm(const QString& text, Answer defaultButton)
{
    return Platform::Closing() ? Answer::No : backend().confirm(text, defaultButton);
}
QString OpenFile(const QString& title, const QString& initialDir, const QString& filter)
{
    return Platform::Closing() ? QString() : backend().openFile(title, initialDir, filter);
}
QString SaveFile(const QString& initialDir) { return Platform::Closing() ? QString() : backend().saveFile(initialDir); }
void SetMainWindow(QWidget* window) { g_mainWindow = window; }
void SetBackend(Backend* b) { g_backend = b; }
Backend* CurrentBackend() { return &backend(); }

} // namespace Dialogs
