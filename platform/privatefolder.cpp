/*
 * Finds or makes a folder that only the current user can enter, and names per-user sockets inside
 * it. Every path ends on the IsPrivateFolder test: lstat, so that a symbolic link is judged as
 * itself and fails S_ISDIR, then the real uid as owner, then no group or other permission bits.
 * EnsurePrivateFolder creates the folder with mode 0700, tightens an existing one and then repeats
 * that test. PrivateRuntimeFolder falls back from the runtime location to a folder it ensures
 * under the temporary folder.
 */
#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool IsPrivateFolder(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool EnsurePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // Parents with the usual rights; the folder itself is made private from its first moment.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir(parent).exists() && !QDir().mkpath(parent))
        return false;
    // EEXIST lets an existing entry through to the checks below, which reject a file, a link or
    // another user's folder.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return IsPrivateFolder(path);
}

QString PrivateRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/morvelle-") + QString::number(::getuid());
    return EnsurePrivateFolder(own) ? own : QString();
}

QString UserSocketName(const QString &stem)
{
    const QString name = stem + QLatin1Char('-') + QString::number(::getuid());
    const QString folder = PrivateRuntimeFolder();
    // Without a private folder, Qt's own socket place with user-only access still applies.
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}
