#pragma once
// Every request of the editor reaches the maker's web server through this
// relay: a SOCKS5 proxy on the loopback, made for one request, that only the
// request's own client may use (a password of its own) and only towards the
// addresses the request is sent to. It counts what the server sends for an
// answer until the answer's headers are complete, which the HTTP client does
// not bound: past HeadLimitBytes (TLS handshake included) nothing more is
// handed on, and if the headers still do not end, headTooLarge() is emitted.
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

class WebRelay : public QObject {
    Q_OBJECT
public:
    explicit WebRelay(qint64 headLimitBytes, int settleMs);
    ~WebRelay() override;

    // Empty when the relay listens; otherwise why it does not.
    QString problem() const { return m_problem; }
    // The proxy for the request's client.
    QNetworkProxy proxy() const;
    // The server of `url` may be reached through the relay from now on.
    void allow(const QUrl& url);
    // An answer's head begins: the request's, or that of a redirect of it.
    void beginHead();
    // Its headers are complete: the body flows freely.
    void headDone();

signals:
    void headTooLarge();

private:
    struct Tunnel;
    void accept();
    void readClient(Tunnel* t);
    void openUpstream(Tunnel* t, const QString& host, quint16 port);
    void pump(Tunnel* t);
    void pumpAll();
    void close(Tunnel* t);
    bool allowed(const QString& host, quint16 port) const;

    QTcpServer m_server;
    QString m_user, m_password, m_problem;
    QList<QPair<QString, quint16>> m_allowed;
    QList<Tunnel*> m_tunnels;
    const qint64 m_headLimit;
    bool m_headOpen = false;
    qint64 m_headBytes = 0;
    // The headers within the limit end soon after their last byte is handed
    // on; when they have not within this time, they do not end within it.
    QTimer m_settle;
};
