#include "maintenance/HttpClient.h"

#include "link/Conversation.h"

#include <QSocketNotifier>
#include <QSslError>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace MakerServer {

// What libcurl watches of one socket: a notifier for reading, one for writing.
struct HttpClient::Watch : QObject {
    QSocketNotifier read;
    QSocketNotifier write;
    Watch(HttpClient* client, curl_socket_t socket)
        : QObject(client), read(qintptr(socket), QSocketNotifier::Read), write(qintptr(socket), QSocketNotifier::Write)
    {
        connect(&read, &QSocketNotifier::activated, client, [client, socket] { client->act(socket, CURL_CSELECT_IN); });
        connect(&write, &QSocketNotifier::activated, client, [client, socket] { client->act(socket, CURL_CSELECT_OUT); });
    }
};

// libcurl's callbacks, with the types it calls them with. None of them runs
// code of the editor's beyond the request's own book-keeping: what a request
// tells is signalled once libcurl has returned.
struct CurlCallbacks {
    static int socket(CURL*, curl_socket_t socket, int what, void* clientp, void* watchp)
    {
        auto* client = static_cast<HttpClient*>(clientp);
        auto* watch = static_cast<HttpClient::Watch*>(watchp);
        if (what == CURL_POLL_REMOVE) {
            // The socket may be closed before the event loop would next look
            // at it, and its number taken by the next one.
            if (watch) {
                watch->read.setEnabled(false);
                watch->write.setEnabled(false);
                watch->deleteLater();
            }
            return 0;
        }
        if (!watch) {
            watch = new HttpClient::Watch(client, socket);
            curl_multi_assign(client->m_multi, socket, watch);
        }
        watch->read.setEnabled(what & CURL_POLL_IN);
        watch->write.setEnabled(what & CURL_POLL_OUT);
        return 0;
    }

    static int timer(CURLM*, long timeoutMs, void* clientp)
    {
        auto* client = static_cast<HttpClient*>(clientp);
        if (timeoutMs < 0) client->m_timer.stop();
        else client->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t body(char* data, size_t size, size_t count, void* requestp)
    {
        auto* r = static_cast<HttpRequest*>(requestp);
        const size_t n = size * count;
        if (r->m_body.size() + qint64(n) > r->m_maxBytes) {
            r->m_tooLarge = true;
            return 0; // ends the transfer
        }
        r->m_body.append(data, qsizetype(n));
        return n;
    }

    static size_t header(char* data, size_t size, size_t count, void* requestp)
    {
        auto* r = static_cast<HttpRequest*>(requestp);
        const size_t n = size * count;
        const QByteArray line(data, qsizetype(n));
        if (line.startsWith("HTTP/")) r->m_headBytes = 0;
        r->m_headBytes += qint64(n);
        if (r->m_headBytes > HeadLimitBytes) {
            r->m_headTooLarge = true;
            return 0;
        }
        r->headerLine(line);
        return n;
    }

    static int progress(void* requestp, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto* r = static_cast<HttpRequest*>(requestp);
        r->m_total = total > 0 ? qint64(total) : -1;
        r->m_now = qint64(now);
        return r->m_cancelled ? 1 : 0;
    }

    // The authorities of ZELVO_EXTRA_CA_FILE join the system's that libcurl
    // has put into the connection's store.
    static CURLcode tlsContext(CURL*, void* context, void* requestp)
    {
        auto* r = static_cast<HttpRequest*>(requestp);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
        for (const QByteArray& der : std::as_const(r->m_extraAuthorities)) {
            const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
            if (X509* cert = d2i_X509(nullptr, &p, long(der.size()))) {
                X509_STORE_add_cert(store, cert);
                X509_free(cert);
            }
        }
        return CURLE_OK;
    }
};

// ---------------------------------------------------------------- the client

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::socket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::timer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpClient::~HttpClient()
{
    // The requests go first, unanswered, while the client they belong to is whole.
    for (HttpRequest* r : findChildren<HttpRequest*>(Qt::FindDirectChildrenOnly)) delete r;
    curl_multi_cleanup(m_multi);
}

HttpRequest* HttpClient::Get(const QUrl& url, qint64 maxBytes, const Limits& limits, const QString& action)
{
    return new HttpRequest(this, url, maxBytes, limits, action);
}

void HttpClient::act(int socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(socket), events, &running);
    collect();
}

void HttpClient::collect()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        auto* request = reinterpret_cast<HttpRequest*>(owner);
        if (!request) continue;
        drop(request);
        request->finish(code);
    }
    // What has come, told once libcurl has returned.
    const QList<QPointer<HttpRequest>> running = m_running;
    for (const QPointer<HttpRequest>& r : running) {
        if (!r || r->m_now == r->m_reported) continue;
        r->m_reported = r->m_now;
        emit r->progress(r->m_now, r->m_total);
    }
}

