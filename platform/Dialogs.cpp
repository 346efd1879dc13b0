#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace Dialogs {
namespace {

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

class QtBackend final : public Backend {
public:
    void showMessage(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, dialogParent());
        box.exec();
    }
    Answer confirm(const QString& text, Answer defaultButton) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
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

void ShowMessage(const QString& text) { backend().showMessage(text); }
Answer Confirm(const QString& text, Answer defaultButton) { return backend().confirm(text, defaultButton); }
QString OpenFile(const QString& title, const QString& initialDir, const QString& filter)
{
    return backend().openFile(title, initialDir, filter);
}
QString SaveFile(const QString& initialDir) { return backend().saveFile(initialDir); }
void SetBackend(Backend* b) { g_backend = b; }
Backend* CurrentBackend() { return &backend(); }

} // namespace Dialogs
