#pragma once
// A folder on a filesystem with no space left. As root it is a small tmpfs
// mounted over the folder and filled to the last block, so the failure comes
// from the kernel exactly as on a full disk; otherwise every write under the
// folder fails after opening, with the same reason.
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

class FullDisk {
public:
    // The folder must exist and should be empty; fill() is called once the
    // files that must survive have been written into it.
    explicit FullDisk(QString folder) : m_folder(std::move(folder))
    {
        if (::geteuid() == 0)
            m_mounted = QProcess::execute(QStringLiteral("mount"),
                                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("size=256k"), QStringLiteral("tmpfs"), m_folder}) == 0;
    }
    ~FullDisk()
    {
        Platform::SetWriteFailureHook({});
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool realFilesystem() const { return m_mounted; }
    // What a write there fails with, in the system's words and language.
    static QString Reason() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

    void fill()
    {
        if (!m_mounted) {
            const QString under = QDir(m_folder).absolutePath() + QLatin1Char('/');
            Platform::SetWriteFailureHook([under](const QString& path) {
                return QDir(path).absolutePath().startsWith(under) ? Reason() : QString();
            });
            return;
        }
        QFile filler(m_folder + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {}
        filler.write(QByteArray(1, 'x')); // the last partial block
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
