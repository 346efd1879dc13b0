// The code speaks in its own terms: no comment, name or text in the tracked
// sources refers to another program that this one would copy.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TstSources : public QObject {
    Q_OBJECT
private slots:
    void noReferenceToAnotherProgram();
};

void TstSources::noReferenceToAnotherProgram()
{
    const QString source = qEnvironmentVariable("ZELVO_SOURCE_DIR");
    if (source.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("needs the source tree and git");
    QProcess git;
    git.setWorkingDirectory(source);
    // The brackets keep the pattern from finding itself in this file.
    git.start(QStringLiteral("git"), {QStringLiteral("grep"), QStringLiteral("-niE"),
                                      QStringLiteral("\\bthe [o]riginal('s)?\\b|[o]riginal program"), QStringLiteral("--"),
                                      QStringLiteral(":!README.md"), QStringLiteral(":!.ci")});
    QVERIFY(git.waitForFinished(60000));
    // git grep ends with 1 when nothing matches, 0 when something does.
    if (git.exitCode() > 1) QSKIP(qPrintable(QStringLiteral("not a git checkout: ") + git.readAllStandardError()));
    QVERIFY2(git.exitCode() == 1, git.readAllStandardOutput().constData());
}

QTEST_GUILESS_MAIN(TstSources)
#include "tst_sources.moc"
