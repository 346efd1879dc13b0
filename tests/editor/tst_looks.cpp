// What a person sees in each of the eight looks: every state mark (check
// box, radio button, on/off switch) stands out from what surrounds it, the
// keyboard focus shows on the controls that act on a key, and every text of
// the main window is shown whole. Measured in rendered pixels.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "platform/StyleManager.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>
#include <cmath>

namespace {

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of the pixels for which `take` holds.
template <typename Take>
QRgb commonest(const QImage& img, const QRect& area, Take take)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && take(x, y)) ++counts[img.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) best = it.key(), most = it.value();
    return best;
}

// The strongest contrast against `ground` among the pixels for which `take` holds.
template <typename Take>
double strongest(const QImage& img, const QRect& area, QRgb ground, Take take)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && take(x, y)) best = std::max(best, contrast(img.pixel(x, y), ground));
    return best;
}

struct Measure {
    double outline; // the mark's edge against what lies around it
    double mark;    // what is inside against the mark's own ground (1 when nothing is)
};

// `mark` is the area of the state mark, in the image's coordinates: a band of
// two pixels at its edge is its outline, and what lies inside the band is
// its filling.
Measure measure(const QImage& img, const QRect& mark)
{
    const QRect around = mark.adjusted(-3, -3, 3, 3);
    const QRgb ground = commonest(img, around, [&](int x, int y) { return !mark.contains(x, y); });
    const QRect inner = mark.adjusted(2, 2, -2, -2);
    const double outline = strongest(img, mark, ground, [&](int x, int y) { return !inner.contains(x, y); });
    const QRgb filling = commonest(img, inner, [](int, int) { return true; });
    return {outline, strongest(img, inner, filling, [](int, int) { return true; })};
}

QRect indicatorOf(QAbstractButton* b, QWidget* window)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = b->rect();
    const bool radio = qobject_cast<QRadioButton*>(b);
    const QRect r = b->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                               &opt, b);
    return QRect(b->mapTo(window, r.topLeft()), r.size());
}

QRect rectIn(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The switch's track with its outline, which lies across the track's edge.
QRect trackIn(ToggleSwitch* s, QWidget* window)
{
    const QRect track = s->track().adjusted(-0.5, -0.5, 0.5, 0.5).toAlignedRect();
    return track.translated(s->mapTo(window, QPoint(0, 0)));
}

void expectReadable(const QImage& img, const QString& what, QAbstractButton* control, const QRect& mark)
{
    const Measure m = measure(img, mark);
    const QString state = QStringLiteral("%1 (%2, %3): outline %4, mark %5")
                              .arg(what, control->isChecked() ? "on" : "off", control->isEnabled() ? "enabled" : "disabled")
                              .arg(m.outline, 0, 'f', 2)
                              .arg(m.mark, 0, 'f', 2);
    QVERIFY2(m.outline >= 3.0, qPrintable(state));
    if (control->isChecked()) QVERIFY2(m.mark >= 3.0, qPrintable(state));
}

// The pixels of `area` that a person sees change between two renders of the
// same window: those whose two colours stand 3:1 apart.
int visiblyChanged(const QImage& before, const QImage& after, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (before.rect().contains(x, y) && contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0) ++changed;
    return changed;
}

// Four switches and a slider: each switch and each reverse box in another state.
const QByteArray kLayout = "1400\r\nGain\r\nA:Off:On\r\nB:Off:On\r\nC:Off:On\r\nD:Off:On\r\n";

void showLooksPanel()
{
    EditorFixture::showPanel(QStringLiteral("Looks Fx"), kLayout);
    FXParameters::EnableFXComponents(true); // as a linked pedal leaves it
    formFXParameters->setFixedSize(420, 260); // the width its openers give it
}

void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The control, rendered in its window without and with the keyboard focus,
// shows a mark that stands out: at least as many pixels change visibly as
// the control is wide, so a line along its edge or more. `area` is where the
// mark is looked for, in the window's coordinates.
void expectFocusMark(QWidget* control, const QRect& area, const QString& what, int look)
{
    QWidget* window = control->window();
    control->clearFocus();
    QVERIFY2(!control->hasFocus(), qPrintable(what));
    const QImage without = window->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QVERIFY2(control->hasFocus(), qPrintable(what));
    const QImage with = window->grab().toImage();
    EditorFixture::screenshot(window, QStringLiteral("looks-focus-%1-%2").arg(look).arg(what));
    const int changed = visiblyChanged(without, with, area);
    QVERIFY2(changed >= area.width(),
             qPrintable(QStringLiteral("%1: %2 pixels change visibly, want %3").arg(what).arg(changed).arg(area.width())));
}

} // namespace

