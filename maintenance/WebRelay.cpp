/*
 * Runs a SOCKS5 proxy on the loopback at a port the system picks, open only to clients that give
 * the random user name and password made at construction. Each accepted connection becomes a
 * Tunnel, and readClient moves it through the greeting, password, request and connecting stages,
 * keeping partial input in pending until a whole message has come. A CONNECT to a host and port
 * given to allow() opens an upstream socket, and any other request gets a refusal reply. pump
 * hands upstream data on in chunks, and between beginHead and headDone it counts those bytes
 * against m_headLimit; reaching the limit halts the flow and starts m_settle, whose timeout emits
 * headTooLarge.
 */
#include "maintenance/WebRelay.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

namespace {

// SOCKS5 (RFC 1928) with user name and password (RFC 1929).
constexpr char Version = 5;
constexpr char UserPassword = 2;
constexpr char NoAcceptableMethod = char(0xFF);
constexpr char Connect = 1;
// Reply codes of RFC 1928, sent as the second byte of a request's answer.
enum Reply : char {
    Succeeded = 0,
    GeneralFailure = 1,
    NotAllowed = 2,
    NetworkUnreachable = 3,
    HostUnreachable = 4,
    ConnectionRefused = 5,
    TtlExpired = 6,
    CommandNotSupported = 7,
    AddressTypeNotSupported = 8,
};

// 24 characters, each drawn from a 36-character alphabet by the system generator; these become the
// user name and password, so only a client given proxy() can use the relay.
QString randomText()
{
    QString text;
    for (int i = 0; i < 24; ++i) text += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)]);
    return text;
}

// Ten bytes: version 5, the code, a reserved zero, address type 1 (IPv4), then four zero address
// bytes and two zero port bytes.
QByteArray reply(char code)
{
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

// A socket's own read buffer is kept small, so that a server can send no
// faster than the relay hands on what it sent.
constexpr qint64 ReadChunk = 16 * 1024;

} // namespace

struct WebRelay::Tunnel {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    enum class Stage { Greeting, Password, Request, Connecting, Open } stage = Stage::Greeting;
    QByteArray pending; // what the client sent that is not handled yet
};

// Listening on port 0 lets the system choose a free port; if listening fails, only m_problem
// records it.
WebRelay::WebRelay(qint64 headLimitBytes, int settleMs) : m_headLimit(headLimitBytes)
{
    m_user = randomText();
    m_password = randomText();
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &WebRelay::headTooLarge);
    connect(&m_server, &QTcpServer::newConnection, this, &WebRelay::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0)) m_problem = m_server.errorString();
}

// Signals are cut before the sockets are deleted, so none of the lambdas reaches a tunnel that is
// being freed.
WebRelay::~WebRelay()
{
    for (Tunnel* t : std::as_const(m_tunnels)) {
        t->client->disconnect(this);
        if (t->upstream) t->upstream->disconnect(this);
        delete t->upstream;
        delete t->client;
        delete t;
    }
}

QNetworkProxy WebRelay::proxy() const
{
    // If listening failed, serverPort() is 0.
    return QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), m_server.serverPort(), m_user, m_password);
}

void WebRelay::allow(const QUrl& url)
{
    // A URL without a port counts as 443. The host is lowered so that matching in allowed()
    // ignores case.
    m_allowed.append({url.host().toLower(), quint16(url.port(443))});
}

bool WebRelay::allowed(const QString& host, quint16 port) const
{
    // When host is an address literal, each allowed host is also compared as an address, so two
    // spellings of one IPv6 address match; the port must match exactly.
    const QHostAddress address(host);
    for (const auto& [h, p] : m_allowed) {
        if (p != port) continue;
        if (h == host.toLower() || (!address.isNull() && QHostAddress(h) == address)) return true;
    }
    return false;
}

// The count restarts for each head, a redirect's included, and a settle timer still running from a
// previous head is dropped.
void WebRelay::beginHead()
{
    m_headOpen = true;
    m_headBytes = 0;
    m_settle.stop();
}

