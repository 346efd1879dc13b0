#pragma once
// The editor's HTTP client: libcurl's multi interface, driven by Qt's event
// loop (a socket notifier per socket libcurl watches, one timer for its
// time-outs), so that a request never holds the window: it runs while the
// user works, and its answer comes through a signal once it is whole.
//
// libcurl's own options carry every limit a request has: https only, for the
// request and each redirect it follows; at most 50 redirects; the silence
// and pace limits; the total time; the size of the body and of the headers.
// It honours the user's proxy as curl does (https_proxy, no_proxy), and
// trusts the authorities of ZELVO_EXTRA_CA_FILE besides the system's.
#include "maintenance/MakerServer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace MakerServer {

class HttpRequest;

// The most redirects one request follows.
constexpr long MaxRedirects = 50;

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET of `url`. The request belongs to the client (a request
    // still running when the client goes is dropped unanswered) and says
    // through its signals how it goes. A failure's message starts with
    // `action` and ": " when one is given ("Version check", "Update"), so
    // that the user knows what did not work.
    HttpRequest* Get(const QUrl& url, qint64 maxBytes = 1 << 20, const Limits& limits = {}, const QString& action = {});

private:
    friend class HttpRequest;
    friend struct CurlCallbacks;
    struct Watch;
    void act(int socket, int events);
    void collect();
    void drop(HttpRequest* request);

    void* m_multi = nullptr;
    QTimer m_timer;
    QList<QPointer<HttpRequest>> m_running;
};

// One GET, from its start to its whole answer or its failure.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    ~HttpRequest() override;

    QUrl Url() const { return m_url; }
    // Ends the request at once; it completes as cancelled (Take raises
    // Cancelled). Nothing happens once it has completed.
    void Cancel();
    bool Completed() const { return m_completed; }
    // The whole answer, whatever its status (a redirect without an address
    // to follow included), once completed. Raises Rtl::Exception when no
    // whole answer came (network, name or TLS failure, silence, a time limit,
    // an answer cut short, larger than its bound or with headers past
    // theirs) and when the server redirected to an address that is not
    // https or too often; Cancelled when the user ended it.
    Response Take() const;

signals:
    // What has come of the body, of how much (-1 while the server has not said).
    void progress(qint64 received, qint64 total);
    // Emitted once. While a command talks to the pedal it waits until that
    // conversation is over, so that what the answer leads to (a box, a
    // window) never comes between a question to the pedal and its answer.
    void completed();

private:
    friend class HttpClient;
    friend struct CurlCallbacks;
    HttpRequest(HttpClient* client, const QUrl& url, qint64 maxBytes, const Limits& limits, const QString& action);
    void headerLine(const QByteArray& line);
    void finish(int code);
    void fail(const QString& message);
    void deliver();
    QString failureText(int code) const;

    HttpClient* m_client;
    void* m_easy = nullptr;
    QUrl m_url;
    qint64 m_maxBytes;
    QString m_action;
    QList<QByteArray> m_extraAuthorities; // DER
    char m_errorText[256] = {};

    // The answer being read: the last one, after any redirects.
    QUrl m_current;          // the address it came from
    QUrl m_redirectedTo;     // where the server sent the request last
    bool m_lastAddressAnswered = false;
    bool m_headersEnded = false;
    int m_status = 0;
    QString m_reason;
    QByteArray m_location;
    qint64 m_announced = -1; // Content-Length
    qint64 m_headBytes = 0;
    QByteArray m_body;
    qint64 m_total = -1;    // what libcurl knows of the body, for the progress
    qint64 m_now = 0;
    qint64 m_reported = -1;

    bool m_headTooLarge = false;
    bool m_tooLarge = false;
    bool m_cancelled = false;
    bool m_decided = false;  // the outcome is known; it may still wait to be told
    bool m_completed = false;
    Response m_response;
    std::exception_ptr m_failure;
};

} // namespace MakerServer
