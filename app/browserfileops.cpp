/*
 * Implements the file browser's copy, move, rename, new-folder and delete operations on top of
 * Qt's file classes and POSIX calls. TTransfer walks each source recursively, asks through the
 * prompts interface when a name conflicts, and records one failure line per problem in its
 * TFileOpResult. BrowserFileOperation drives it for each top-level source, and ReportFailures
 * shows the collected lines at the end. Deletion first tries MoveToTrash, which picks a trash on
 * the entry's own device, writes an exclusive .trashinfo file, and then renames the entry through
 * the replaceable trashRename. If that rename fails, it removes what it made.
 */
#include "app/browserfileops.h"

#include "engine/hourglass.h"
#include "engine/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCaption = QStringLiteral("Morvelle");

// Besides cleanPath's normalising, strips trailing slashes but keeps a lone "/", so "/data/" and
// "/data" compare equal.
QString Clean(const QString &path)
{
    QString p = QDir::cleanPath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString Join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool Exists(const QString &path)
{
    const QFileInfo fi(path);
    // A dangling symbolic link makes exists() false, so isSymLink() is checked as well: such a
    // link still occupies the name.
    return fi.exists() || fi.isSymLink();
}

bool IsRealDir(const QFileInfo &fi)
{
    // Links to folders count as files: they are copied, moved and replaced as single entries and
    // never descended into.
    return fi.isDir() && !fi.isSymLink();
}

// A free name beside dest for the copy that takes dest's place once complete.
QString PartName(const QString &dest)
{
    for (int i = 0;; ++i) {
        // Tries dest.part, then dest.part1, dest.part2 and so on until a name is free, because
        // QFile::copy does not overwrite an existing file.
        const QString name = dest + (i ? QStringLiteral(".part%1").arg(i) : QStringLiteral(".part"));
        if (!Exists(name))
            return name;
    }
}

class TTransfer
{
public:
    TTransfer(bool move) : move_(move) {}

    TFileOpResult Result;

    // Copies or moves src into the folder as dest; false when it did not arrive there whole.
    bool Entry(const QString &src, const QString &dest)
    {
        if (Result.Cancelled)
            return false;
        const QFileInfo s(src);
        if (!Exists(src))
            return Fail(QStringLiteral("Could not find"), src, QStringLiteral("the file is gone"));
        // Refuses a real folder copied onto itself or into its own subtree, e.g. /a into /a/b. The
        // appended slash keeps /ab from counting as inside /a.
        if (IsRealDir(s) && (dest == src || dest.startsWith(src + QLatin1Char('/'))))
            return Fail(move_ ? QStringLiteral("Could not move") : QStringLiteral("Could not copy"), src,
                        QStringLiteral("a folder cannot go into itself"));
        // A file copied onto itself is left alone and counted as done.
        if (dest == src)
            return true;
        const QFileInfo d(dest);
        bool replace = false;
        if (Exists(dest)) {
            const PromptAnswer a = prompts().message(
                kCaption,
                QStringLiteral("The folder %1 already holds \"%2\".\r\nReplace it with the one you are %3?")
                    .arg(d.absolutePath(), d.fileName(), move_ ? QStringLiteral("moving") : QStringLiteral("copying")),
                PromptIcon::Question, PromptButtons::YesNoCancel);
            // Cancel marks the whole operation cancelled. No skips only this entry, returning
            // false without a failure line.
            if (a == PromptAnswer::Cancel) {
                Result.Cancelled = true;
                return false;
            }
            if (a != PromptAnswer::Yes)
                return false;
            if (IsRealDir(s) != IsRealDir(d))
                return Fail(QStringLiteral("Could not replace"), dest,
                            QStringLiteral("a file and a folder cannot take each other's place"));
            // A folder replacing a folder is merged: the source's entries go into the existing
            // folder, and each asks about its own conflicts.
            if (IsRealDir(s))
                return Children(src, dest);
            replace = true;
        }
        // A move first tries a plain rename. When that fails, for example across devices, or when
        // an entry is being replaced, the entry is copied and then deleted instead.
        if (move_ && !replace && QDir().rename(src, dest))
            return true;
        if (IsRealDir(s)) {
            if (!QDir().mkdir(dest))
                return Fail(QStringLiteral("Could not create"), dest, QStringLiteral("the folder cannot be made"));
            return Children(src, dest);
        }
        return PlaceFile(src, dest, replace);
    }

private:
    bool Fail(const QString &what, const QString &path, const QString &reason)
    {
        Result.Failures << QStringLiteral("%1 %2: %3").arg(what, path, reason);
        return false;
    }

    // The contents of the folder src into the existing folder dest; a moved folder goes once
    // it is empty.
    bool Children(const QString &src, const QString &dest)
    {
        bool all = true;
        const QStringList names =
            QDir(src).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        // Every child is tried even after one fails, so all becomes false while the rest still
        // transfer; only a cancel stops the loop.
        for (const QString &name : names) {
            if (!Entry(Join(src, name), Join(dest, name)))
                all = false;
            if (Result.Cancelled)
                return false;
        }
        // The moved source folder is removed only when every child arrived; after a partial move
        // it keeps whatever failed.
        if (move_ && all && !QDir().rmdir(src))
            return Fail(QStringLiteral("Could not remove"), src, QStringLiteral("the folder cannot be removed"));
        return all;
    }

    bool PlaceFile(const QString &src, const QString &dest, bool replace)
    {
        // The copy is made under a temporary name first, so a failed or cut-short copy never
        // leaves a half-written file under dest, and the old file survives until the copy is
        // complete.
        const QString part = PartName(dest);
        QFile in(src);
        if (!in.copy(part)) {
            const QString reason = in.errorString();
            QFile::remove(part);
            return Fail(move_ ? QStringLiteral("Could not move") : QStringLiteral("Could not copy"), src, reason);
        }
        // The old file is removed only after the new copy exists in full. If the removal fails,
        // the temporary copy is discarded and the old file stays.
        if (replace) {
            QFile old(dest);
            if (!old.remove()) {
                QFile::remove(part);
                return Fail(QStringLiteral("Could not replace"), dest, old.errorString());
            }
        }
        QFile placed(part);
        if (!placed.rename(dest)) {
            const QString reason = placed.errorString();
            QFile::remove(part);
            return Fail(QStringLiteral("Could not write"), dest, reason);
        }
        // For a move, the source is deleted last, once dest is in place. If that deletion fails,
        // the entry exists in both places and a failure line is recorded.
        if (move_) {
            QFile gone(src);
            if (!gone.remove())
                return Fail(QStringLiteral("Could not remove"), src, gone.errorString());
        }
        return true;
    }

    bool move_;
};

// ---- the trash ------------------------------------------------------------------------------------

bool PlainRename(const QString &from, const QString &to)
{
    // std::rename does not cross file systems, which is why TrashFor only picks a trash on the
    // entry's own device.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Swapped by SetTrashRename; MoveToTrash calls through it for its final rename.
TTrashRename trashRename = PlainRename;

bool Stat(const QString &path, struct stat *st)
{
    // lstat, so a symbolic link is described by itself rather than by its target.
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// The device of the path, or of the nearest folder above it that exists.
bool DeviceOf(QString path, dev_t *device)
{
    // Walks upward until a stat succeeds. A home trash not yet made reports the device of its
    // nearest existing parent. The result is false only when even the topmost path cannot be read.
    for (;;) {
        struct stat st;
        if (Stat(path, &st)) {
            *device = st.st_dev;
            return true;
        }
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            return false;
        path = up;
    }
}

bool Writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A trash folder that may be used: it exists as a folder we can write into, or it can be made
// (the nearest folder above it that exists is one we can write into).
bool Usable(const QString &trash)
{
    QString path = trash;
    for (;;) {
        struct stat st;
        // The first path that exists decides: a folder we can write into is usable, while a file
        // or a read-only folder is not.
        if (Stat(path, &st))
            return S_ISDIR(st.st_mode) && Writable(path);
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            return false;
        path = up;
    }
}

struct TTrashPlace
{
    QString Folder;    // the trash folder (holding "files" and "info")
    QString InfoPath;  // the entry's path as its information file records it
};

// The trash for an entry whose folder lies on device: the home trash on the same device, else
// the trash at the top of that device ($top/.Trash/$uid in an administrator's sticky .Trash,
// else $top/.Trash-$uid). Empty when the entry cannot go to a trash without a copy.
TTrashPlace TrashFor(const QString &path, dev_t device)
{
    TTrashPlace place;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    dev_t homeDevice;
    if (!data.isEmpty()) {
        const QString home = Join(Clean(data), QStringLiteral("Trash"));
        // The home trash lies under the generic data location and is chosen only when it sits on
        // the same device as the entry's folder.
        if (DeviceOf(home, &homeDevice) && homeDevice == device && Usable(home))
            return {home, path};
    }
    const QString top = Clean(QStorageInfo(QFileInfo(path).absolutePath()).rootPath());
    dev_t topDevice;
    // The mount root must itself be on the entry's device; otherwise there is no trash to rename
    // into.
    if (top.isEmpty() || !DeviceOf(top, &topDevice) || topDevice != device)
        return place;
    const QString uid = QString::number(::getuid());
    const QString shared = Join(top, QStringLiteral(".Trash"));
    struct stat st;
    QString trash;
    // The shared .Trash counts only when lstat shows a real folder, not a link, with the sticky
    // bit set. Otherwise the per-user .Trash-uid at the top is tried.
    if (Stat(shared, &st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && Usable(Join(shared, uid)))
        trash = Join(shared, uid);
    else if (Usable(Join(top, QStringLiteral(".Trash-") + uid)))
        trash = Join(top, QStringLiteral(".Trash-") + uid);
    if (trash.isEmpty())
        return place;
    // Entries in a trash at the top of a device are recorded relative to that top.
    QString relative = path.mid(top.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // Example: top /media/usb and path /media/usb/pics/a.png record pics/a.png. A trash on the
    // root device keeps the full path.
    return {trash, top == QLatin1String("/") ? path : relative};
}

// Makes the folder and those above it that are missing; the ones made are added to made, the
// deepest last.
bool MakeFolders(const QString &folder, QStringList &made)
{
    struct stat st;
    if (Stat(folder, &st))
        return S_ISDIR(st.st_mode);
    const QString up = QFileInfo(folder).absolutePath();
    if (up != folder && !MakeFolders(up, made))
        return false;
    // Mode 0700 makes the trash folders the user's own.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return false;
    made << folder;
    return true;
}

} // namespace

TTrashRename SetTrashRename(TTrashRename rename)
{
    const TTrashRename before = trashRename;
    trashRename = rename ? rename : PlainRename;
    return before;
}

bool MoveToTrash(const QString &entry)
{
    const QString path = Clean(QFileInfo(entry).absoluteFilePath());
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st, folderSt;
    // path == folder catches the file-system root, whose parent is itself.
    if (!Stat(path, &st) || !Stat(folder, &folderSt) || path == folder)
        return false;
    // The move is a rename: the entry's folder must take it, and a folder must be able to
    // change its own "..". A device mounted on the entry cannot be moved at all.
    if (!Writable(folder) || (S_ISDIR(st.st_mode) && !Writable(path)) ||
        (!S_ISLNK(st.st_mode) && st.st_dev != folderSt.st_dev))
        return false;
    const TTrashPlace place = TrashFor(path, folderSt.st_dev);
    if (place.Folder.isEmpty())
        return false;

    QStringList made;
    QString infoFile;
    bool moved = false;
    const QString files = Join(place.Folder, QStringLiteral("files"));
    const QString info = Join(place.Folder, QStringLiteral("info"));
    if (MakeFolders(files, made) && MakeFolders(info, made)) {
        // The information file comes first, made exclusively, so that two entries of one name
        // never take the same place.
        const QString name = QFileInfo(path).fileName();
        // Names are tried in the order name, name.2, name.3 and so on up to name.9999. A name is
        // skipped when files/ already holds it.
        for (int i = 1; i < 10000 && infoFile.isEmpty(); ++i) {
            const QString trashed = i == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(i);
            if (Exists(Join(files, trashed)))
                continue;
            QFile f(Join(info, trashed + QStringLiteral(".trashinfo")));
            // NewOnly fails when the info file exists, which reserves the name against another
            // entry of the same name. Any other open failure ends the attempt.
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (Exists(f.fileName()))
                    continue;
                break;
            }
            const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(place.InfoPath, "/") +
                                    "\nDeletionDate=" +
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUtf8() +
                                    "\n";
            // Recorded before the write, so that a failed write also removes the half-written info
            // file.
            infoFile = f.fileName();
            if (f.write(text) != text.size() || !f.flush())
                break;
            f.close();
            // The loop ends after this attempt whatever its outcome, since infoFile is no longer
            // empty.
            moved = trashRename(path, Join(files, trashed));
        }
    }
    if (!moved) {
        if (!infoFile.isEmpty())
            QFile::remove(infoFile);
        // Walks made deepest first; rmdir removes only empty folders, so a folder that gained
        // entries in the meantime stays.
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            QDir().rmdir(*it);
    }
    return moved;
}

void ReportFailures(const TFileOpResult &result)
{
    if (result.Failures.isEmpty())
        return;
    // At most 20 lines are shown: 25 failures give 20 lines plus "... and 5 more".
    QStringList lines = result.Failures.mid(0, 20);
    if (result.Failures.size() > 20)
        lines << QStringLiteral("... and %1 more").arg(result.Failures.size() - 20);
    ShowError(lines.join(QStringLiteral("\r\n")));
}

TFileOpResult BrowserFileOperation(Qt::DropActions effect, const QStringList &sources, const QString &targetFolder)
{
    TFileOpResult none;
    bool move;
    // Move wins when several actions are offered; a link is carried out as a copy.
    if (effect & Qt::MoveAction)
        move = true;
    else if (effect & (Qt::CopyAction | Qt::LinkAction))
        move = false;
    else
        return none;
    if (sources.isEmpty() || targetFolder.trimmed().isEmpty())
        return none;
    const QString target = Clean(targetFolder);
    // Only the first source's folder is compared: pasting or dropping files into their own folder
    // does nothing.
    if (Clean(QFileInfo(Clean(sources.first())).absolutePath()) == target)
        return none;
    TTransfer t(move);
    if (!QFileInfo(target).isDir()) {
        t.Result.Failures << QStringLiteral("Could not find the folder %1").arg(target);
    } else {
        HourglassGuard wait;
        for (const QString &source : sources) {
            const QString src = Clean(source);
            if (src.isEmpty())
                break; // an empty name ends the list
            // Done counts top-level sources, not the entries inside a folder.
            if (t.Entry(src, Join(target, QFileInfo(src).fileName())))
                ++t.Result.Done;
            if (t.Result.Cancelled)
                break;
        }
    }
    ReportFailures(t.Result);
    return t.Result;
}

QString RenameEntry(const QString &path, const QString &newName)
{
    const QFileInfo fi(path);
    const QString name = newName.trimmed();
    if (name == fi.fileName())
        return path;
    // A "/" would move the entry elsewhere, and "." or ".." name existing folders, so these names
    // are refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QChar(0))) {
        ShowError(QStringLiteral("\"%1\" is not a valid file name.").arg(newName));
        return QString();
    }
    const QString dest = Join(fi.absolutePath(), name);
    if (Exists(dest)) {
        ShowError(QStringLiteral("Could not rename %1: \"%2\" exists already.").arg(path, name));
        return QString();
    }
    if (!QDir().rename(path, dest)) {
        ShowError(QStringLiteral("Could not rename %1 to \"%2\".").arg(path, name));
        return QString();
    }
    return dest;
}

QString CreateNewFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        ShowError(QStringLiteral("Could not create a folder in %1: the folder does not exist.").arg(folder));
        return QString();
    }
    // The first free name is tried once: if mkdir fails there, the search ends with the error
    // rather than trying the next number.
    for (int i = 1; i < 10000; ++i) {
        const QString name = i == 1 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(i);
        const QString path = Join(folder, name);
        if (Exists(path))
            continue;
        if (QDir().mkdir(path))
            return path;
        break;
    }
    ShowError(QStringLiteral("Could not create a new folder in %1.").arg(folder));
    return QString();
}

