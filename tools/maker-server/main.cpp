// A stand-in for the maker's web server, for the tests and the demo: HTTPS on
// 127.0.0.1 (with --ipv6 on ::1) with a certificate made at start, for both
// loopback addresses, localhost and the name given with --name HOST.
//
// It prints, one per line, "port N", "url https://127.0.0.1:N" (the name's
// or [::1] in place of the address with --name or --ipv6), "ca FILE" (the
// certificate to trust through ZELVO_EXTRA_CA_FILE), "public-key HEX" (the key
// that signs the updater, for ZELVO_UPDATE_PUBLIC_KEY), "plain-url
// http://127.0.0.1:M" (the same answers without TLS, as a server a redirect
// could send the editor to) and "ready"; then one line per request: "GET
// <decoded path> <status>", followed by " plain" when it came without TLS.
//
// Commands on standard input, each answered "ok" (or "error: ..."):
//   version STATUS [BODY]   the version answer (default 200 and 1.0.6)
//   archive MODE            good | bad-signature | no-signature | missing | not-zip |
//                           escape | absolute (signed, with a member "../escape"
//                           or "/abs/path" beside the application folder) |
//                           no-app (signed, without the application folder)
//   hang on|off             accept connections and never answer
//   hang only TEXT          never answer the requests whose path holds TEXT; answer the rest
//   cut N|off               announce each body's whole length, send its first N bytes, then close
//   trickle N|off           send each body at N bytes a second, the head at once
//   endless-headers TEXT [one-line]|off
//                           answer the requests whose path holds TEXT with a status line and
//                           then header lines without end, as fast as they are taken (with
//                           one-line: one header line that never ends)
//   redirect TEXT LOCATION|off
//                           answer the https requests whose path holds TEXT with 302 Found to
//                           LOCATION (plain http ones are answered as ever, so a redirect to
//                           the plain port shows the page); off ends that redirect
//   redirect off            ends every redirect
//   status TEXT N|off       answer the requests whose path holds TEXT with status N and a short
//                           page; off ends that status
//   status off              ends every status
// Several redirects and statuses may be in force; the first one given whose
// TEXT a path holds is the one that answers.
// It ends when its standard input closes.
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char VersionPath[] = "/download/zelvo/zelvo-version.php";
constexpr char UpdaterPath[] = "/download/zelvo/update/ZELVO_MacOS_Updater.zip";
constexpr char WhatsNewPath[] = "/download/zelvo/update/whatsnew.html";
constexpr char FXInfoPath[] = "/download/zelvo/fxinfo/";

// A termination signal ends the event loop, so the certificate's folder is removed.
int g_signalPipe[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why)
{
    std::fputs(qPrintable(QStringLiteral("zelvo-maker-server: ") + why + QLatin1Char('\n')), stderr);
    std::exit(1);
}

// --- signing ------------------------------------------------------------------

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key newKey()
{
    Key k(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!k) fail(QStringLiteral("cannot make an Ed25519 key"));
    return k;
}

QByteArray publicKey(EVP_PKEY* k)
{
    QByteArray raw(32, '\0');
    size_t n = 32;
    if (EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(raw.data()), &n) != 1 || n != 32)
        fail(QStringLiteral("cannot read the public key"));
    return raw;
}

QByteArray sign(EVP_PKEY* k, const QByteArray& data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray sig(64, '\0');
    size_t n = 64;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1 ||
        n != 64)
        fail(QStringLiteral("cannot sign"));
    return sig;
}

// --- files made at start ------------------------------------------------------

void run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + path);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) fail(QStringLiteral("cannot write ") + path);
}

// The updater archive: an application folder at the top level, as the editor expects.
QByteArray makeArchive(const QString& dir)
{
    const QString app = dir + QStringLiteral("/ZELVO_MacOS_Updater.app");
    QDir().mkpath(app + QStringLiteral("/Contents"));
    writeFile(app + QStringLiteral("/Contents/README.txt"),
              "Stand-in updater of the Zelvo Editor, served by zelvo-maker-server.\n");
    run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"),
                                QStringLiteral("updater.zip"), QStringLiteral("ZELVO_MacOS_Updater.app")},
        dir);
    return readFile(dir + QStringLiteral("/updater.zip"));
}

// A signed archive as the maker's could be by mistake: a release note, and
// no application folder.
QByteArray makeArchiveWithoutApp(const QString& dir)
{
    writeFile(dir + QStringLiteral("/ReadMe.txt"), "The Zelvo Editor, a newer version.\n");
    run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("no-app.zip"), QStringLiteral("ReadMe.txt")}, dir);
    return readFile(dir + QStringLiteral("/no-app.zip"));
}

