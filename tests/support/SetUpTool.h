#pragma once
// The programs the tests need from the machine, which scripts/deps installs.
#include <QStandardPaths>
#include <QString>
#include <QTest>

// A program that scripts/deps installs: its path; when it is missing, empty,
// and `problem` (if still empty) says so. A missing tool is a fault of the
// set-up, which a test reports as a failure: CTest counts a skip as a pass,
// so a skip would turn the missing tool into a passed test.
inline QString SetUpTool(const QString& name, QString& problem)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty() && problem.isEmpty())
        problem = QStringLiteral("%1 is not installed (scripts/deps installs it)").arg(name);
    return path;
}

// Fails the running test function when the set-up left a problem.
#define SETUP_OR_FAIL(problem)                                                                                        \
    do {                                                                                                               \
        if (!(problem).isEmpty()) QFAIL(qPrintable(QStringLiteral("set-up: ") + (problem)));                           \
    } while (false)
