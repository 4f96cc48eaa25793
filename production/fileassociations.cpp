/*
 * Registers the program's file kinds with a freedesktop desktop and reads that registration back.
 * For each kind, WriteKind puts a shared-mime-info package, a hidden desktop entry and a 48x48 PNG
 * icon under DataHome; EditMimeApps edits mimeapps.list under ConfigHome; UpdateDatabases then
 * runs the update tools through RunTool. ReadState takes a kind as registered when its entry's
 * Exec holds RegisteredMark, and labels it from the globs2 owner and that type's XML comment.
 * Every path is built from a TAssociationPlaces, so tests can point it at other folders and
 * replace RunTool.
 */
#include "production/fileassociations.h"

#include "app/iconchooser.h"
#include "platform/safefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

// A kind's index in this table is the kind number every method takes. Extension builds its MIME
// type, desktop id and file names, so each row needs its own extension.
const std::array<TAssociationKind, kAssociationKinds> AssociationKinds = {{
    {"FRS", "frs", "Morvelle.SPOTfile", "Morvelle: SPOT file", 0, "- Fractal projects (spots)"},
    {"FRI", "fri", "Morvelle.IFS_SPOTfile", "Morvelle: IFS SPOT file", 2, "- IFS spots"},
    {"FR3", "fr3", "Morvelle.3D_SPOTfile", "Morvelle: 3D-attractor SPOT file", 1, "- Attractors spots"},
    {"FRP", "frp", "Morvelle.Palettefile", "Morvelle: Palette file", 4, "- Palette files"},
    {"FRA", "fra", "Morvelle.ZoomProjectfile", "Morvelle: Zoom Animation Project file", 5, "- Animation project"},
    {"IFS", "ifs", "Morvelle.FractIntIFSfile", "Morvelle: FractInt IFS file", 2, "- FractInt IFS files"},
    {"TVX", "tvx", "Morvelle.TVXfile", "Morvelle: Terravel project", 0, "- Terravel project"},
    {"FR4", "fr4", "Morvelle.4D_SPOTfile", "Morvelle: quaternion SPOT file", 1, "- Quaternion project"},
    {"FRO", "fro", "Morvelle.Orbita_SPOTfile", "Morvelle: orbita SPOT file", 1, "- Fractal orbita project"},
}};

namespace {

// Limit, in milliseconds, on both the start and the finish of each external tool.
constexpr int kToolTimeoutMs = 10000;
// Only keys in this group are read by DesktopEntryValue or replaced by ChooseIcon.
const QString kEntryGroup = QStringLiteral("Desktop Entry");
// Holds the icon as "module,number", split by SplitIconLocation when read back.
const QString kIconKey = QStringLiteral("X-Morvelle-DefaultIcon");
const QString kProgIdKey = QStringLiteral("X-Morvelle-ProgID");

// Folders here always end in '/' so that a name can be appended directly; an empty folder stays
// empty.
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString EnvFolder(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    // Base directory rules: relative paths are invalid and ignored.
    return WithSlash(!v.isEmpty() && QDir::isAbsolutePath(v) ? v : fallback);
}

// Creates missing parent folders first. A failed write throws, which stops Set part-way.
void WriteWhole(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!WriteFileWhole(path, bytes))
        throw AssociationWriteError(path);
}

// A PNG picture, encoded in memory and then written whole.
void WritePicture(const QString &path, const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        throw AssociationWriteError(path);
    WriteWhole(path, png);
}

// Only a file or a symlink is removed; a directory at that path is left, and a missing path is
// ignored.
void RemoveFile(const QString &path)
{
    if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

// A tool not found on PATH is skipped silently. Its output is discarded and its exit status
// ignored; if it has not finished within the limit it is killed and given one more second.
void DefaultRunTool(const QString &program, const QStringList &arguments)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(exe, arguments);
    if (!p.waitForStarted(kToolTimeoutMs))
        return;
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

} // namespace

AssociationWriteError::AssociationWriteError(const QString &path)
    : std::runtime_error(UnableToWriteText(path).toStdString())
{
}