// The good archive with one more member whose name, stored as is, points
// outside the folder it is unpacked into. zip itself would clean such a name,
// so a placeholder of the same length is put in and then renamed in both of
// its headers (the checksum covers the content only).
QByteArray makeHostileArchive(const QString& dir, const QByteArray& memberName)
{
    const QByteArray placeholder(memberName.size(), 'Z');
    writeFile(dir + QLatin1Char('/') + QString::fromLatin1(placeholder), "Outside the updater's folder.\n");
    const QString name = QStringLiteral("hostile-") + QString::fromLatin1(memberName.toHex()) + QStringLiteral(".zip");
    run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"), name,
                                QStringLiteral("ZELVO_MacOS_Updater.app"), QString::fromLatin1(placeholder)},
        dir);
    QByteArray zip = readFile(dir + QLatin1Char('/') + name);
    if (zip.count(placeholder) != 2) fail(QStringLiteral("cannot rename the member of ") + name);
    return zip.replace(placeholder, memberName);
}

// --- the catalogue ------------------------------------------------------------

struct Effect {
    QString name;
    QString category;
    QStringList controls;
};

// Lines of an embedded resource; none when the catalogue does not carry it.
QStringList resourceLines(const QString& name)
{
    if (!Resources::Exists(name)) return {};
    QStringList lines = QString::fromUtf8(Resources::Load(name)).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString resourceName(QString n)
{
    n.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
    n.replace(QLatin1Char('+'), QStringLiteral("plus")).replace(QLatin1Char('X'), QStringLiteral("mult"));
    return n;
}

// The control labels of a layout: a header of counts, then one line per
// control (a switch's texts after ":", a selector's options after ";").
QStringList controlLabels(const QStringList& layout)
{
    QStringList labels;
    if (layout.size() < 2) return labels;
    int count = 0;
    for (int i = 0; i < 3 && i < layout[0].size(); ++i) count += QString(layout[0][i]).toInt(nullptr, 16);
    for (int i = 1; i <= count && i < layout.size(); ++i) {
        QString l = layout[i];
        l.remove(QLatin1Char('@'));
        labels << l.section(QRegularExpression(QStringLiteral("[:;]")), 0, 0).trimmed();
    }
    return labels;
}

QHash<QString, Effect> loadCatalogue()
{
    QHash<QString, Effect> effects;
    const QStringList list = resourceLines(QStringLiteral("effect_list"));
    if (list.isEmpty()) {
        // No catalogue built in yet: a few names that exercise the address rules.
        for (const auto& [name, category] :
             {std::pair{"Plain Cab Sim", "Impulse Response"}, std::pair{"Cab Sim + EQ", "Impulse Response"},
              std::pair{"Drive + Cab Sim", "Impulse Response"}, std::pair{"Auto-Wah", "Filter"},
              std::pair{"Clean Boost", "Gain"}})
            effects.insert(QString::fromUtf8(name), {QString::fromUtf8(name), QString::fromUtf8(category), {}});
        return effects;
    }
    const QList<std::pair<QString, QString>> categories = {
        {QStringLiteral("gain"), QStringLiteral("Gain")},           {QStringLiteral("modulation"), QStringLiteral("Modulation")},
        {QStringLiteral("synthesis"), QStringLiteral("Synthesis")}, {QStringLiteral("filter"), QStringLiteral("Filter")},
        {QStringLiteral("dynamic"), QStringLiteral("Dynamic")},     {QStringLiteral("impulse_response"), QStringLiteral("Impulse Response")},
        {QStringLiteral("other"), QStringLiteral("Other")}};
    QHash<QString, QString> categoryOf;
    for (const auto& [resource, caption] : categories)
        for (const QString& n : resourceLines(resource)) categoryOf.insert(n, caption);
    for (int i = 1; i < list.size(); ++i) {
        const QString name = list[i].section(QLatin1Char(':'), 1);
        if (name.isEmpty()) continue;
        effects.insert(name, {name, categoryOf.value(name, QStringLiteral("Other")),
                              controlLabels(resourceLines(resourceName(name) + QStringLiteral("_ctrls")))});
    }
    return effects;
}

QByteArray descriptionPage(const Effect& e)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                  "<body style=\"font-family: Arial, sans-serif\"><h2>%1</h2><p>Category: %2</p>")
                       .arg(e.name.toHtmlEscaped(), e.category.toHtmlEscaped());
    if (!e.controls.isEmpty()) {
        html += QStringLiteral("<h3>Controls</h3><ul>");
        for (const QString& c : e.controls) html += QStringLiteral("<li>%1</li>").arg(c.toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

// --- the server ---------------------------------------------------------------

struct Answer {
    int status = 404;
    QByteArray type = "text/html; charset=utf-8";
    QByteArray location; // sent as the Location header when not empty
    QByteArray body;
};

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 300: return "Multiple Choices";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

class Server : public QObject {
public:
    QString versionBody = QStringLiteral("1.0.6");
    int versionStatus = 200;
    QString archiveMode = QStringLiteral("good");
    bool hangAll = false;
    QString hangMatch;     // non-empty: only the requests whose path holds it hang
    QString endlessMatch;  // non-empty: the requests whose path holds it get headers without end
    bool endlessLine = false; // and those are one line
    qsizetype cutAt = -1;  // bytes of each body sent before the connection closes; -1: all
    int tricklePerSecond = 0; // 0: bodies go out at once
    // TEXT and what the requests whose path holds it get, in the order given.
    QList<std::pair<QString, QByteArray>> redirects; // to a location
    QList<std::pair<QString, int>> statuses;         // a status

    QByteArray archive, archiveSig, badSig, junk, junkSig;
    QHash<QString, std::pair<QByteArray, QByteArray>> hostile; // mode: archive and its signature
    QHash<QString, Effect> effects;
    QSslServer ssl;
    QTcpServer plain;

    Answer answer(const QString& path, bool overTls) const
    {
        Answer a;
        a.body = "<html><head><title>Not Found</title></head><body>Not Found</body></html>";
        for (const auto& [match, location] : redirects) {
            if (!overTls || !path.contains(match)) continue;
            a.status = 302;
            a.location = location;
            a.body = "<html><body>Moved to <a href=\"" + location + "\">here</a></body></html>";
            return a;
        }
        for (const auto& [match, status] : statuses) {
            if (!path.contains(match)) continue;
            a.status = status;
            a.body = "<html><head><title>" + reason(a.status) + "</title></head><body>" + reason(a.status) + "</body></html>";
            return a;
        }
        const QString updater = QLatin1String(UpdaterPath);
        if (path == QLatin1String(VersionPath)) {
            a.status = versionStatus;
            a.type = "text/plain";
            a.body = versionBody.toUtf8();
        } else if (path == updater) {
            if (archiveMode == QLatin1String("missing")) return a;
            a.status = 200;
            a.type = "application/zip";
            a.body = archiveMode == QLatin1String("not-zip") ? junk
                     : hostile.contains(archiveMode)          ? hostile.value(archiveMode).first
                                                              : archive;
        } else if (path == updater + QStringLiteral(".sig")) {
            if (archiveMode == QLatin1String("missing") || archiveMode == QLatin1String("no-signature")) return a;
            a.status = 200;
            a.type = "application/octet-stream";
            a.body = archiveMode == QLatin1String("not-zip")         ? junkSig
                     : archiveMode == QLatin1String("bad-signature") ? badSig
                     : hostile.contains(archiveMode)                 ? hostile.value(archiveMode).second
                                                                     : archiveSig;
        } else if (path == QLatin1String(WhatsNewPath)) {
            a.status = 200;
            a.body = "<!DOCTYPE html><html><head><title>What's New</title></head><body><h2>What's New</h2>"
                     "<p>The newest Zelvo Editor.</p></body></html>";
        } else if (path.startsWith(QLatin1String(FXInfoPath)) && path.endsWith(QLatin1String("-info.html"))) {
            const QString name = path.mid(int(qstrlen(FXInfoPath))).chopped(int(qstrlen("-info.html")));
            if (const auto it = effects.constFind(name); it != effects.constEnd()) {
                a.status = 200;
                a.body = descriptionPage(*it);
            }
        }
        return a;
    }

    void serve(QTcpSocket* s, bool overTls)
    {
        auto* buffer = new QByteArray;
        connect(s, &QObject::destroyed, [buffer] { delete buffer; });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, overTls] {
            buffer->append(s->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > 65536) s->abort();
                return;
            }
            const QList<QByteArray> request = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            disconnect(s, &QTcpSocket::readyRead, s, nullptr);
            const QByteArray target = request.value(1);
            const QByteArray rawPath = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
            const QString path = QUrl::fromPercentEncoding(rawPath);
            const QString over = overTls ? QString() : QStringLiteral(" plain");
            if (hangAll || (!hangMatch.isEmpty() && path.contains(hangMatch))) {
                say(QStringLiteral("%1 %2 hang%3").arg(QString::fromLatin1(request.value(0)), path, over));
                return;
            }
            if (!endlessMatch.isEmpty() && path.contains(endlessMatch)) {
                say(QStringLiteral("%1 %2 endless%3").arg(QString::fromLatin1(request.value(0)), path, over));
                sendEndlessHeaders(s, endlessLine);
                return;
            }
            const Answer a = answer(path, overTls);
            say(QStringLiteral("%1 %2 %3%4").arg(QString::fromLatin1(request.value(0)), path).arg(a.status).arg(over));
            QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
            head += "Content-Type: " + a.type + "\r\n";
            if (!a.location.isEmpty()) head += "Location: " + a.location + "\r\n";
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            QByteArray body = request.value(0) == "HEAD" ? QByteArray() : a.body;
            if (cutAt >= 0 && cutAt < body.size()) body.truncate(cutAt);
            send(s, head, body);
        });
    }

    // The head at once, then the body, at once or trickled, then the close.
    void send(QTcpSocket* s, const QByteArray& head, const QByteArray& body)
    {
        if (tricklePerSecond <= 0) {
            s->write(head + body);
            s->disconnectFromHost();
            return;
        }
        s->write(head);
        const int intervalMs = tricklePerSecond >= 10 ? 100 : 1000 / tricklePerSecond;
        const qsizetype piece = tricklePerSecond >= 10 ? tricklePerSecond / 10 : 1;
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s, timer, body, piece, sent = qsizetype(0)]() mutable {
            s->write(body.mid(sent, piece));
            sent += piece;
            if (sent >= body.size()) {
                timer->stop();
                s->disconnectFromHost();
            }
        });
        timer->start(intervalMs);
    }

    // A status line, then header lines (or one line) for as long as the client takes them.
    void sendEndlessHeaders(QTcpSocket* s, bool oneLine)
    {
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n");
        if (oneLine) s->write("X-Filler: ");
        const QByteArray line = oneLine ? QByteArray(1000, 'a') : "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s, line] {
            while (s->bytesToWrite() < 1024 * 1024) s->write(line.repeated(64));
        });
        timer->start(1);
    }

    // N or "off" (-1); false when the word is neither.
    static bool countOrOff(const QString& word, qsizetype& value)
    {
        if (word == QLatin1String("off")) {
            value = -1;
            return true;
        }
        bool ok = false;
        const qsizetype n = word.toLongLong(&ok);
        if (!ok || n < 0) return false;
        value = n;
        return true;
    }

    QString command(const QString& line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("version")) {
            bool ok = false;
            const int status = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            if (!ok || status < 100 || status > 599) return QStringLiteral("error: version STATUS [BODY]");
            versionStatus = status;
            versionBody = rest.section(QLatin1Char(' '), 1);
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("archive")) {
            static const QStringList modes = {QStringLiteral("good"), QStringLiteral("bad-signature"),
                                              QStringLiteral("no-signature"), QStringLiteral("missing"),
                                              QStringLiteral("not-zip"), QStringLiteral("escape"),
                                              QStringLiteral("absolute"), QStringLiteral("no-app")};
            if (!modes.contains(rest)) return QStringLiteral("error: archive ") + modes.join(QLatin1Char('|'));
            archiveMode = rest;
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("hang") && (rest == QLatin1String("on") || rest == QLatin1String("off"))) {
            hangAll = rest == QLatin1String("on");
            hangMatch.clear();
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("hang") && rest.startsWith(QLatin1String("only ")) && rest.size() > 5) {
            hangAll = false;
            hangMatch = rest.mid(5);
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("endless-headers")) {
            const QStringList words = rest.split(QLatin1Char(' '));
            if (rest.isEmpty() || words.size() > 2 || (words.size() == 2 && words[1] != QLatin1String("one-line")))
                return QStringLiteral("error: endless-headers TEXT [one-line]|off");
            endlessMatch = rest == QLatin1String("off") ? QString() : words[0];
            endlessLine = words.size() == 2;
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("cut")) {
            if (!countOrOff(rest, cutAt)) return QStringLiteral("error: cut N|off");
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("trickle")) {
            qsizetype rate = 0;
            if (!countOrOff(rest, rate) || rate == 0 || rate > 1000000) return QStringLiteral("error: trickle N|off (N from 1 to 1000000)");
            tricklePerSecond = rate < 0 ? 0 : int(rate);
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("status") || verb == QLatin1String("redirect")) {
            const bool status = verb == QLatin1String("status");
            const QString usage = status ? QStringLiteral("error: status TEXT N|off, or status off")
                                         : QStringLiteral("error: redirect TEXT LOCATION|off, or redirect off");
            if (rest == QLatin1String("off")) {
                status ? statuses.clear() : redirects.clear();
                return QStringLiteral("ok");
            }
            const QString match = rest.section(QLatin1Char(' '), 0, 0);
            const QString what = rest.section(QLatin1Char(' '), 1);
            if (match.isEmpty() || what.isEmpty() || what.contains(QLatin1Char(' '))) return usage;
            const auto forget = [&match](auto& rules) { rules.removeIf([&](const auto& r) { return r.first == match; }); };
            if (what == QLatin1String("off")) {
                status ? forget(statuses) : forget(redirects);
                return QStringLiteral("ok");
            }
            if (status) {
                bool ok = false;
                const int n = what.toInt(&ok);
                if (!ok || n < 100 || n > 599) return usage;
                forget(statuses);
                statuses.append({match, n});
            } else {
                forget(redirects);
                redirects.append({match, what.toUtf8()});
            }
            return QStringLiteral("ok");
        }
        return QStringLiteral("error: unknown command");
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    quint16 port = 0;
    if (const qsizetype i = args.indexOf(QStringLiteral("--port")); i > 0 && i + 1 < args.size())
        port = quint16(args[i + 1].toUInt());
    QString name;
    if (const qsizetype i = args.indexOf(QStringLiteral("--name")); i > 0 && i + 1 < args.size()) name = args[i + 1];
    const bool ipv6 = args.contains(QStringLiteral("--ipv6"));
    const QHostAddress address = ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
    const QString host = !name.isEmpty() ? name : ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");

    QTemporaryDir dir;
    if (!dir.isValid()) fail(QStringLiteral("no temporary folder"));
    const QString d = dir.path();

    // The certificate, for both loopback addresses, localhost and the name, valid for a few days.
    run(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
         QStringLiteral("-days"), QStringLiteral("7"), QStringLiteral("-subj"), QStringLiteral("/CN=Zelvo maker server stand-in"),
         QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost") + (name.isEmpty() ? QString() : QStringLiteral(",DNS:") + name)},
        d);

    Server server;
    const Key key = newKey();
    const Key otherKey = newKey();
    server.archive = makeArchive(d);
    server.archiveSig = sign(key.get(), server.archive);
    server.badSig = sign(otherKey.get(), server.archive);
    server.junk = "This is not a zip archive.\n";
    server.junkSig = sign(key.get(), server.junk);
    for (const auto& [mode, member] : {std::pair{"escape", "../escape"}, std::pair{"absolute", "/abs/path"}}) {
        const QByteArray zip = makeHostileArchive(d, member);
        server.hostile.insert(QString::fromLatin1(mode), {zip, sign(key.get(), zip)});
    }
    {
        const QByteArray zip = makeArchiveWithoutApp(d);
        server.hostile.insert(QStringLiteral("no-app"), {zip, sign(key.get(), zip)});
    }
    server.effects = loadCatalogue();

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readFile(d + QStringLiteral("/ca.pem")), QSsl::Pem));
    config.setPrivateKey(QSslKey(readFile(d + QStringLiteral("/key.pem")), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    server.ssl.setSslConfiguration(config);
    QObject::connect(&server.ssl, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
        while (QTcpSocket* s = server.ssl.nextPendingConnection()) server.serve(s, true);
    });
    if (!server.ssl.listen(address, port)) fail(QStringLiteral("cannot listen: ") + server.ssl.errorString());
    QObject::connect(&server.plain, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* s = server.plain.nextPendingConnection()) server.serve(s, false);
    });
    if (!server.plain.listen(address, 0)) fail(QStringLiteral("cannot listen: ") + server.plain.errorString());

    say(QStringLiteral("port %1").arg(server.ssl.serverPort()));
    say(QStringLiteral("url https://%1:%2").arg(host).arg(server.ssl.serverPort()));
    say(QStringLiteral("ca %1/ca.pem").arg(d));
    say(QStringLiteral("public-key %1").arg(QString::fromLatin1(publicKey(key.get()).toHex())));
    say(QStringLiteral("plain-url http://%1:%2").arg(host).arg(server.plain.serverPort()));
    say(QStringLiteral("descriptions %1").arg(server.effects.size()));
    say(QStringLiteral("ready"));

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) fail(QStringLiteral("no signal pipe"));
    QSocketNotifier signalled(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).remove(QLatin1Char('\r'));
            pending.remove(0, nl + 1);
            if (!line.trimmed().isEmpty()) say(server.command(line));
        }
    });
    return app.exec();
}