// Data held back at the limit is handed on now, through pumpAll.
void WebRelay::headDone()
{
    m_headOpen = false;
    m_settle.stop();
    pumpAll();
}

void WebRelay::accept()
{
    // One newConnection signal may stand for several waiting connections, so the loop takes all of
    // them.
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* t = new Tunnel;
        t->client = client;
        m_tunnels.append(t);
        connect(client, &QTcpSocket::readyRead, this, [this, t] { readClient(t); });
        // Not within the socket's own signal, which a write may raise in the
        // middle of handling the tunnel.
        connect(client, &QTcpSocket::disconnected, this, [this, t] { close(t); }, Qt::QueuedConnection);
    }
}

void WebRelay::readClient(Tunnel* t)
{
    // Each stage returns early while its message is incomplete; the bytes stay in pending and
    // parsing resumes at the next readyRead.
    t->pending += t->client->readAll();
    QByteArray& in = t->pending;
    const auto refuse = [&](const QByteArray& answer) {
        t->client->write(answer);
        t->client->disconnectFromHost();
        in.clear();
    };
    if (t->stage == Tunnel::Stage::Greeting) {
        // Greeting layout is VER, NMETHODS, then the methods: for example 05 02 00 02 needs 4
        // bytes and offers method 2.
        if (in.size() < 2 || in.size() < 2 + quint8(in[1])) return;
        const bool offered = in[0] == Version && in.mid(2, quint8(in[1])).contains(UserPassword);
        in.remove(0, 2 + quint8(in[1]));
        if (!offered) return refuse(QByteArray("\x05", 1) + NoAcceptableMethod);
        t->client->write(QByteArray("\x05", 1) + UserPassword);
        t->stage = Tunnel::Stage::Password;
    }
    if (t->stage == Tunnel::Stage::Password) {
        // Layout is VER, ULEN, UNAME, PLEN, PASSWD; with 24-character names it needs 3+24+24 = 51
        // bytes.
        if (in.size() < 2) return;
        const int userLength = quint8(in[1]);
        if (in.size() < 3 + userLength) return;
        const int passwordLength = quint8(in[2 + userLength]);
        if (in.size() < 3 + userLength + passwordLength) return;
        const bool known = in.mid(2, userLength) == m_user.toLatin1() && in.mid(3 + userLength, passwordLength) == m_password.toLatin1();
        in.remove(0, 3 + userLength + passwordLength);
        if (!known) return refuse(QByteArray("\x01\x01", 2));
        t->client->write(QByteArray("\x01\x00", 2));
        t->stage = Tunnel::Stage::Request;
    }
    if (t->stage == Tunnel::Stage::Request) {
        // Five bytes reach in[4], the length byte of a domain name.
        if (in.size() < 5) return;
        QString host;
        qsizetype at = 0;
        switch (in[3]) {
        case 1:
            // IPv4 needs 4+4+2 = 10 bytes, with the port at offset 8.
            if (in.size() < 10) return;
            host = QHostAddress(qFromBigEndian<quint32>(in.constData() + 4)).toString();
            at = 8;
            break;
        case 3:
            // A domain of length 11 needs 5+11+2 = 18 bytes, with the port at offset 16.
            if (in.size() < 5 + quint8(in[4]) + 2) return;
            host = QString::fromLatin1(in.mid(5, quint8(in[4])));
            at = 5 + quint8(in[4]);
            break;
        case 4: {
            // IPv6 needs 4+16+2 = 22 bytes, with the port at offset 20.
            if (in.size() < 22) return;
            Q_IPV6ADDR address;
            memcpy(address.c, in.constData() + 4, 16);
            host = QHostAddress(address).toString();
            at = 20;
            break;
        }
        default: return refuse(reply(AddressTypeNotSupported));
        }
        const quint16 port = qFromBigEndian<quint16>(in.constData() + at);
        const bool connectCommand = in[1] == Connect;
        // The whole request is removed before any refusal, so only data sent after it stays in
        // pending for the connected handler.
        in.remove(0, at + 2);
        if (!connectCommand) return refuse(reply(CommandNotSupported));
        if (!allowed(host, port)) return refuse(reply(NotAllowed));
        openUpstream(t, host, port);
        return;
    }
    // While Connecting, nothing matches here, so client data gathers in pending until the upstream
    // connects.
    if (t->stage == Tunnel::Stage::Open) {
        t->upstream->write(in);
        in.clear();
    }
}