// XDG base folders: an unset or relative XDG_DATA_HOME or XDG_CONFIG_HOME falls back under home.
// Relative XDG_DATA_DIRS entries are dropped. ProgramPath later serves as the mark of a registered
// entry.
TAssociationPlaces TAssociationPlaces::FromEnvironment()
{
    TAssociationPlaces p;
    const QString home = QDir::homePath();
    p.DataHome = EnvFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    p.ConfigHome = EnvFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString &d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            p.DataDirs << WithSlash(d);
    p.ProgramPath = QCoreApplication::applicationFilePath();
    p.ProgramFolder = WithSlash(QCoreApplication::applicationDirPath());
    return p;
}

// RunTool starts as DefaultRunTool; an empty RunTool makes UpdateDatabases do nothing.
TFileAssociations::TFileAssociations(TAssociationPlaces places) : RunTool(DefaultRunTool), places_(std::move(places))
{
}

// ---- names ---------------------------------------------------------------------------------

QString TFileAssociations::MimeType(int kind)
{
    // For an Extension of "frs" this gives "application/x-morvelle-frs".
    return QStringLiteral("application/x-morvelle-") + QLatin1String(AssociationKinds[kind].Extension);
}

QString TFileAssociations::DesktopId(int kind)
{
    // For "frs": "morvelle-frs.desktop", the id that mimeapps.list lines list.
    return QStringLiteral("morvelle-") + QLatin1String(AssociationKinds[kind].Extension) + QStringLiteral(".desktop");
}

QString TFileAssociations::IconName(int kind)
{
    // The icon theme name of the type, e.g. "application-x-morvelle-frs".
    return MimeType(kind).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QString TFileAssociations::PackageFile(int kind) const
{
    // Packages in this folder are what update-mime-database compiles into DataHome/mime.
    return places_.DataHome + QStringLiteral("mime/packages/morvelle-") +
           QLatin1String(AssociationKinds[kind].Extension) + QStringLiteral(".xml");
}

QString TFileAssociations::DesktopFile(int kind) const
{
    return places_.DataHome + QStringLiteral("applications/") + DesktopId(kind);
}

QString TFileAssociations::IconFile(int kind) const
{
    return places_.DataHome + QStringLiteral("icons/hicolor/48x48/mimetypes/") + IconName(kind) + QStringLiteral(".png");
}

QString TFileAssociations::MimeAppsFile() const { return places_.ConfigHome + QStringLiteral("mimeapps.list"); }
QString TFileAssociations::IconModule() const { return places_.ProgramFolder + QStringLiteral("mvicons.ico"); }
QString TFileAssociations::LandscapeLibrary() const { return places_.ProgramFolder + QStringLiteral("mv_ogl_l.so"); }
QString TFileAssociations::LandscapeViewer() const { return places_.ProgramFolder + QStringLiteral("Quendrix"); }

// "module,number": the landscape kind takes its icon from the landscape library, every other kind
// from the icon module, e.g. ProgramFolder + "mvicons.ico,2" for IconNumber 2.
QString TFileAssociations::DefaultIconLocation(int kind) const
{
    const QString module = kind == kLandscapeKind ? LandscapeLibrary() : IconModule();
    return module + QLatin1Char(',') + QString::number(AssociationKinds[kind].IconNumber);
}

QString TFileAssociations::OpenProgram(int kind) const
{
    // The landscape kind opens in the viewer only while that file exists.
    if (kind == kLandscapeKind && QFileInfo(LandscapeViewer()).isFile())
        return LandscapeViewer();
    return places_.ProgramPath;
}

QString TFileAssociations::ExecValue(int kind) const
{
    // %f: the file manager passes one local file; field codes are never quoted.
    return DesktopValueEscape(DesktopExecQuote(OpenProgram(kind)) + QStringLiteral(" %f"));
}

QString TFileAssociations::RegisteredMark(int kind) const
{
    // For the landscape kind without a viewer the mark is the program folder, so an Exec naming
    // any file in that folder counts.
    if (kind != kLandscapeKind)
        return places_.ProgramPath;
    return QFileInfo(LandscapeViewer()).isFile() ? LandscapeViewer() : places_.ProgramFolder;
}

// ---- the MIME database ---------------------------------------------------------------------

QString TFileAssociations::ExtensionOwner(const QString &extension) const
{
    // Matches "file.<extension>" against each line "weight:type:glob[:flags]" of globs2, searching
    // the user's mime folder first and then each data folder. With no match it returns empty.
    const QString name = QStringLiteral("file.") + extension;
    QStringList mimeDirs{places_.DataHome + QStringLiteral("mime/")};
    for (const QString &d : places_.DataDirs)
        mimeDirs << d + QStringLiteral("mime/");
    QString best;
    int bestWeight = -1, bestLength = -1;
    for (const QString &dir : mimeDirs) {
        QFile f(dir + QStringLiteral("globs2"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (!f.atEnd()) {
            // Lines longer than 4096 bytes are read in pieces; pieces that fail to parse are
            // skipped.
            const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char(':'));
            if (parts.size() < 3)
                continue;
            bool ok = false;
            const int weight = parts[0].toInt(&ok);
            if (!ok)
                continue;
            const QString &glob = parts[2];
            // Matching ignores case unless the flags field lists "cs".
            const bool caseSensitive = parts.size() > 3 && parts[3].split(QLatin1Char(',')).contains(QStringLiteral("cs"));
            // The wildcard regex is anchored, so "*.frs" matches "file.frs" but not
            // "file.frs.bak".
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(glob),
                                        caseSensitive ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption);
            if (!re.isValid() || !re.match(name).hasMatch())
                continue;
            // The higher weight wins, then the longer pattern; the user's folder comes first.
            if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
                best = parts[1];
                bestWeight = weight;
                bestLength = static_cast<int>(glob.size());
            }
        }
    }
    return best;
}

