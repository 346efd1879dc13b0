#include "tests/support/MakerServerStandIn.h"

#include "maintenance/HttpClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>

MakerServerStandIn::MakerServerStandIn(const QStringList& arguments)
{
    const QString bin = qEnvironmentVariable("ZELVO_BIN_DIR") + QStringLiteral("/zelvo-maker-server");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(bin, arguments);
    if (!m_process.waitForStarted(10000)) return;
    QDeadlineTimer deadline(30000);
    // Each pass waits up to 200 ms for more lines and rescans all of them, so a later line of the
    // same kind wins; if the process ends or 30 s pass without "ready", started() stays false and
    // no variable is set.
    while (!m_ready && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        readLines(200);
        for (const QString& l : std::as_const(m_lines)) {
            if (l.startsWith(QLatin1String("url "))) m_url = l.mid(4);
            if (l.startsWith(QLatin1String("ca "))) m_ca = l.mid(3);
            if (l.startsWith(QLatin1String("public-key "))) m_key = l.mid(11);
            if (l.startsWith(QLatin1String("plain-url "))) m_plainUrl = l.mid(10);
            if (l == QLatin1String("ready")) m_ready = true;
        }
    }
    if (!m_ready) return;
    // Cleared so that later commands and requests see only what came after "ready".
    m_lines.clear();
    qputenv("ZELVO_SERVER_URL", m_url.toUtf8());
    qputenv("ZELVO_EXTRA_CA_FILE", m_ca.toUtf8());
    qputenv("ZELVO_UPDATE_PUBLIC_KEY", m_key.toUtf8());
}

MakerServerStandIn::~MakerServerStandIn()
{
    qunsetenv("ZELVO_SERVER_URL");
    qunsetenv("ZELVO_EXTRA_CA_FILE");
    qunsetenv("ZELVO_UPDATE_PUBLIC_KEY");
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

void MakerServerStandIn::readLines(int waitMs)
{
    if (!m_process.canReadLine()) m_process.waitForReadyRead(waitMs);
    while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

bool MakerServerStandIn::command(const QString& line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        readLines(100);
        // The first "ok" or "error…" line is taken out, while request lines stay for requests();
        // with no answer in 10 s the result is false.
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i] == QLatin1String("ok")) {
                m_lines.removeAt(i);
                return true;
            }
            if (m_lines[i].startsWith(QLatin1String("error"))) {
                m_lines.removeAt(i);
                return false;
            }
        }
    }
    return false;
}

QStringList MakerServerStandIn::requests()
{
    // A wait of 0 only gathers what has already arrived; the lines are kept, so each call returns
    // every request since "ready".
    readLines(0);
    QStringList r;
    for (const QString& l : std::as_const(m_lines))
        if (l.startsWith(QLatin1String("GET ")) || l.startsWith(QLatin1String("HEAD "))) r << l;
    return r;
}

void MakerServerStandIn::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
}

MakerServer::Response FetchNow(const QUrl& url, qint64 maxBytes)
{
    MakerServer::HttpClient client;
    MakerServer::HttpRequest* request = client.Get(url, maxBytes);
    QEventLoop loop;
    QObject::connect(request, &MakerServer::HttpRequest::completed, &loop, &QEventLoop::quit);
    // Connected before this check, so a completion in between is not missed, and the loop runs
    // only for a request not yet complete.
    if (!request->Completed()) loop.exec();
    return request->Take();
}

bool MatchesWithBlanks(const QString& text, const QString& pattern)
{
    static const QRegularExpression blank(QStringLiteral("<n>|<any>"));
    QString expression;
    qsizetype from = 0;
    // Text between blanks is escaped, "<n>" becomes \d+ and "<any>" becomes .*, anchored at both
    // ends: "saved <n> bytes to <any>" matches "saved 12 bytes to /tmp/x" but not "saved 12 bytes"
    // or "saved x bytes to /tmp".
    for (auto it = blank.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        expression += QRegularExpression::escape(pattern.mid(from, m.capturedStart() - from));
        expression += m.captured() == QLatin1String("<n>") ? QStringLiteral("\\d+") : QStringLiteral(".*");
        from = m.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(from));
    return QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(text).hasMatch();
}
