#include "tests/support/PtyPedal.h"

#include <QDeadlineTimer>

#include <unistd.h>

QString PtyPedal::program()
{
    return qEnvironmentVariable("ZELVO_BIN_DIR") + "/zelvo-pedal-emulator";
}

PtyPedal::PtyPedal(const QStringList& arguments)
{
    // A session of its own: the kernel shares the processor between
    // sessions first, so the pedal gets its share however busy the tests
    // that CTest runs beside this one (all in one session) keep the machine,
    // as a real pedal answers whatever the computer does.
    process_.setChildProcessModifier([] { ::setsid(); });
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start(program(), arguments);
    if (!process_.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(5000);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(100);
    path_ = QString::fromUtf8(process_.readLine()).trimmed();
}

PtyPedal::~PtyPedal()
{
    stop();
}

QString PtyPedal::command(const QString& line)
{
    process_.write((line + "\n").toUtf8());
    process_.waitForBytesWritten(1000);
    if (!line.startsWith("status") && !line.startsWith("heard"))
        return {};
    QDeadlineTimer deadline(5000);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(100);
    return QString::fromUtf8(process_.readLine()).trimmed();
}

bool PtyPedal::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.terminate();
        process_.waitForFinished(2000);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QStringList PtyPedal::heard()
{
    QStringList messages = command(QStringLiteral("heard")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!messages.isEmpty()) messages.removeFirst(); // "heard"
    return messages;
}
