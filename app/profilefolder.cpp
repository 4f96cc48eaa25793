/*
 * Finds the profile folder from a default folder and the per-user registry ini file, and writes
 * that registry back. FindProfileFolder fills the globals ProfileFolder and MultiUsers through
 * ResolveProfileFolder, and WriteProfileRegistry stores them. Both locate the registry through
 * ProfileRegistryFile, which uses the override when one is set.
 */
#include "app/profilefolder.h"

#include "engine/globals.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProfileFolder;
bool MultiUsers = false;

namespace {

const QString kSection = QStringLiteral("Morvelle");
QString g_registryFile;

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString ProfileRegistryFile()
{
    // A path set through SetProfileRegistryFile takes precedence; an empty path means the default
    // under the config location.
    if (!g_registryFile.isEmpty())
        return g_registryFile;
    QString cfg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back to ~/.config when Qt reports no writable config location.
    if (cfg.isEmpty())
        cfg = QDir::homePath() + QStringLiteral("/.config");
    return WithSlash(cfg) + QStringLiteral("Morvelle/registry.ini");
}

void SetProfileRegistryFile(const QString &path)
{
    g_registryFile = path;
}

QString ResolveProfileFolder(const QString &defaultFolder, const QString &registryFile,
                             bool &multiUsers)
{
    multiUsers = false;
    QString folder = WithSlash(defaultFolder);
    // Any exception while reading keeps the default folder, and multiUsers stays as far as it was
    // read.
    try {
        if (QFileInfo(registryFile).isFile()) {
            const IniFile reg(registryFile);
            multiUsers = reg.readBool(kSection, QStringLiteral("MultiUsers"), false);
            if (multiUsers)
                folder = WithSlash(reg.readString(kSection, QStringLiteral("ProfilePath"), QString()));
        }
    } catch (...) {
        // an unreadable registry counts as absent
    }
    // An empty ProfilePath becomes "/" through WithSlash. That value, or any path that is not an
    // existing directory, falls back to the default, while multiUsers keeps the value that was
    // read. For example, an existing "/data/prof" gives "/data/prof/".
    if (folder == QLatin1String("/") || !QFileInfo(folder).isDir())
        folder = WithSlash(defaultFolder);
    return folder;
}

void FindProfileFolder()
{
    ProfileFolder = ResolveProfileFolder(DefaultProfileFolder(), ProfileRegistryFile(), MultiUsers);
}

bool WriteProfileRegistry()
{
    try {
        const QString file = ProfileRegistryFile();
        // The folder is created first so that a first write can create the file.
        QDir().mkpath(QFileInfo(file).absolutePath());
        IniFile reg(file);
        reg.setAutoFlush(false);
        reg.writeBool(kSection, QStringLiteral("MultiUsers"), MultiUsers);
        if (MultiUsers)
            reg.writeString(kSection, QStringLiteral("ProfilePath"), ProfileFolder);
        reg.updateFile();
        return true;
    } catch (...) {
        return false;
    }
}
