// What `cmake --install` puts on a desktop: exactly the editor, its browser
// module where the editor looks for it, its menu entry, its icon and the udev
// rule for the pedal's bridge, each in the folder where the desktop and udev
// look for it.
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString Prefix = QStringLiteral("/opt/zelvo");

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One KEY op "value" of a udev rule and the comma after it.
const QRegularExpression RulePair(QStringLiteral("\\s*([A-Za-z]+(?:\\{[^}]*\\})?)\\s*(==|\\+=|=)\\s*\"([^\"]*)\"\\s*(?:,|$)"));

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir stage_; // DESTDIR: nothing lands outside it, whatever the cache says
    QString inStage(const QString& path) const { return stage_.path() + path; }
    QString rulesDir() const
    {
        const QString dir = qEnvironmentVariable("ZELVO_UDEV_RULES_DIR");
        return QDir::isAbsolutePath(dir) ? dir : Prefix + QLatin1Char('/') + dir;
    }
    QString desktopFile() const { return inStage(Prefix + "/share/applications/zelvo-editor.desktop"); }
    QString iconFile() const { return inStage(Prefix + "/share/icons/hicolor/scalable/apps/zelvo-editor.svg"); }
    QString rulesFile() const { return inStage(rulesDir() + "/70-zelvo-pedal.rules"); }
    // Where the installed editor looks for its browser module, relative to itself.
    QString browserModule() const
    {
        return QDir::cleanPath(Prefix + "/bin/" + qEnvironmentVariable("ZELVO_BROWSER_MODULE_FROM_BIN") +
                               "/libzelvo-web-browser.so");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(stage_.isValid());
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", stage_.path());
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(qEnvironmentVariable("ZELVO_CMAKE"),
                      {"--install", qEnvironmentVariable("ZELVO_BUILD_TREE"), "--prefix", Prefix});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    void installsExactlyTheDesktopFiles()
    {
        QSet<QString> found;
        QDirIterator it(stage_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(stage_.path().size());
        const QSet<QString> expected{
            Prefix + "/bin/zelvo-editor",
            browserModule(),
            Prefix + "/share/applications/zelvo-editor.desktop",
            Prefix + "/share/icons/hicolor/scalable/apps/zelvo-editor.svg",
            rulesDir() + "/70-zelvo-pedal.rules",
        };
        QCOMPARE(found, expected);
        QVERIFY(QFileInfo(inStage(Prefix + "/bin/zelvo-editor")).isExecutable());

        QFile icon(iconFile());
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(&icon);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), QStringLiteral("svg"));
        QVERIFY(svg.attributes().hasAttribute("viewBox"));
        while (!svg.atEnd()) svg.readNext();
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    }

    void desktopEntryIsValidAndStartsTheInstalledEditor()
    {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/deps installs it)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {desktopFile()});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        // Hints and warnings count too: the menu shows the entry as it is.
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        QMap<QString, QString> keys;
        for (const QString& line : readText(desktopFile()).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) keys[line.left(eq)] = line.mid(eq + 1);
        }
        QCOMPARE(keys["Type"], QStringLiteral("Application"));
        QCOMPARE(keys["Exec"], QStringLiteral("zelvo-editor"));
        QCOMPARE(keys["Icon"], QFileInfo(iconFile()).completeBaseName());
        QVERIFY(!keys["Name"].isEmpty() && !keys["Comment"].isEmpty());
        const QStringList categories = keys["Categories"].split(';', Qt::SkipEmptyParts);
        QVERIFY(categories.contains("AudioVideo") && categories.contains("Audio"));
    }

    void udevRuleTagsThePedalsBridgeForTheSeat()
    {
        // The seat rules (73-seat-late.rules) turn the tag into access only if
        // it is set before them.
        QVERIFY(QFileInfo(rulesFile()).fileName().section('-', 0, 0).toInt() < 73);
        QStringList rules;
        for (const QString& line : readText(rulesFile()).split('\n'))
            if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#')) rules << line;
        QCOMPARE(rules.size(), 1);
        QSet<QString> pairs;
        qsizetype at = 0;
        for (auto m = RulePair.match(rules[0]); m.hasMatch() && m.capturedStart() == at; m = RulePair.match(rules[0], at)) {
            pairs << m.captured(1) + m.captured(2) + m.captured(3);
            at = m.capturedEnd();
        }
        QCOMPARE(at, rules[0].size()); // every part of the line was understood
        QCOMPARE(pairs, (QSet<QString>{"SUBSYSTEM==tty", "ATTRS{idVendor}==0403", "ATTRS{idProduct}==6015",
                                       "TAG+=uaccess"}));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