void HttpClient::drop(HttpRequest* request)
{
    if (!m_running.removeAll(request)) return;
    curl_multi_remove_handle(m_multi, request->m_easy);
}

// ---------------------------------------------------------------- one request

HttpRequest::HttpRequest(HttpClient* client, const QUrl& url, qint64 maxBytes, const Limits& limits, const QString& action)
    : QObject(client), m_client(client), m_url(url), m_maxBytes(maxBytes), m_action(action), m_current(url)
{
    m_extraAuthorities = ExtraAuthorities();
    CURL* easy = curl_easy_init();
    m_easy = easy;
    if (!easy || !url.isValid()) {
        fail(QStringLiteral("No request can be made for %1").arg(url.toString()));
        return;
    }
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // https only, for the request and for every address a server sends it on to.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(MaxRedirects));
    // A proxy's own answer to CONNECT is no answer of the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The time limits: to connect (TLS and a proxy included), in all, and for
    // the pace of what comes: the floor where one is given, else a silence.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(RequestTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(limits.TotalMs > 0 ? limits.TotalMs : 2 * RequestTimeoutMs));
    const bool floor = limits.FloorBytesPerSecond > 0 && limits.FloorSeconds > 0;
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, floor ? limits.FloorBytesPerSecond : 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, floor ? limits.FloorSeconds : long((RequestTimeoutMs + 999) / 1000));
    // The size bound: at once for an announced length, as the bytes come for the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (!m_extraAuthorities.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CurlCallbacks::tlsContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        // The store the authorities are added to is this connection's own,
        // not one kept for the next request, which may trust other ones.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(client->m_multi), easy) != CURLM_OK) {
        fail(QStringLiteral("No request can be made for %1").arg(url.toString()));
        return;
    }
    client->m_running << this;
}

HttpRequest::~HttpRequest()
{
    m_client->drop(this);
    if (m_easy) curl_easy_cleanup(static_cast<CURL*>(m_easy));
}

void HttpRequest::Cancel()
{
    if (m_decided) return;
    m_cancelled = true;
    m_client->drop(this);
    m_decided = true;
    m_failure = std::make_exception_ptr(Cancelled(QStringLiteral("the download of %1 was cancelled").arg(m_url.toString())));
    deliver();
}

Response HttpRequest::Take() const
{
    if (m_failure) std::rethrow_exception(m_failure);
    return m_response;
}

void HttpRequest::headerLine(const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        // A new answer: a redirect's, or the one after it.
        const QList<QByteArray> parts = line.trimmed().split(' ');
        m_status = parts.value(1).toInt();
        m_reason = QString::fromLatin1(line.trimmed().mid(parts.value(0).size() + 1 + parts.value(1).size())).trimmed();
        m_location.clear();
        m_announced = -1;
        m_headersEnded = false;
        m_body.clear();
        return;
    }
    const QByteArray text = line.trimmed();
    if (text.isEmpty()) {
        m_headersEnded = true;
        if (m_status >= 300 && m_status < 400 && m_status != 304 && !m_location.isEmpty()) {
            // libcurl follows it (or says why it does not): where to.
            m_redirectedTo = m_current.resolved(QUrl::fromEncoded(m_location));
            m_current = m_redirectedTo;
            m_lastAddressAnswered = false;
        } else if (m_status >= 200) {
            m_lastAddressAnswered = true;
            if (m_announced > 0) m_body.reserve(qsizetype(std::min(m_announced, m_maxBytes)));
        }
        return;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon < 0) return;
    const QByteArray name = text.left(colon).trimmed().toLower();
    const QByteArray value = text.mid(colon + 1).trimmed();
    if (name == "location") m_location = value;
    else if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        m_announced = ok && n >= 0 ? n : -1;
    }
}

namespace {

// A failure to reach an address at all, as opposed to the request's own
// bounds and the redirects it was refused.
bool unreachable(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return false;
    default:
        return true;
    }
}

// The words of a certificate that did not verify.
QString certificateProblem(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK: return QSslError(QSslError::HostNameMismatch).errorString(); // libcurl checks the name itself
    case X509_V_ERR_CERT_HAS_EXPIRED: return QSslError(QSslError::CertificateExpired).errorString();
    case X509_V_ERR_CERT_NOT_YET_VALID: return QSslError(QSslError::CertificateNotYetValid).errorString();
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return QSslError(QSslError::SelfSignedCertificate).errorString();
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return QSslError(QSslError::SelfSignedCertificateInChain).errorString();
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError(QSslError::UnableToGetLocalIssuerCertificate).errorString();
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT: return QSslError(QSslError::UnableToGetIssuerCertificate).errorString();
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return QSslError(QSslError::UnableToVerifyFirstCertificate).errorString();
    case X509_V_ERR_CERT_REVOKED: return QSslError(QSslError::CertificateRevoked).errorString();
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: return QSslError(QSslError::CertificateSignatureFailed).errorString();
    case X509_V_ERR_INVALID_CA: return QSslError(QSslError::InvalidCaCertificate).errorString();
    case X509_V_ERR_HOSTNAME_MISMATCH: return QSslError(QSslError::HostNameMismatch).errorString();
    default: return QString::fromUtf8(X509_verify_cert_error_string(verifyResult));
    }
}

} // namespace

