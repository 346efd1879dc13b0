#pragma once
// A folder that cannot be written, as a managed or synced Documents folder
// is. As root (who may write anywhere) it is an empty read-only tmpfs mounted
// over the folder, so the failures come from the kernel; otherwise the
// folder and everything already in it lose their write permission, so that
// no folder below it (made before, as the settings folders are) can be
// written either.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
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
            return;
        }
        QStringList paths{m_folder};
        QDirIterator it(m_folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) paths << it.next();
        constexpr QFile::Permissions Write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther |
                                             QFile::WriteUser;
        for (const QString& path : std::as_const(paths)) {
            const QFile::Permissions was = QFile::permissions(path);
            m_permissions << qMakePair(path, was);
            QFile::setPermissions(path, was & ~Write);
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        for (const auto& [path, was] : std::as_const(m_permissions)) QFile::setPermissions(path, was);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False only when root could not mount: the folder is then still writable.
    bool readOnly() const { return m_mounted || ::geteuid() != 0; }

private:
    QString m_folder;
    bool m_mounted = false;
    QList<QPair<QString, QFile::Permissions>> m_permissions;
};

// A file that this user cannot write, with the content given. As root it
// lies on a tmpfs mounted over its folder (which should hold nothing else)
// and remounted read-only; otherwise it loses its write permission.
class ReadOnlyFile {
public:
    ReadOnlyFile(const QString& path, const QByteArray& content) : m_path(path), m_folder(QFileInfo(path).path())
    {
        const auto mount = [&](const QString& options) {
            return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                               QStringLiteral("-o"), options, QStringLiteral("tmpfs"),
                                                               m_folder}) == 0;
        };
        if (::geteuid() == 0 && !(m_mounted = mount(QStringLiteral("size=64k")))) return;
        QFile f(m_path);
        m_written = f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        f.close();
        if (m_mounted) m_written = m_written && mount(QStringLiteral("remount,ro"));
        else QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    }
    ~ReadOnlyFile()
    {
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        else QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool readOnly() const { return m_written; }

private:
    QString m_path;
    QString m_folder;
    bool m_mounted = false;
    bool m_written = false;
};