QString TFileAssociations::TypeDescription(const QString &mimeType) const
{
    QStringList mimeDirs{places_.DataHome + QStringLiteral("mime/")};
    for (const QString &d : places_.DataDirs)
        mimeDirs << d + QStringLiteral("mime/");
    // A type name must be "media/subtype" with no "..", so the file read is
    // <dir>/media/subtype.xml.
    if (mimeType.contains(QStringLiteral("..")) || mimeType.count(QLatin1Char('/')) != 1)
        return QString();
    // Only the first folder whose file opens is read; if it has no untranslated comment the result
    // is empty and later folders are not tried.
    for (const QString &dir : mimeDirs) {
        QFile f(dir + mimeType + QStringLiteral(".xml"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
            // The comment without xml:lang is the untranslated one; a parse error in it gives
            // empty.
            if (xml.isStartElement() && xml.name() == QLatin1String("comment") &&
                xml.attributes().value(QStringLiteral("xml:lang")).isEmpty()) {
                const QString text = xml.readElementText();
                return xml.hasError() ? QString() : text;
            }
        }
        return QString();
    }
    return QString();
}

// ---- reading the state ---------------------------------------------------------------------

std::array<TAssociationState, kAssociationKinds> TFileAssociations::ReadState() const
{
    std::array<TAssociationState, kAssociationKinds> state;
    for (int k = 0; k < kAssociationKinds; ++k) {
        TAssociationState &s = state[k];
        // Without the landscape library that kind is marked unread and gets only its table label.
        if (k == kLandscapeKind && !QFileInfo(LandscapeLibrary()).isFile()) {
            s.Read = false;
            s.Label = QLatin1String(AssociationKinds[k].Label);
            continue;
        }
        const QString entry = DesktopFile(k);
        if (QFileInfo(entry).isFile()) {
            const QString exec = DesktopEntryValue(entry, QStringLiteral("Exec"));
            // Exec is split into arguments and rejoined with spaces, so quoting and escapes in the
            // file do not hide the mark; the match is case-sensitive.
            if (DesktopExecSplit(exec).join(QLatin1Char(' ')).contains(RegisteredMark(k), Qt::CaseSensitive))
                s.Registered = true;
        }
        // "?" stays when no type claims the extension; otherwise the type's description or,
        // without one, its name.
        s.Label = QStringLiteral("?");
        const QString owner = ExtensionOwner(QLatin1String(AssociationKinds[k].Extension));
        if (!owner.isEmpty()) {
            const QString description = TypeDescription(owner);
            s.Label = description.isEmpty() ? owner : description;
        }
        // A kind whose extension has no owner gets no icon, except the landscape kind.
        if (owner.isEmpty() && k != kLandscapeKind)
            continue;
        if (QFileInfo(entry).isFile()) {
            const QString location = DesktopEntryValue(entry, kIconKey);
            if (!location.isNull()) {
                QString module;
                int number = 0;
                SplitIconLocation(location, module, number);
                // The icon is read only when the module holds more icons than the number, so a
                // stale number leaves Icon empty.
                if (TSelectIconForm::CountIcons(module) > number)
                    s.Icon = TSelectIconForm::ReadIcon(module, number);
            }
        }
    }
    return state;
}

// ---- setting and clearing ------------------------------------------------------------------

void TFileAssociations::WriteKind(int k)
{
    const TAssociationKind &kind = AssociationKinds[k];
    QByteArray package;
    package += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    package += "  <mime-type type=\"" + XmlEscape(MimeType(k)).toUtf8() + "\">\n";
    package += "    <comment>" + XmlEscape(QString::fromLatin1(kind.Description)).toUtf8() + "</comment>\n";
    package += "    <glob pattern=\"*." + QByteArray(kind.Extension) + "\" weight=\"60\"/>\n";
    package += "  </mime-type>\n</mime-info>\n";
    WriteWhole(PackageFile(k), package);

    QByteArray entry;
    entry += "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + DesktopValueEscape(QString::fromLatin1(kind.Description)).toUtf8() + "\n";
    entry += "Exec=" + ExecValue(k).toUtf8() + "\n";
    entry += "MimeType=" + MimeType(k).toUtf8() + ";\n";
    entry += "Icon=" + IconName(k).toUtf8() + "\n";
    // NoDisplay keeps the entry out of menus; it only serves as the handler of its type.
    entry += "NoDisplay=true\nTerminal=false\n";
    entry += kProgIdKey.toUtf8() + "=" + QByteArray(kind.ProgId) + "\n";
    entry += kIconKey.toUtf8() + "=" + DesktopValueEscape(DefaultIconLocation(k)).toUtf8() + "\n";
    WriteWhole(DesktopFile(k), entry);

    QString module;
    int number = 0;
    SplitIconLocation(DefaultIconLocation(k), module, number);
    // With no icon in the module no PNG is written, and any icon file from an earlier write stays.
    const QImage icon = TSelectIconForm::CountIcons(module) > number ? TSelectIconForm::ReadIcon(module, number) : QImage();
    if (!icon.isNull())
        WritePicture(IconFile(k), icon);
}

// Writes each checked kind, then adds the checked kinds to mimeapps.list; unchecked kinds are not
// removed here. The databases are updated even when a write throws, and the error is then
// rethrown.
void TFileAssociations::Set(const std::array<bool, kAssociationKinds> &checked)
{
    try {
        for (int k = 0; k < kAssociationKinds; ++k)
            if (checked[k])
                WriteKind(k);
        EditMimeApps(true, checked);
    } catch (...) {
        UpdateDatabases();
        throw;
    }
    UpdateDatabases();
}

// Removes the files of every kind, whether or not it was set, and takes every kind's id out of
// mimeapps.list.
void TFileAssociations::Clear()
{
    for (int k = 0; k < kAssociationKinds; ++k) {
        RemoveFile(DesktopFile(k));
        RemoveFile(PackageFile(k));
        RemoveFile(IconFile(k));
    }
    std::array<bool, kAssociationKinds> all;
    all.fill(true);
    EditMimeApps(false, all);
    UpdateDatabases();
}

bool TFileAssociations::ChooseIcon(int kind, const QString &module, int index, const QImage &picture)
{
    // Returns false for a kind out of range or an entry that cannot be read; write errors throw
    // instead.
    if (kind < 0 || kind >= kAssociationKinds)
        return false;
    const QString entry = DesktopFile(kind);
    QFile in(entry);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray line = kIconKey.toUtf8() + "=" +
                            DesktopValueEscape(module + QLatin1Char(',') + QString::number(index)).toUtf8();
    bool done = false;
    QString group;
    for (QByteArray &l : lines) {
        const QByteArray t = l.trimmed();
        if (t.startsWith('[')) {
            // A header's name is the trimmed line without its first and last characters.
            group = QString::fromUtf8(t.mid(1, t.size() - 2));
            continue;
        }
        // Every icon key line in the group is replaced, so duplicates all get the new value.
        if (group == kEntryGroup && t.startsWith(kIconKey.toUtf8() + "=")) {
            l = line;
            done = true;
        }
    }
    if (!done) // the entry of an older write without the key: it goes at the group's end
        lines.append(line);
    WriteWhole(entry, lines.join('\n') + '\n');
    if (!picture.isNull())
        WritePicture(IconFile(kind), picture);
    return true;
}

void TFileAssociations::EditMimeApps(bool add, const std::array<bool, kAssociationKinds> &kinds)
{
    // Three passes: strip our ids from our types' lines, drop sections emptied by that, then (when
    // adding) put our ids first in both sections. With no file to read, a removal has nothing to
    // do.
    const QString path = MimeAppsFile();
    QFile f(path);
    QList<QByteArray> lines;
    if (f.open(QIODevice::ReadOnly)) {
        lines = f.readAll().split('\n');
        f.close();
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    } else if (!add) {
        return;
    }
    const QByteArray original = lines.join('\n');

    // Gives the kind whose MIME type is this key, among the selected kinds only; -1 otherwise.
    auto ours = [&](const QByteArray &key) -> int {
        for (int k = 0; k < kAssociationKinds; ++k)
            if (kinds[k] && key == MimeType(k).toUtf8())
                return k;
        return -1;
    };
    // Takes our desktop ids out of our types' lines; a line left empty goes.
    QList<QByteArray> out;
    QList<QByteArray> emptied;
    QByteArray group;
    for (const QByteArray &l : std::as_const(lines)) {
        const QByteArray t = l.trimmed();
        if (t.startsWith('['))
            group = t;
        const int eq = t.indexOf('=');
        // Headers, comments and lines without a key before '=' are never ours.
        const int k = (!t.startsWith('[') && !t.startsWith('#') && eq > 0) ? ours(t.left(eq).trimmed()) : -1;
        if (k < 0) {
            out << l;
            continue;
        }
        QList<QByteArray> ids = t.mid(eq + 1).split(';');
        // E.g. "application/x-morvelle-frs=morvelle-frs.desktop;other.desktop;" becomes
        // "application/x-morvelle-frs=other.desktop;". A rewritten line loses its leading blanks.
        ids.removeIf([&](const QByteArray &id) { return id.trimmed().isEmpty() || id.trimmed() == DesktopId(k).toUtf8(); });
        if (!ids.isEmpty())
            out << t.left(eq + 1) + ids.join(';') + ';';
        else
            emptied << group;
    }
    // A section that only our lines filled goes with them (with the blank line before it).
    for (const QByteArray &section : std::as_const(emptied)) {
        // Only the first header with that text is checked; a section keeping any non-blank line
        // stays.
        for (int i = 0; i < out.size(); ++i) {
            if (out[i].trimmed() != section)
                continue;
            int end = i + 1;
            bool keys = false;
            while (end < out.size() && !out[end].trimmed().startsWith('[')) {
                keys |= !out[end].trimmed().isEmpty();
                ++end;
            }
            if (keys)
                break;
            int from = i;
            if (from > 0 && out[from - 1].trimmed().isEmpty())
                --from;
            out.remove(from, end - from);
            break;
        }
    }
    if (add) {
        for (const char *section : {"[Default Applications]", "[Added Associations]"}) {
            int at = -1;
            for (int i = 0; i < out.size(); ++i)
                if (out[i].trimmed() == section) {
                    at = i;
                    break;
                }
            // A missing section is appended at the end, after a blank line unless the text already
            // ends in one.
            if (at < 0) {
                if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                    out << QByteArray();
                out << QByteArray(section);
                at = static_cast<int>(out.size()) - 1;
            }
            // After the section's last key line.
            int end = at + 1;
            while (end < out.size() && !out[end].trimmed().startsWith('['))
                ++end;
            // Inserting at the section's last non-blank line keeps blank separator lines after the
            // new keys.
            while (end > at + 1 && out[end - 1].trimmed().isEmpty())
                --end;
            // Each insert goes at the same index, pushing the previous one down, so new lines end
            // up in ascending kind order.
            for (int k = kAssociationKinds - 1; k >= 0; --k) {
                if (!kinds[k])
                    continue;
                // Default: ours first, before what the line held for the type.
                int line = -1;
                // The last line for the type in the section is the one rewritten.
                for (int i = at + 1; i < end; ++i) {
                    const QByteArray t = out[i].trimmed();
                    if (t.startsWith(MimeType(k).toUtf8() + '='))
                        line = i;
                }
                if (line >= 0) {
                    const QByteArray t = out[line].trimmed();
                    // The strip pass already removed our id from this line, so putting it first
                    // adds no duplicate.
                    out[line] = MimeType(k).toUtf8() + '=' + DesktopId(k).toUtf8() + ';' + t.mid(t.indexOf('=') + 1);
                } else {
                    out.insert(end, MimeType(k).toUtf8() + '=' + DesktopId(k).toUtf8() + ';');
                }
            }
        }
    }
    const QByteArray text = out.join('\n');
    // An unchanged text is not written. A text emptied entirely is written as an empty file, not
    // deleted.
    if (text == original)
        return;
    WriteWhole(path, text.isEmpty() ? QByteArray() : text + '\n');
}

void TFileAssociations::UpdateDatabases()
{
    if (!RunTool)
        return;
    // update-mime-database gets its packages folder even when no package was written.
    QDir().mkpath(places_.DataHome + QStringLiteral("mime/packages"));
    RunTool(QStringLiteral("update-mime-database"), {places_.DataHome + QStringLiteral("mime")});
    // The desktop database is rebuilt only when the applications folder exists.
    if (QFileInfo(places_.DataHome + QStringLiteral("applications")).isDir())
        RunTool(QStringLiteral("update-desktop-database"), {places_.DataHome + QStringLiteral("applications")});
}

// ---- texts ---------------------------------------------------------------------------------

QString DesktopExecQuote(const QString &argument)
{
    // Quotes one Exec argument: a backslash goes before '"', '`', '$' and '\', and '%' is doubled.
    // E.g. a%b becomes "a%%b".
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString DesktopValueEscape(const QString &value)
{
    // Escapes backslash, newline, carriage return and tab for a desktop entry value.
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    // A leading blank would be trimmed by readers.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// Reverses DesktopValueEscape. An unknown escape keeps both characters, and a trailing lone
// backslash stays.
QString DesktopValueUnescape(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += n; break;
        }
    }
    return out;
}

// Splits Exec into arguments: blanks separate them outside quotes, a backslash in quotes takes the
// next character, and "%%" gives '%'. A quoted "" gives an empty argument.
QStringList DesktopExecSplit(const QString &exec)
{
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
                cur += c;
                ++i;
            } else {
                cur += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
            cur += c;
            ++i;
            inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        args << cur;
    return args;
}

QString DesktopEntryValue(const QString &file, const QString &key)
{
    // Returns a null string when the file cannot be opened or the key is absent, which ReadState
    // tells apart from an empty value. Lines are read up to 64 KiB.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString group;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        if (group != kEntryGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // The first match in the Desktop Entry group wins.
        if (eq > 0 && line.left(eq).trimmed() == key)
            return DesktopValueUnescape(line.mid(eq + 1).trimmed());
    }
    return QString();
}

QString XmlEscape(const QString &text)
{
    // toHtmlEscaped covers &, <, > and "; the apostrophe is added so the text also fits
    // single-quoted attributes.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&apos;"));
}

void SplitIconLocation(const QString &value, QString &module, int &number)
{
    // E.g. "mod2.ico,15" gives module "mod2.ico" and 15; "lib7" gives module "lib7" and 0.
    number = 0;
    int end = static_cast<int>(value.size());
    while (end > 0 && value[end - 1].isDigit())
        --end;
    const QString digits = value.mid(end);
    // Only a number after a comma is an icon number, so a module whose own name ends in
    // digits stays whole.
    if (end > 0 && value[end - 1] == QLatin1Char(',')) {
        module = value.left(end - 1);
        bool ok = false;
        // At most 10 digits are read; a value too large for int gives 0.
        const int n = digits.left(10).toInt(&ok);
        number = ok ? n : 0;
    } else {
        module = value;
    }
    // Trailing commas go, so "x,," ends as module "x" with number 0.
    while (module.endsWith(QLatin1Char(',')))
        module.chop(1);
}