QString HttpRequest::failureText(int code) const
{
    CURL* easy = static_cast<CURL*>(m_easy);
    const QString own = m_errorText[0] ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    // The user's proxy would not open the way to the server.
    long proxyAnswer = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    if (proxyAnswer >= 300) {
        const Response refusal{int(proxyAnswer), StandardReasonPhrase(int(proxyAnswer)), {}};
        return QStringLiteral("the proxy refused the connection to %1: %2").arg(m_current.host(), refusal.Status());
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Host %1 not found").arg(m_current.host());
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
        return error == ECONNREFUSED ? QStringLiteral("Connection refused") : own;
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
        long result = X509_V_OK;
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
        return QStringLiteral("SSL handshake failed: ") + certificateProblem(result);
    }
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("SSL handshake failed: ") + own;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("Connection closed");
    default:
        return own;
    }
}

void HttpRequest::finish(int result)
{
    const auto code = CURLcode(result);
    m_decided = true;
    const QString asked = m_url.toString();
    const QString last = (m_redirectedTo.isValid() ? m_redirectedTo : m_url).toString();
    // libcurl refuses a header line longer than it takes (100 KiB), which is
    // past the bound as well.
    if (m_headTooLarge || (code == CURLE_OUT_OF_MEMORY && !m_headersEnded))
        return fail(QStringLiteral("the answer of %1 has more than %2 KiB of headers; the request was ended").arg(last).arg(HeadLimitBytes / 1024));
    if (m_tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return fail(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(asked).arg(m_maxBytes));
    if (code == CURLE_OK && m_headersEnded) {
        m_response.StatusCode = m_status;
        // HTTP/2 and HTTP/3 send the code alone.
        m_response.StatusText = m_reason;
        if (m_response.StatusText.isEmpty()) m_response.StatusText = StandardReasonPhrase(m_status);
        if (m_response.StatusText.isEmpty()) m_response.StatusText = QString::number(m_status);
        m_response.Body = m_body;
        m_body.clear();
        deliver();
        return;
    }
    const bool timedOut = code == CURLE_OPERATION_TIMEDOUT;
    const QString why = failureText(code);
    // The server sent the request on to an address that never answered: that
    // is said, not an answer of the first address cut short.
    if (m_redirectedTo.isValid() && !m_lastAddressAnswered) {
        if (m_redirectedTo.scheme() != QLatin1String("https"))
            return fail(QStringLiteral("the server redirected %1 to %2, which is not an https address; only https is followed")
                            .arg(asked, m_redirectedTo.toString()));
        if (code == CURLE_TOO_MANY_REDIRECTS)
            return fail(QStringLiteral("the server redirected %1 too many times (%2), the last time to %3")
                            .arg(asked)
                            .arg(MaxRedirects)
                            .arg(m_redirectedTo.toString()));
        if (unreachable(code))
            return fail(QStringLiteral("the server redirected %1 to %2, which could not be reached: %3")
                            .arg(asked, m_redirectedTo.toString(), timedOut ? QStringLiteral("no answer in time") : why));
    }
    if (m_status == 0) {
        if (timedOut) return fail(QStringLiteral("No answer from %1 in time").arg(asked));
        return fail(why);
    }
    // The answer began but did not come whole: a part is never taken for the whole.
    const qint64 received = m_body.size();
    const QString amount = m_announced >= 0 ? QStringLiteral("%1 of %2 bytes").arg(received).arg(m_announced)
                                            : QStringLiteral("%1 bytes").arg(received);
    fail(QStringLiteral("the download of %1 ended early, after %2: %3")
             .arg(asked, amount, timedOut ? QStringLiteral("the rest did not come in time") : why));
}

void HttpRequest::fail(const QString& message)
{
    m_decided = true;
    m_body.clear();
    m_failure = std::make_exception_ptr(Rtl::Exception(m_action.isEmpty() ? message : m_action + QStringLiteral(": ") + message));
    deliver();
}

void HttpRequest::deliver()
{
    // Never from inside the client's round over libcurl's messages (what the
    // answer leads to may start another request), and never while a command
    // waits for the pedal.
    QTimer::singleShot(0, this, [this] {
        if (Conversation::Running()) {
            connect(Conversation::Events(), &Conversation::Notices::ended, this, [this] { deliver(); },
                    Qt::SingleShotConnection);
            return;
        }
        m_completed = true;
        emit completed();
    });
}

} // namespace MakerServer
