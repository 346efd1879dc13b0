// The editor's HTTP client fetching a 30 MB file from a local nginx over TLS
// and HTTP/2, against curl fetching the same file the same way: the time of
// each from the request to the last byte (a new connection each time, its
// handshake included), the best of several runs. Goal: at most 1.5 times
// curl's.
#include "maintenance/HttpClient.h"
#include "tests/support/NginxServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 Size = 30 * 1000 * 1000;
constexpr int Runs = 5;

// Seconds from the request to the whole answer; negative when it failed.
double editorClient(const QUrl& url)
{
    MakerServer::HttpClient client;
    QElapsedTimer t;
    t.start();
    MakerServer::HttpRequest* request = client.Get(url, 2 * Size);
    QEventLoop loop;
    QObject::connect(request, &MakerServer::HttpRequest::completed, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = t.nsecsElapsed() / 1e9;
    try {
        const MakerServer::Response r = request->Take();
        if (r.StatusCode != 200 || r.Body.size() != Size) {
            std::printf("the editor's client got status %d and %lld bytes\n", r.StatusCode, qint64(r.Body.size()));
            return -1;
        }
    } catch (const std::exception& e) {
        std::printf("the editor's client failed: %s\n", e.what());
        return -1;
    }
    return seconds;
}

// curl's own count of the same span (its start-up not included).
double curl(const QString& program, const QUrl& url, const QString& ca)
{
    QProcess p;
    p.start(program, {QStringLiteral("-s"), QStringLiteral("--http2"), QStringLiteral("--cacert"), ca, QStringLiteral("-o"),
                      QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download} %{time_total}"),
                      url.toString()});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::printf("curl failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    const QList<QByteArray> out = p.readAllStandardOutput().split(' ');
    if (out.value(0) != "200" || out.value(1).toLongLong() != Size) {
        std::printf("curl got %s\n", out.join(' ').constData());
        return -1;
    }
    return out.value(2).toDouble();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString curlProgram = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curlProgram.isEmpty()) {
        std::printf("curl is not installed (scripts/deps installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.bin")));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 7919) >> 3);
    for (qint64 left = Size; left > 0; left -= block.size()) file.write(block.constData(), std::min<qint64>(left, block.size()));
    file.close();

    NginxServer web(QStringLiteral("location = /big.bin { alias %1; }").arg(file.fileName()));
    if (!web.problem().isEmpty()) {
        std::printf("%s\n", qPrintable(web.problem()));
        return 1;
    }
    qputenv("ZELVO_EXTRA_CA_FILE", web.caFile().toUtf8());
    const QUrl url(web.url() + QStringLiteral("/big.bin"));

    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < Runs; ++run) {
        const double a = editorClient(url);
        const double b = curl(curlProgram, url, web.caFile());
        if (a < 0 || b < 0) return 1;
        ours = std::min(ours, a);
        theirs = std::min(theirs, b);
    }
    const QStringList served = web.requests();
    if (served.filter(QStringLiteral("HTTP/2.0 200")).size() != served.size() || served.size() != 2 * Runs) {
        std::printf("not every request was served over HTTP/2:\n%s\n", qPrintable(served.join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("30 MB over HTTP/2 from nginx, best of %d: the editor's client %.3f s, curl %.3f s\n", Runs, ours, theirs);
    std::printf("ratio: %.2f\n", ours / theirs);
    return 0;
}
