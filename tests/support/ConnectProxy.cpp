/*
 * Runs an HTTP CONNECT proxy on localhost, on a thread of its own, and records each target a
 * client asks for. The constructor starts the thread, builds the server object there and blocks
 * until it has tried to listen, so the URL is set before construction returns. Each client's
 * request head is read and checked against the host table. It is then either answered with 502 or
 * tunnelled to the mapped address, with bytes relayed both ways until either side closes.
 */
#include "tests/support/ConnectProxy.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

// Lives on the proxy's thread: the listening socket and every tunnel.
class ConnectProxyServer : public QObject {
public:
    ConnectProxyServer(ConnectProxy* owner, QHash<QString, QHostAddress> hosts) : m_owner(owner), m_hosts(std::move(hosts))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) serve(client);
        });
    }
    // Port 0 lets the system pick a free port; a failed listen returns 0.
    quint16 listen() { return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0; }

private:
    void serve(QTcpSocket* client)
    {
        // Parenting keeps the socket on the proxy's thread. The peer socket made in tunnel is a
        // child of the client, so deleting the client frees both, and head is freed by the
        // destroyed connection.
        client->setParent(this);
        auto* head = new QByteArray;
        connect(client, &QObject::destroyed, [head] { delete head; });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
            head->append(client->readAll());
            // The head ends at the first blank line; a client that sends more than 65536 bytes
            // without one is aborted.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > 65536) client->abort();
                return;
            }
            // Ends header parsing, so later bytes stay in the socket for the relay that tunnel
            // sets up.
            disconnect(client, &QTcpSocket::readyRead, this, nullptr);
            const QList<QByteArray> request = head->left(head->indexOf("\r\n")).split(' ');
            // Bytes that came after the head in the same read are kept and sent on once the tunnel
            // opens.
            const QByteArray early = head->mid(end + 4);
            const QString target = QString::fromLatin1(request.value(1));
            // Recorded before any check, so rejected requests also show in tunnels().
            m_owner->record(target);
            // Split at the last colon: "box.test:8443" gives host "box.test" and port 8443; a port
            // that is not a number becomes 0.
            const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
            const QString host = target.left(colon);
            const quint16 port = quint16(target.mid(colon + 1).toUInt());
            if (request.value(0) != "CONNECT" || colon < 0 || !m_hosts.contains(host)) {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            tunnel(client, m_hosts.value(host), port, early);
        });
    }

    void tunnel(QTcpSocket* client, const QHostAddress& address, quint16 port, const QByteArray& early)
    {
        auto* server = new QTcpSocket(client);
        connect(server, &QTcpSocket::connected, client, [client, server, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty()) server->write(early);
            connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
            connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
            // Sends client bytes that arrived while the connection was pending, when no relay was
            // connected yet.
            if (client->bytesAvailable()) server->write(client->readAll());
        });
        // A failure before connecting is answered with 502; after connecting, the client is only
        // closed.
        connect(server, &QTcpSocket::errorOccurred, client, [client, server] {
            if (server->state() != QAbstractSocket::ConnectedState)
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
        });
        // Passes on the target's last bytes before closing the client.
        connect(server, &QTcpSocket::disconnected, client, [client, server] {
            client->write(server->readAll());
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
        server->connectToHost(address, port);
    }

    ConnectProxy* m_owner;
    const QHash<QString, QHostAddress> m_hosts;
    QTcpServer m_server;
};

ConnectProxy::ConnectProxy(const QHash<QString, QHostAddress>& hosts)
{
    QSemaphore ready;
    quint16 port = 0;
    // Runs on the new thread and captures locals by reference, which holds only because acquire
    // below waits for release.
    QObject::connect(&m_thread, &QThread::started, [&] {
        auto* server = new ConnectProxyServer(this, hosts);
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        port = server->listen();
        ready.release();
    });
    m_thread.start();
    ready.acquire();
    // A zero port means listen failed, and m_url is left unset.
    if (port) m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

ConnectProxy::~ConnectProxy()
{
    m_thread.quit();
    m_thread.wait();
}

QStringList ConnectProxy::tunnels() const
{
    QMutexLocker lock(&m_mutex);
    return m_tunnels;
}

void ConnectProxy::record(const QString& target)
{
    QMutexLocker lock(&m_mutex);
    m_tunnels << target;
}
