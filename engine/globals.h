#pragma once
// Program-wide variables and small helpers shared by documents, windows and dialogs.
// The variables belong to the GUI thread; render threads read RenderAffinityMask when they
// are created (on the GUI thread).
#include "engine/signoptions.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

// --- program-wide variables (start values set by InitProgramGlobals) ---
extern int DecimalDigits;          // digits after the point in the parameter edits (4)
extern int DefaultImageWidth;      // image size of a new fractal window ([PaintBox] Width, 300)
extern int DefaultImageHeight;     // ([PaintBox] Height, 300)
extern bool HScroll;               // horizontal scroll bar in the formula editors (false)
extern uint64_t RenderAffinityMask; // processor affinity of every render thread
extern int SpotNameFormat;         // pattern of automatic document names (7)
extern bool AssignImgNameToSpot;   // automatic spot saving takes the image's name (false)
extern TSignOptions DefaultSignOptions; // program-wide signature settings

// Sets every variable above to its start value; RenderAffinityMask becomes 1 and then the
// set of processors this process may run on (when that can be queried).
void InitProgramGlobals();

// --- text helpers ---

// Replaces every occurrence of word (found without regard to case); the search continues
// after each inserted replacement, so a replacement containing the word is not replaced again.
QString ReplaceTextNoCase(const QString &text, const QString &word, const QString &replacement);

// Expands the sign templates, in this order and without regard to case: "%copy%" (the
// copyright sign), "%name%" (file name without folder, and without its extension when that is
// a point and three characters), "%year%", "%year2%", "%time%", "%datedmy%", "%dateymd%".
// Unknown templates are left as they are.
QString ExpandSignTemplate(const QString &templ, const QString &fileName);
// The date separator of "%datedmy%" and "%dateymd%": the locale's ("/", "." or "-"), else "/".
QString DateSeparator();
QString ExpandSignTemplate(const QString &templ, const QString &fileName, const QDateTime &now);

// "Untitled" when SpotNameFormat is 0 (or not a known pattern), else the date and time in
// pattern 1..10 ("dd-mm-yy" ... "yyyymmdd_hh-nn-ss").
QString DefaultDocumentName();
QString DefaultDocumentName(int format, const QDateTime &now);

// "hh:mm:ss.zzz" of a duration in milliseconds (hours grow past two digits when needed).
QString ElapsedTimeText(int64_t milliseconds);

// Replaces the extension of the file-name part (from its last ".") by ext, which carries its
// own point; a name without extension gets ext appended.
QString ChangeFileExtension(const QString &name, const QString &ext);

// True when folder names an existing folder.
bool PathExists(const QString &folder);

// left <= x <= right and top <= y <= bottom, with QRect's inclusive right() and bottom().
bool PointInRect(const QPoint &p, const QRect &r);

// --- folders ---

// The program folder (read-only data beside the program), ending in "/".
QString ProgramFolder();

// The default profile folder: the program folder when it is writable, else
// ~/.config/Morvelle/ (created when missing). Ends in "/".
QString DefaultProfileFolder();

// The program's folder in the user's configuration folder: ~/.config/Morvelle/ (or below
// $XDG_CONFIG_HOME), created when missing. Ends in "/".
QString UserConfigFolder();
// A private (mode 0700) folder of that name inside UserConfigFolder() for files that must
// outlive a logout; the checks of PrivateTempFolderIn apply. Empty when it cannot be had.
QString PrivateUserFolder(const QString &name);

// The private per-user temporary folder, ending in "/": a folder "morvelle" in
// $XDG_RUNTIME_DIR when that is a private folder of this user, else "morvelle-<uid>" in the
// system's temporary folder. It is created with mode 0700; an existing one must be a real
// folder (not a link) owned by this user, and is set back to mode 0700. Returns an empty
// string when no such folder can be had (another user owns the name, or creation failed).
QString PrivateTempFolder();
// The same check and creation below a given parent folder (for tests and relocation).
QString PrivateTempFolderIn(const QString &parent, const QString &name);
