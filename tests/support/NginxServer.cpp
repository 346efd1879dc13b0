/*
 * Starts nginx for a test in a temporary folder of its own. The constructor finds the program and
 * has openssl make the certificate files there, then tries start() on free ports until one serves.
 * start() writes the configuration, launches nginx in the foreground and probes the port. Each
 * failure leaves its reason in m_problem, and url() is set only once a connection succeeds.
 */
#include "tests/support/NginxServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// True only when the program ends within 60 s, normally and with code 0; `output` gets its merged
// standard and error text either way.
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

// Port 0 lets the system pick one; the probe stops listening when it goes out of scope, so the
// port is free again on return, and 0 means listening failed.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

NginxServer::NginxServer(const QString& directives, Certificate certificate)
{
    // Found where Debian puts it, which an ordinary user's PATH does not name.
    m_program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (m_program.isEmpty()) {
        m_problem = QStringLiteral("nginx is not installed (scripts/deps installs it)");
        return;
    }
    const QString d = m_dir.path();
    // Arguments that make a new unencrypted P-256 key into `file` and give the subject the common
    // name `name`.
    const auto key = [](const QString& file, const QString& name) {
        return QStringList{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                           file, QStringLiteral("-subj"), QStringLiteral("/CN=") + name};
    };
    // Names both the address and localhost, so a client checking the server's name accepts either.
    const QStringList host = {QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")};
    QString output;
    bool made = false;
    // Self-signed for two days; the same file is copied to cert.pem, so the server's certificate
    // and the authority a client trusts are one.
    if (certificate == Certificate::Valid) {
        // The certificate is its own authority.
        made = run(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-out"), QStringLiteral("ca.pem")} + key(QStringLiteral("key.pem"), QStringLiteral("nginx for a test")) + host,
                   d, output) &&
               QFile::copy(d + QStringLiteral("/ca.pem"), d + QStringLiteral("/cert.pem"));
    } else {
        // An authority of today signs a certificate that ran out in 2020;
        // only the signing tool sets both dates of a certificate.
        QFile index(d + QStringLiteral("/index.txt")), serial(d + QStringLiteral("/serial")), config(d + QStringLiteral("/ca.cnf"));
        // The least that openssl's ca command needs: an empty index database, a serial starting at
        // 01, and a section that keeps the folder as its home, asks only for a common name and
        // copies the request's extensions, so the subjectAltName from `host` reaches the signed
        // certificate.
        made = index.open(QIODevice::WriteOnly) && serial.open(QIODevice::WriteOnly) && serial.write("01\n") > 0 &&
               config.open(QIODevice::WriteOnly) &&
               config.write("[ca]\ndefault_ca = here\n[here]\ndir = .\ndatabase = index.txt\nserial = serial\n"
                            "new_certs_dir = .\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                            "[any]\ncommonName = supplied\n") > 0;
        // Closed before openssl runs, so what QFile holds in its buffer is on disk when the tool
        // reads it.
        index.close();
        serial.close();
        config.close();
        // Authority, then request, then signing with a fixed start and end both long past; && runs
        // each step only after the one before succeeded, so `output` holds the text of the step
        // that failed.
        made = made &&
               run(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-out"), QStringLiteral("ca.pem")} + key(QStringLiteral("ca-key.pem"), QStringLiteral("authority for a test")),
                   d, output) &&
               run(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-out"), QStringLiteral("req.pem")} +
                       key(QStringLiteral("key.pem"), QStringLiteral("nginx for a test")) + host,
                   d, output) &&
               run(QStringLiteral("openssl"),
                   {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                    QStringLiteral("-cert"), QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca-key.pem"),
                    QStringLiteral("-in"), QStringLiteral("req.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                    QStringLiteral("-notext"), QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
                    QStringLiteral("-enddate"), QStringLiteral("20200201000000Z")},
                   d, output);
    }
    if (!made) {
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
        "    ssl_certificate %1/cert.pem;\n"
        "    ssl_certificate_key %1/key.pem;\n"
        "%3\n"
        "  }\n"
        "}\n")
                               .arg(d)
                               .arg(port)
                               .arg(directives);
    QFile f(d + QStringLiteral("/nginx.conf"));
    // Truncated, so a retry replaces the configuration of the attempt before.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(config.toUtf8()) < 0) {
        m_problem = QStringLiteral("cannot write the configuration");
        return false;
    }
    f.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -p makes the folder nginx's prefix, -e sends the errors it meets before reading the
    // configuration into the folder too, and -c names the file just written.
    m_process.start(m_program, {QStringLiteral("-p"), d, QStringLiteral("-e"), d + QStringLiteral("/error.log"),
                                              QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
    if (!m_process.waitForStarted(10000)) {
        m_problem = QStringLiteral("nginx did not start: ") + m_process.errorString();
        return false;
    }
    // Ready once it accepts connections; gone when the port was taken.
    const QDeadlineTimer deadline(20000);
    // Each pass tries a connection for up to 500 ms and then sleeps 50 ms; an nginx that exits, as
    // when the port is taken, ends the loop at once rather than after 20 s.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500)) {
            m_url = QStringLiteral("https://127.0.0.1:%1").arg(port);
            // Drops the reason left by an earlier failed attempt.
            m_problem.clear();
            return true;
        }
        QThread::msleep(50);
    }
    m_process.waitForFinished(1000);
    QFile log(d + QStringLiteral("/error.log"));
    m_problem = QStringLiteral("nginx did not serve: ") + QString::fromLocal8Bit(m_process.readAll()) +
                (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
    // A process that runs but never accepted a connection is ended, so the next attempt can reuse
    // m_process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    return false;
}

NginxServer::~NginxServer()
{
    if (m_process.state() == QProcess::NotRunning) return;
    // Asked to stop first; killed only if it has not ended after 5 s.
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
    // Read whole on each call; the log's last newline leaves no empty line, and a log not yet
    // written gives an empty list.
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}
