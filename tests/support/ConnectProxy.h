#pragma once
// An HTTP proxy for a test, as company and school networks have: it takes
// CONNECT requests on a free port of 127.0.0.1 and opens the way to the host
// and port named. It alone can reach the hosts it was given: it resolves
// their names itself, and refuses every other host with "502 Bad Gateway".
// It runs on a thread of its own, so that it serves while the test waits.
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class ConnectProxy {
public:
    // `hosts`: each name the proxy knows, with the address it stands for.
    explicit ConnectProxy(const QHash<QString, QHostAddress>& hosts);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    // "http://127.0.0.1:N", for https_proxy; empty when it could not listen.
    QString url() const { return m_url; }
    // "host:port" of each CONNECT it was asked, in order, whether it opened
    // the way or not.
    QStringList tunnels() const;

private:
    friend class ConnectProxyServer;
    void record(const QString& target);
    QThread m_thread;
    QString m_url;
    mutable QMutex m_mutex;
    QStringList m_tunnels;
};
