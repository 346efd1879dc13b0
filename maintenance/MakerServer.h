#pragma once
// The maker's web server: its four paths, in one place, and its address, which
// comes from the setting ZELVO_SERVER_URL (https only). With no usable address
// the web features say so in the console and do nothing else.
#include <QString>
#include <QUrl>

namespace MakerServer {

inline const QString VersionPath = QStringLiteral("/download/zelvo/zelvo-version.php");
inline const QString UpdaterPath = QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip");
inline const QString WhatsNewPath = QStringLiteral("/download/zelvo/update/whatsnew.html");
inline const QString FxInfoPathPrefix = QStringLiteral("/download/zelvo/fxinfo/");
inline const QString FxInfoPathSuffix = QStringLiteral("-info.html");

// The server's address, or an invalid QUrl when none is set or the setting is
// refused; then Problem() says why.
QUrl Address();
QString Problem();

// The full addresses; invalid when there is no usable server.
QUrl VersionUrl();
QUrl UpdaterUrl();
QUrl WhatsNewUrl();
// The display name is one path segment: every character that would change the
// path ("/", "?", "#", "%", blanks) is percent-encoded.
QUrl FxInfoUrl(const QString& displayName);

// True when the server can be asked; otherwise logs "<feature>: <problem>" to
// the console and returns false.
bool Ready(const QString& feature);

} // namespace MakerServer