class TstLooks : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture = new EditorFixture; }
    void cleanup()
    {
        StyleManager::Reset();
        delete m_fixture;
    }
    void everyLook_data();
    void statesReadAtAGlance_data() { everyLook_data(); }
    void statesReadAtAGlance();
    void focusIsMarked_data() { everyLook_data(); }
    void focusIsMarked();
    void textsAreWhole_data() { everyLook_data(); }
    void textsAreWhole();

private:
    EditorFixture* m_fixture = nullptr;
};

void TstLooks::everyLook_data()
{
    QTest::addColumn<int>("look");
    for (int n = 0; n <= 7; ++n) QTest::addRow("Style_%d", n) << n;
}

void TstLooks::statesReadAtAGlance()
{
    QFETCH(int, look);
    QVERIFY(StyleManager::ApplyStyleResource(QStringLiteral("Style_%1").arg(look)));

    using namespace FXParameters;
    showLooksPanel();
    // Rows 1 to 4: on and enabled, off and enabled, on and disabled, off and disabled.
    for (int i = 1; i <= 4; ++i) {
        const bool on = i % 2 == 1, enabled = i <= 2;
        SwitchControls[i]->setOn(on);
        SwitchControls[i]->setEnabled(enabled);
        ReverseCheckBoxes[i]->setChecked(on);
        ReverseCheckBoxes[i]->setEnabled(enabled);
    }
    const QImage panel = formFXParameters->grab().toImage();
    EditorFixture::screenshot(formFXParameters, QStringLiteral("looks-panel-%1").arg(look));
    for (int i = 1; i <= 4; ++i) {
        expectReadable(panel, QStringLiteral("reverse box %1").arg(i), ReverseCheckBoxes[i],
                       indicatorOf(ReverseCheckBoxes[i], formFXParameters));
        expectReadable(panel, QStringLiteral("switch %1").arg(i), SwitchControls[i],
                       trackIn(SwitchControls[i], formFXParameters));
    }

    // The main window's bank buttons and live switch, as the window shows
    // them disabled at start and enabled once linked.
    TformMain* m = formMain;
    m->rdbtnBank2->setChecked(true);
    for (bool enabled : {false, true}) {
        m->lblBankNum->setEnabled(enabled);
        m->lblLive->setEnabled(enabled);
        m->swLive->setEnabled(true);
        for (bool live : {false, true}) {
            m->swLive->setOn(live);
            const QImage main = m->grab().toImage();
            for (QRadioButton* r : {m->rdbtnBank1, m->rdbtnBank2})
                expectReadable(main, r->objectName(), r, indicatorOf(r, m));
            expectReadable(main, QStringLiteral("swLive"), m->swLive, trackIn(m->swLive, m));
        }
    }
    EditorFixture::screenshot(m, QStringLiteral("looks-main-%1").arg(look));
}

