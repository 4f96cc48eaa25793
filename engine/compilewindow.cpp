/*
 * Reads and writes the compile window's setting, preferring the byte in make.pif over the
 * profile's fractal.ini. Both functions choose between the two places with the same usable-file
 * test. ReadCompileWindow also falls back to the profile key when make.pif cannot be opened or
 * read. WriteCompileWindow reports a failure with false instead.
 */
#include "engine/compilewindow.h"

#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

constexpr qint64 kPifByte = 99;
constexpr char kPifBit = 16;

QString PifFile(const QString &programFolder)
{
    // An empty program folder gives an empty path, which UsablePif rejects.
    return programFolder.isEmpty() ? QString() : QDir(programFolder).absoluteFilePath(QStringLiteral("make.pif"));
}

QString ProfileIni(const QString &profileFolder)
{
    return QDir(profileFolder).absoluteFilePath(QStringLiteral("fractal.ini"));
}

// The package's file when it is there and long enough to hold the byte.
bool UsablePif(const QString &path)
{
    const QFileInfo info(path);
    // A size above 99 means at least 100 bytes, so byte 99 exists.
    return !path.isEmpty() && info.isFile() && info.size() > kPifByte;
}

} // namespace

TCompileWindowSetting ReadCompileWindow(const QString &programFolder, const QString &profileFolder)
{
    TCompileWindowSetting s;
    const QString pif = PifFile(programFolder);
    if (UsablePif(pif)) {
        QFile f(pif);
        char byte = 0;
        // Any failure to open, seek or read falls through to the profile key, with no error
        // reported.
        if (f.open(QIODevice::ReadOnly) && f.seek(kPifByte) && f.read(&byte, 1) == 1) {
            s.InPifFile = true;
            s.ClosesByItself = (byte & kPifBit) != 0;
            return s;
        }
    }
    const QString ini = ProfileIni(profileFolder);
    // Without a profile folder or a fractal.ini, ClosesByItself keeps its default of true.
    if (!profileFolder.isEmpty() && QFileInfo::exists(ini))
        s.ClosesByItself = IniFile(ini).readBool(QStringLiteral("Select"), QStringLiteral("CompileWindow"), true);
    return s;
}

bool WriteCompileWindow(const QString &programFolder, const QString &profileFolder, bool closesByItself)
{
    const QString pif = PifFile(programFolder);
    if (UsablePif(pif)) {
        QFile f(pif);
        const char byte = closesByItself ? kPifBit : 0;
        // False on any failed step; flush comes before true is returned, so the byte has left the
        // file object's buffer.
        return f.open(QIODevice::ReadWrite) && f.seek(kPifByte) && f.write(&byte, 1) == 1 && f.flush();
    }
    if (profileFolder.isEmpty())
        return false;
    try {
        // IniFile errors arrive as exceptions and are turned into false below.
        QDir().mkpath(profileFolder);
        IniFile ini(ProfileIni(profileFolder));
        ini.writeBool(QStringLiteral("Select"), QStringLiteral("CompileWindow"), closesByItself);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
