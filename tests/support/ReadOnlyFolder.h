#pragma once
// A folder that cannot be written, as a managed or synced Documents folder
// is. As root (who may write anywhere) it is an empty read-only tmpfs mounted
// over the folder, so the failures come from the kernel; otherwise the
// folder loses its write permission.
#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder))
    {
        if (::geteuid() == 0) {
            m_mounted = QProcess::execute(QStringLiteral("mount"),
                                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("ro,size=64k"), QStringLiteral("tmpfs"), m_folder}) == 0;
        } else {
            m_permissions = QFile::permissions(m_folder);
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        else if (::geteuid() != 0) QFile::setPermissions(m_folder, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False only when root could not mount: the folder is then still writable.
    bool readOnly() const { return m_mounted || ::geteuid() != 0; }

private:
    QString m_folder;
    bool m_mounted = false;
    QFile::Permissions m_permissions;
};