TFileOpResult DeleteEntries(const QStringList &paths, bool silent)
{
    TFileOpResult r;
    if (paths.isEmpty())
        return r;
    if (!silent) {
        const QString question = paths.size() == 1
                                     ? QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(paths.first()).fileName())
                                     : QStringLiteral("Move these %1 items to the trash?").arg(paths.size());
        if (!AskYesNo(question)) {
            r.Cancelled = true;
            return r;
        }
    }
    HourglassGuard wait;
    for (const QString &path : paths) {
        // A vanished entry adds a failure line but does not stop the others.
        if (!Exists(path)) {
            r.Failures << QStringLiteral("Could not delete %1: the file is gone").arg(path);
            continue;
        }
        if (MoveToTrash(path)) {
            ++r.Done;
            continue;
        }
        // Answering No skips the entry without counting it as done or failed.
        if (!AskYesNo(QStringLiteral("%1 cannot be moved to the trash.\r\nDelete it for good?").arg(path)))
            continue;
        const QFileInfo fi(path);
        // A real folder is removed with its contents; a link to a folder is removed as the link
        // only.
        const bool gone = IsRealDir(fi) ? QDir(path).removeRecursively() : QFile::remove(path);
        if (gone)
            ++r.Done;
        else
            r.Failures << QStringLiteral("Could not delete %1").arg(path);
    }
    ReportFailures(r);
    return r;
}
