// What a server, a file or a device says is shown as text: no message box or
// label lays it out as a page, and nothing in a box is a link that opens
// anything. The real message boxes, not the scripted ones.
#include "editor/main.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "tests/support/EditorFixture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

class TestPlainText : public QObject {
    Q_OBJECT
public slots:
    // Every address that something in a box tried to open.
    void open(const QUrl& url) { m_opened << url.toString(); }

private slots:
    void initTestCase()
    {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void messageBoxShowsMarkupAsText_data();
    void messageBoxShowsMarkupAsText();
    void labelsShowTextAsText();

private:
    QStringList m_opened;
};

void TestPlainText::messageBoxShowsMarkupAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    const QString page = QStringLiteral(
        "<h1 style=\"color:red\">1.0.6 INSTALL NOW</h1><p>click <a href=\"https://example.invalid/update\">here</a></p>"
        "<img src=\"https://example.invalid/x.png\">");
    QTest::newRow("a server's page with a link") << page << false;
    QTest::newRow("a document that holds only a version")
        << QStringLiteral("'<html><body>1.0.6</body></html>' is not a valid integer value") << false;
    QTest::newRow("a question") << QStringLiteral("Load <a href=\"file:///tmp/x\">/tmp/x</a>?") << true;
}

void TestPlainText::messageBoxShowsMarkupAsText()
{
    QFETCH(QString, text);
    QFETCH(bool, question);
    Dialogs::SetBackend(nullptr);
    m_opened.clear();
    Qt::TextFormat boxFormat = Qt::AutoText, labelFormat = Qt::AutoText;
    QString shown;
    bool linksReachable = true;
    bool done = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        watch.stop();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            boxFormat = box->textFormat();
            labelFormat = label->textFormat();
            shown = label->text();
            EditorFixture::screenshot(box, QStringLiteral("plain-text-box-") +
                                               QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            linksReachable = label->openExternalLinks() ||
                             (label->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
            // A click anywhere on the text opens nothing.
            for (int y = 2; y < label->height(); y += 4)
                for (int x = 2; x < label->width(); x += 6) QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
        }
        box->done(QMessageBox::No);
    });
    watch.start();
    QTimer::singleShot(0, this, [&] {
        if (question) Dialogs::Confirm(text);
        else Dialogs::ShowMessage(text);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

    QCOMPARE(boxFormat, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(shown, text);
    QVERIFY(!linksReachable);
    QCOMPARE(m_opened, QStringList());
}

// The labels that show what comes from outside (the bridge's description,
// the pedal's answers, the server's version number) draw markup fed to them
// as the characters it is made of: a page would draw this in a 1-pixel font
// and nothing of its tags.
void TestPlainText::labelsShowTextAsText()
{
    EditorFixture fx;
    const QString markup = QStringLiteral("<span style=\"font-size:1px\">WWWWWWWWWWWWWWWW</span><a href=\"https://example.invalid\">here</a>");
    MainUnit::currentAppVersion = QStringLiteral("1.0.5.0");
    MainUnit::newAppVersion = markup; // as the server sent it
    formNewVersionMsg->show();
    QVERIFY(formNewVersionMsg->Label2->text().remove(QChar(0x200B)).endsWith(markup));
    QList<QLabel*> labels = formMain->findChildren<QLabel*>() + formNewVersionMsg->findChildren<QLabel*>();
    QVERIFY(labels.contains(formMain->lblDeviceName));
    QVERIFY(labels.contains(formMain->lblStatus));
    for (QLabel* label : std::as_const(labels)) {
        if (label != formNewVersionMsg->Label2) label->setText(markup);
        label->setWordWrap(false);
        const QString text = label->text();
        QVERIFY2(label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(text), qPrintable(label->objectName()));
    }
    EditorFixture::screenshot(formNewVersionMsg, QStringLiteral("plain-text-labels"));
}

QTEST_MAIN(TestPlainText)
#include "tst_plain_text.moc"
