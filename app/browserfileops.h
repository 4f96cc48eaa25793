#pragma once
// The file operations of the file browser panel: copy and move (behind Paste and drops),
// rename, new folder and delete. Every question and error goes through the prompts
// interface (caption "Morvelle"): a name that exists in the target asks per conflict, nothing
// is overwritten silently, a copy is written under a temporary name and only then takes the
// place of the old file, and a failure names the file that failed. Folders are copied and
// moved with their contents.
#include <QString>
#include <QStringList>
#include <Qt>

struct TFileOpResult
{
    int Done = 0;          // top-level entries copied, moved, renamed or deleted
    QStringList Failures;  // one line per failed file ("<what> <path>: <reason>")
    bool Cancelled = false;
    bool Ok() const { return Failures.isEmpty() && !Cancelled; }
};

// The move or copy behind drops and Paste: a move when the effect includes MoveAction, else a
// copy when it includes CopyAction or LinkAction, else nothing. Nothing either when the first
// source lies in the target folder already. Each conflict asks "Replace?" (Yes replaces, No
// skips the file, Cancel ends the operation); the failures are shown in one error box at the
// end.
TFileOpResult BrowserFileOperation(Qt::DropActions effect, const QStringList &sources, const QString &targetFolder);

// Renames the entry within its folder. The new name must be a plain name (no "/", not "." or
// ".."), and no entry of that name may exist. Returns the new path, or empty (with a message)
// when nothing was renamed. The same name does nothing and returns the path.
QString RenameEntry(const QString &path, const QString &newName);

// Creates "New Folder" (or "New Folder (2)", ...) in the folder; returns its path, or empty with
// a message when it could not be made.
QString CreateNewFolder(const QString &folder);

// Moves the entries to the trash, after the question unless silent. An entry that cannot go to
// the trash is deleted for good only when the user says so.
TFileOpResult DeleteEntries(const QStringList &paths, bool silent);

// Moves one entry into the desktop's trash: the home trash when the entry lies on its device,
// else the trash at the top of the entry's own device; the entry is only ever renamed, never
// copied. A failed attempt leaves nothing behind: the trash folders are made only once the move
// can happen, and what this attempt made is removed again when the move fails.
bool MoveToTrash(const QString &path);

// The rename that moves an entry into the trash (tests put a failing one in); returns the one
// it replaces.
using TTrashRename = bool (*)(const QString &from, const QString &to);
TTrashRename SetTrashRename(TTrashRename rename);

// The error box of a result's failures (nothing when there are none).
void ReportFailures(const TFileOpResult &result);
