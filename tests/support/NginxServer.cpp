#include "tests/support/NginxServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

bool run(const QString& program, const QStringList& args, const QString& dir, QString& output)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

NginxServer::NginxServer(const QString& directives)
{
    if (QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")}).isEmpty()) {
        m_problem = QStringLiteral("nginx is not installed (scripts/deps installs it)");
        return;
    }
    QString output;
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=nginx for a test"),
              QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")},
             m_dir.path(), output)) {
        m_problem = QStringLiteral("no certificate: ") + output;
        return;
    }
    // The port is free when asked, but another program may take it before
    // nginx does: then another one.
    for (int attempt = 0; attempt < 5 && m_url.isEmpty(); ++attempt) start(freePort(), directives);
}

bool NginxServer::start(quint16 port, const QString& directives)
{
    const QString d = m_dir.path();
    // One process, run by whoever runs the test, every file in the test's folder.
    const QString config = QStringLiteral(
        "daemon off;\n"
        "master_process off;\n"
        "pid %1/nginx.pid;\n"
        "error_log %1/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  log_format requests '$request_method $uri $server_protocol $status';\n"
        "  access_log %1/access.log requests;\n"
        "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi;\n"
        "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
        "  default_type text/plain;\n"
        "  server {\n"
        "    listen 127.0.0.1:%2 ssl http2;\n"
        "    ssl_certificate %1/ca.pem;\n"
        "    ssl_certificate_key %1/key.pem;\n"
        "%3\n"
        "  }\n"
        "}\n")
                               .arg(d)
                               .arg(port)
                               .arg(directives);
    QFile f(d + QStringLiteral("/nginx.conf"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(config.toUtf8()) < 0) {
        m_problem = QStringLiteral("cannot write the configuration");
        return false;
    }
    f.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("nginx"), {QStringLiteral("-p"), d, QStringLiteral("-e"), d + QStringLiteral("/error.log"),
                                              QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
    if (!m_process.waitForStarted(10000)) {
        m_problem = QStringLiteral("nginx did not start: ") + m_process.errorString();
        return false;
    }
    // Ready once it accepts connections; gone when the port was taken.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500)) {
            m_url = QStringLiteral("https://127.0.0.1:%1").arg(port);
            m_problem.clear();
            return true;
        }
        QThread::msleep(50);
    }
    m_process.waitForFinished(1000);
    QFile log(d + QStringLiteral("/error.log"));
    m_problem = QStringLiteral("nginx did not serve: ") + QString::fromLocal8Bit(m_process.readAll()) +
                (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    return false;
}

NginxServer::~NginxServer()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList NginxServer::requests() const
{
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}
