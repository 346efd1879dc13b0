// Starts build/bin/zelvo-pedal-emulator for an end-to-end test and hands over
// the path of its pseudo-terminal.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class PtyPedal {
public:
    explicit PtyPedal(const QStringList& arguments = {});
    ~PtyPedal();

    bool started() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    // Sends one command line ("bank 2", "status", ...); for "status" and
    // "heard" returns the line the emulator prints.
    QString command(const QString& line);
    // Closes its standard input and waits until it has exited.
    bool stop();
    // The messages the pedal understood since the last call, each as hex digits.
    QStringList heard();

    static QString program();

private:
    QProcess process_;
    QString path_;
};
