#pragma once
// Runs build/bin/zelvo-maker-server for a test and points the editor at it:
// ZELVO_SERVER_URL, ZELVO_EXTRA_CA_FILE and ZELVO_UPDATE_PUBLIC_KEY are set
// while it lives (start it before the editor's windows are created).
#include "maintenance/MakerServer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class MakerServerStandIn {
public:
    // `arguments` for the stand-in, e.g. {"--ipv6"} or {"--name", "host"}.
    explicit MakerServerStandIn(const QStringList& arguments = {});
    ~MakerServerStandIn();

    bool started() const { return m_ready; }
    QString url() const { return m_url; }
    QString caFile() const { return m_ca; }
    QString publicKey() const { return m_key; }
    // The same answers over plain http, on a port of their own.
    QString plainUrl() const { return m_plainUrl; }
    // `text` with "<https>" and "<http>" in it replaced by the two addresses.
    QString fill(QString text) const
    {
        return text.replace(QStringLiteral("<https>"), m_url).replace(QStringLiteral("<http>"), m_plainUrl);
    }
    // Sends one command ("version 200 1.0.6", "archive missing", "hang on")
    // and waits for its "ok".
    bool command(const QString& line);
    // The request lines seen so far ("GET <decoded path> <status>", and
    // " plain" after it for one that came over plain http).
    QStringList requests();
    // Ends the stand-in at once, as a server that dies does: what it holds
    // open is closed by the system.
    void kill();

private:
    void readLines(int waitMs);
    QProcess m_process;
    QStringList m_lines;
    QString m_url, m_ca, m_key, m_plainUrl;
    bool m_ready = false;
};

// True when `text` is `pattern` whole, where "<n>" in the pattern stands for a
// number and "<any>" for any text: for messages that name a random folder or
// a count of bytes that depends on timing.
bool MatchesWithBlanks(const QString& text, const QString& pattern);

// Fetches `url` with the editor's HTTP client and waits for the whole answer;
// raises as the client does.
MakerServer::Response FetchNow(const QUrl& url, qint64 maxBytes = 1 << 20);
