#pragma once
// A real web server for a test: nginx over TLS with HTTP/2 on a free port of
// 127.0.0.1, with a certificate of its own made at start, serving what the
// test gives as the directives of its one server block. Its access log records
// each request's protocol, so a test can tell that HTTP/2 was spoken.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class NginxServer {
public:
    enum class Certificate { Valid, Expired };
    // `directives`: nginx directives for the server block, e.g.
    // "location = /x { return 404; }". An expired certificate ran out in 2020.
    explicit NginxServer(const QString& directives, Certificate certificate = Certificate::Valid);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Empty when the server runs.
    QString problem() const { return m_problem; }
    QString url() const { return m_url; }
    // The certificate authority to trust (ZELVO_EXTRA_CA_FILE).
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // One line per request served: "<method> <path> <protocol> <status>",
    // e.g. "GET /download/zelvo/zelvo-version.php HTTP/2.0 404".
    QStringList requests() const;

private:
    bool start(quint16 port, const QString& directives);
    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_process;
    QString m_url;
    QString m_problem;
};
