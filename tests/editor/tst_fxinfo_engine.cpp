// The browser engine is not part of the editor's start: its library is loaded,
// and its helper processes started, when the first description is shown. This
// test links no part of the engine itself, as the editor does not, and runs in
// a real X server (there the engine also makes its graphics context late).
#include "editor/FXInfo.h"
#include "editor/main.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/XServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace MainUnit;

namespace {

QString problem;

bool engineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The engine's helper processes that this process has started.
int engineHelpers()
{
    int helpers = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == QCoreApplication::applicationPid() &&
            text.mid(open + 1, close - open - 1).startsWith("QtWebEngine"))
            ++helpers;
    }
    return helpers;
}

} // namespace

class TestFXInfoEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SETUP_OR_FAIL(problem); }
    void engineStartsWithTheFirstDescription();
};

void TestFXInfoEngine::engineStartsWithTheFirstDescription()
{
    qunsetenv("ZELVO_SERVER_URL");
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    QTest::qWait(500);
    QVERIFY(!formFXInfo->findChild<QWidget*>(QStringLiteral("WebBrowser1")));
    QVERIFY(!engineLoaded());
    QCOMPARE(engineHelpers(), 0);

    SelectedEffectName = QStringLiteral("Plain Cab Sim");
    formMain->btnGetFXInfo->setEnabled(true);
    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    auto* const view = formFXInfo->findChild<QWidget*>(QStringLiteral("WebBrowser1"));
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->geometry(), QRect(8, 8, 596, 627));
    QVERIFY(engineLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(view->property("title").toString(), QStringLiteral("Plain Cab Sim"), 30000);
    QVERIFY(engineHelpers() > 0);
    QCOMPARE(fx.dialogs.messages(), QStringList());
    QTest::qWait(500);
    EditorFixture::screenshot(formFXInfo, QStringLiteral("fxinfo-engine"));

    formFXInfo->close();
    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    QCOMPARE(formFXInfo->findChildren<QWidget*>(QStringLiteral("WebBrowser1")), QList<QWidget*>{view});
    QVERIFY(view->isVisible());
}

int main(int argc, char* argv[])
{
    XServer x;
    problem = x.problem();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestFXInfoEngine test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_fxinfo_engine.moc"