void WebRelay::openUpstream(Tunnel* t, const QString& host, quint16 port)
{
    t->stage = Tunnel::Stage::Connecting;
    t->upstream = new QTcpSocket;
    // The small read buffer stops the socket from reading ahead of pump, so a server held at the
    // head limit is slowed by TCP itself.
    t->upstream->setReadBufferSize(ReadChunk);
    // The success reply must precede any data handed on, and pending is flushed only after it.
    connect(t->upstream, &QTcpSocket::connected, this, [t] {
        t->client->write(reply(Succeeded));
        t->stage = Tunnel::Stage::Open;
        if (!t->pending.isEmpty()) {
            t->upstream->write(t->pending);
            t->pending.clear();
        }
    });
    connect(t->upstream, &QTcpSocket::readyRead, this, [this, t] { pump(t); });
    connect(t->upstream, &QTcpSocket::errorOccurred, this, [t](QAbstractSocket::SocketError error) {
        if (t->stage != Tunnel::Stage::Connecting) return; // the end of an open tunnel is its disconnect
        using E = QAbstractSocket::SocketError;
        // Qt socket errors map to the closest SOCKS reply; anything unmatched is a general
        // failure.
        const char code = error == E::ConnectionRefusedError ? ConnectionRefused
                          : error == E::HostNotFoundError    ? HostUnreachable
                          : error == E::NetworkError         ? NetworkUnreachable
                          : error == E::SocketTimeoutError   ? TtlExpired
                                                             : GeneralFailure;
        t->client->write(reply(code));
        t->client->disconnectFromHost();
    });
    connect(t->upstream, &QTcpSocket::disconnected, this, [this, t] {
        // Everything the server sent goes on before the client hears of the end.
        pump(t);
        // While the head limit still holds data back, the client stays connected; pump closes it
        // later, once the buffer is empty.
        if (t->upstream->bytesAvailable() == 0) t->client->disconnectFromHost();
    });
    t->upstream->connectToHost(host, port);
}

void WebRelay::pump(Tunnel* t)
{
    // Before Open, data waits in the upstream socket's buffer.
    if (!t->upstream || t->stage != Tunnel::Stage::Open) return;
    while (t->upstream->bytesAvailable() > 0) {
        qint64 room = ReadChunk;
        if (m_headOpen) {
            // For example, with a limit of 65536 and 60000 already counted, at most 5536 bytes are
            // read.
            room = std::min(room, m_headLimit - m_headBytes);
            if (room <= 0) return;
        }
        const QByteArray data = t->upstream->read(room);
        if (data.isEmpty()) break;
        t->client->write(data);
        if (!m_headOpen) continue;
        m_headBytes += data.size();
        // Held back from here on: the headers must end within what was handed on.
        if (m_headBytes >= m_headLimit && !m_settle.isActive()) m_settle.start();
    }
    // This line is reached only when nothing is held back, so the client ends after the last byte.
    if (t->upstream->state() == QAbstractSocket::UnconnectedState) t->client->disconnectFromHost();
}

void WebRelay::pumpAll()
{
    for (Tunnel* t : std::as_const(m_tunnels)) pump(t);
}

// Runs queued after the client disconnects. The tunnel leaves the list first so that pumpAll skips
// it, its signals are cut before delete, and abort drops the upstream without flushing.
void WebRelay::close(Tunnel* t)
{
    m_tunnels.removeOne(t);
    t->client->disconnect(this);
    t->client->deleteLater();
    if (t->upstream) {
        t->upstream->disconnect(this);
        t->upstream->abort();
        t->upstream->deleteLater();
    }
    delete t;
}
