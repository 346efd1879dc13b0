// The windows with a desktop's own font, on a laptop's screen: a real X
// server (1366 x 768, or the size ZELVO_SCREEN gives) under a window manager
// (openbox), the application font set as a desktop sets it, before the
// windows are made, at the sizes desktops use. Every menu title of the main
// window stays on the menu bar, every text of a label, button, check box and
// radio button shows whole, and every window lies wholly on the screen.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/TextFit.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/XServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

using namespace MainUnit;

namespace {

QString problem;

QRect frameOf(QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : QRect();
}

bool framed(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
           w->windowHandle()->frameMargins().top() > 0;
}

// The room a control gives its text, as its style draws it.
QRect textRoom(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect();
    auto* button = qobject_cast<QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (qobject_cast<QCheckBox*>(w)) return w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
    if (qobject_cast<QRadioButton*>(w)) return w->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, w);
    return w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
}

// What of the window's texts does not show whole: each cut text, with the
// room it has and the room it needs.
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    const QRect inWindow = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !qobject_cast<QToolButton*>(w))
            text = button->text();
        if (text.isEmpty()) continue;
        const QFontMetrics metrics(w->font());
        const QRect room = textRoom(w);
        const auto* label = qobject_cast<QLabel*>(w);
        QSize need;
        if (label && label->wordWrap()) {
            need = QSize(0, label->heightForWidth(label->width()) - (label->height() - room.height()));
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                need.setWidth(std::max(need.width(), metrics.horizontalAdvance(word)));
        } else {
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (const QString& line : lines) need.setWidth(std::max(need.width(), metrics.horizontalAdvance(line)));
            need.setHeight(int(lines.size() - 1) * metrics.lineSpacing() + metrics.height());
            // A button's text that reaches its edges looks cut off.
            if (qobject_cast<QPushButton*>(w)) need.rwidth() += 2 * TextFit::ButtonTextMargin;
        }
        // A text that sits in a window that cuts it off is cut too.
        const QRect onWindow(w->mapTo(window, room.topLeft()), room.size());
        if (need.width() > room.width() || need.height() > room.height() || !inWindow.contains(onWindow))
            cut << QStringLiteral("%1 \"%2\": room %3 x %4 at %5,%6 in the window, needs %7 x %8")
                       .arg(w->objectName(), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                       .arg(room.width())
                       .arg(room.height())
                       .arg(onWindow.x())
                       .arg(onWindow.y())
                       .arg(need.width())
                       .arg(need.height());
    }
    return cut;
}

// The menu titles the bar cannot show, which it puts behind its overflow
// button.
QStringList hiddenTitles(QMenuBar* bar)
{
    QStringList hidden;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible()) continue;
        const QRect r = bar->actionGeometry(a);
        if (r.isEmpty() || !bar->rect().contains(r)) hidden << a->text();
    }
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    if (overflow && overflow->isVisible()) hidden << QStringLiteral("(the overflow button shows)");
    return hidden;
}

void screenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    const QSize screen = QApplication::primaryScreen()->size();
    QApplication::primaryScreen()->grabWindow(0).save(
        dir + QStringLiteral("/fonts-%1x%2-%3.png").arg(screen.width()).arg(screen.height()).arg(name));
}

} // namespace

class TestDesktopFonts : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SETUP_OR_FAIL(problem);
    }
    void cleanup()
    {
        m_fx.reset();
        QApplication::setFont(m_desktopDefault);
    }

    void everyTextShowsWhole_data();
    void everyTextShowsWhole();

private:
    std::unique_ptr<EditorFixture> m_fx;
    const QFont m_desktopDefault = QApplication::font();
};

void TestDesktopFonts::everyTextShowsWhole_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // The default sizes of common desktops, in a wide face (the Debian
    // desktops' own) and in a narrow one.
    QTest::newRow("DejaVu Sans 10 pt") << "DejaVu Sans" << 10;
    QTest::newRow("DejaVu Sans 12 pt") << "DejaVu Sans" << 12;
    QTest::newRow("Liberation Sans 12 pt") << "Liberation Sans" << 12;
    // Large print, as a user with poor sight sets it.
    QTest::newRow("DejaVu Sans 14 pt") << "DejaVu Sans" << 14;
}

void TestDesktopFonts::everyTextShowsWhole()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    // As a desktop's platform theme gives it, before any window exists.
    QApplication::setFont(QFont(family, points));
    m_fx = std::make_unique<EditorFixture>();
    formMain->TimerCheckWebVersion->stop();
    formMain->show();
    QTRY_VERIFY2_WITH_TIMEOUT(framed(formMain), "the main window got no frame", 10000);

    QStringList wrong;
    const QRect screen = formMain->screen()->availableGeometry();
    const auto check = [&](QWidget* window) {
        if (!QTest::qWaitFor([&] { return framed(window) && screen.contains(frameOf(window)); }, 10000))
            wrong << QStringLiteral("%1 frame at %2,%3 %4x%5 is not wholly on the screen")
                         .arg(window->objectName())
                         .arg(frameOf(window).x())
                         .arg(frameOf(window).y())
                         .arg(frameOf(window).width())
                         .arg(frameOf(window).height());
        wrong << cutTexts(window);
    };
    const QStringList hidden = hiddenTitles(formMain->MenuBar1);
    if (!hidden.isEmpty()) wrong << QStringLiteral("menu titles not on the bar: ") + hidden.join(QStringLiteral(", "));
    // The seven categories are chosen at a glance: every row shows whole.
    QListWidget* categories = formMain->lstCategory;
    for (int i = 0; i < categories->count(); ++i)
        if (!categories->viewport()->rect().contains(categories->visualItemRect(categories->item(i))))
            wrong << QStringLiteral("category row \"%1\" does not show whole").arg(categories->item(i)->text());

    // The main window as a player sees it, linked, a category and an effect chosen.
    formMain->EnableEditorObjects();
    formMain->lblLive->setEnabled(true);
    formMain->lblDeviceName->setText(QStringLiteral("FT230X Basic UART linked"));
    formMain->lstGainClick();
    formMain->lstEffects->setCurrentRow(0);
    formMain->effetto_cliccato(formMain->lstEffects->item(0));
    check(formMain);
    check(formFXParameters);
    const bool named = family == QLatin1String("DejaVu Sans") && points >= 12;
    const QString pt = QStringLiteral("-%1pt").arg(points);
    if (named) screenshot(QStringLiteral("main-and-panel") + pt);
    formFXParameters->hide();

    QTest::keyClick(formMain, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    check(formPrint);
    if (named) screenshot(QStringLiteral("console") + pt);
    formPrint->hide();

    formMain->StartFirmwareUpgrade();
    check(formFirmwareUpgrade);
    currentAppVersion = QStringLiteral("1.0.5.0");
    newAppVersion = QStringLiteral("1.0.6");
    formNewVersionMsg->show();
    check(formNewVersionMsg);
    if (named) screenshot(QStringLiteral("firmware-and-new-version") + pt);

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("\n"))));
}

int main(int argc, char* argv[])
{
    QSize size(1366, 768);
    if (const QStringList wh = qEnvironmentVariable("ZELVO_SCREEN").split(QLatin1Char('x')); wh.size() == 2)
        size = QSize(wh[0].toInt(), wh[1].toInt());
    XServer x(true, size);
    problem = x.problem();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestDesktopFonts test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_desktop_fonts.moc"