// The slider and the switches of the panel, the live switch and the current
// row of the effect list, selected or not, each with and without the focus.
void TstLooks::focusIsMarked()
{
    QFETCH(int, look);
    QVERIFY(StyleManager::ApplyStyleResource(QStringLiteral("Style_%1").arg(look)));
    using namespace FXParameters;
    showLooksPanel();
    SwitchControls[1]->setOn(true);
    activate(formFXParameters);
    for (QWidget* w : {static_cast<QWidget*>(PotControls[0]), static_cast<QWidget*>(SwitchControls[1]),
                       static_cast<QWidget*>(SwitchControls[2])})
        expectFocusMark(w, rectIn(w, formFXParameters), w->objectName(), look);

    TformMain* m = formMain;
    activate(m);
    m->lblLive->setEnabled(true);
    m->lstEffects->setEnabled(true);
    for (bool live : {false, true}) {
        m->swLive->setOn(live);
        expectFocusMark(m->swLive, rectIn(m->swLive, m), QStringLiteral("swLive-%1").arg(live ? "on" : "off"), look);
    }
    m->lstCategory->itemClicked(m->lstCategory->item(0));
    QListWidget* list = m->lstEffects;
    QVERIFY(list->count() > 4);
    auto rowIn = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return QRect(list->viewport()->mapTo(m, r.topLeft()), r.size());
    };
    list->setCurrentRow(2);
    expectFocusMark(list, rowIn(2), QStringLiteral("lstEffects-selected"), look);
    list->clearSelection();
    list->setCurrentRow(4, QItemSelectionModel::NoUpdate);
    expectFocusMark(list, rowIn(4), QStringLiteral("lstEffects-current"), look);
}

// Texts are measured with the font each control shows them in; a label's
// text lies within it, a button's caption within its frame, a list's rows
// within its view.
void TstLooks::textsAreWhole()
{
    QFETCH(int, look);
    QVERIFY(StyleManager::ApplyStyleResource(QStringLiteral("Style_%1").arg(look)));
    TformMain* m = formMain;
    m->show();
    QStringList cut;
    auto check = [&](QWidget* w, const QString& text, int room, int lines = 1) {
        const QFontMetrics fm(w->font());
        const int needed = lines == 1 ? fm.horizontalAdvance(text)
                                      : fm.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, text).height();
        const int have = lines == 1 ? room : w->height();
        if (needed > have) cut << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(needed).arg(have);
    };
    // The longest texts each label is given.
    const QStringList deviceNames{QStringLiteral("FT230X Basic UART linked"), QStringLiteral("Device Name: "),
                                  QStringLiteral("No device found"), QStringLiteral("Zelvo linked")};
    for (const QString& name : deviceNames) {
        m->lblDeviceName->setText(name);
        const int room = m->lblDeviceName->contentsRect().width();
        check(m->lblDeviceName, name, room, m->lblDeviceName->wordWrap() ? 2 : 1);
    }
    for (const QString& status : {QStringLiteral("Upload Status Unknown"), QStringLiteral("Upload not sent"),
                                  QStringLiteral("Uploading..."), QStringLiteral("Status: ")})
        check(m->lblStatus, status, m->lblStatus->contentsRect().width());
    for (QLabel* l : {m->lblLive, m->lblBankNum}) check(l, l->text(), l->contentsRect().width());
    for (QAbstractButton* b : m->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(m) || b->text().isEmpty()) continue;
        // A push button's frame and a radio button's mark take their share.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QStyle::SubElement contents = qobject_cast<QPushButton*>(b)   ? QStyle::SE_PushButtonContents
                                            : qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                                                                             : QStyle::SE_CheckBoxContents;
        check(b, b->text(), b->style()->subElementRect(contents, &opt, b).width());
    }
    for (int row = 0; row < m->lstCategory->count(); ++row) {
        m->lstCategory->setCurrentRow(row);
        m->lstCategory->itemClicked(m->lstCategory->item(row));
        for (QListWidget* list : {m->lstCategory, m->lstEffects})
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                check(list, list->item(i)->text(), list->viewport()->width() - r.left() - 4);
            }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstLooks)
#include "tst_looks.moc"
