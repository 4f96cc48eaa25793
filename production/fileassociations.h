#pragma once
// The file associations of the program's nine file kinds, kept by the freedesktop conventions
// in the user's own scope, so that a file manager opens these files in mv:
//
//   - one MIME package per kind, $XDG_DATA_HOME/mime/packages/morvelle-<ext>.xml, naming the
//     type application/x-morvelle-<ext> with its description and the glob *.<ext>;
//   - one hidden desktop entry per kind, $XDG_DATA_HOME/applications/morvelle-<ext>.desktop,
//     whose Exec line starts the program with the file; it also keeps the kind's icon location
//     ("<module>,<number>") under X-Morvelle-DefaultIcon;
//   - the default-application lines of those types in $XDG_CONFIG_HOME/mimeapps.list (only
//     these lines are edited, every other line stays as it was);
//   - the kind's icon in $XDG_DATA_HOME/icons/hicolor/48x48/mimetypes/.
//
// After a change update-mime-database (and update-desktop-database when installed) run on the
// user's folders, with an argument list and a time limit, never through a shell. Nothing of
// another program is written or removed.
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>

struct TAssociationKind
{
    const char *Caption;     // "FRS": the check box
    const char *Extension;   // "frs", without the dot
    const char *ProgId;      // "Morvelle.SPOTfile"
    const char *Description; // "Morvelle: SPOT file"
    int IconNumber;          // icon number in the icon module
    const char *Label;       // the label before the state is read
};

constexpr int kAssociationKinds = 9;
constexpr int kLandscapeKind = 6; // ".tvx", the landscape project (0-based)
extern const std::array<TAssociationKind, kAssociationKinds> AssociationKinds;

// Where things are: the user's folders and the running program.
struct TAssociationPlaces
{
    QString DataHome;      // $XDG_DATA_HOME, else ~/.local/share
    QString ConfigHome;    // $XDG_CONFIG_HOME, else ~/.config
    QStringList DataDirs;  // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
    QString ProgramPath;   // the running program file
    QString ProgramFolder; // its folder, ending in "/"

    static TAssociationPlaces FromEnvironment();
};

// What page 9 shows of one kind.
struct TAssociationState
{
    bool Registered = false; // our desktop entry starts this program
    QString Label;           // description of the type that owns the extension, or "?"
    QImage Icon;             // the icon of our entry's icon location (null when none)
    bool Read = true;        // false: the landscape kind without its library (nothing read)
};

// A failed write of an association file ("Unable to write to <path>").
class AssociationWriteError : public std::runtime_error
{
public:
    explicit AssociationWriteError(const QString &path);
};

class TFileAssociations
{
public:
    explicit TFileAssociations(TAssociationPlaces places = TAssociationPlaces::FromEnvironment());

    const TAssociationPlaces &Places() const { return places_; }

    // Runs an outside tool; the default finds it on the search path (skipped when missing),
    // starts it with the argument list and waits at most ten seconds.
    std::function<void(const QString &program, const QStringList &arguments)> RunTool;

    std::array<TAssociationState, kAssociationKinds> ReadState() const;
    // Writes the association of every checked kind, in table order, then updates the
    // databases. Throws AssociationWriteError; what was written before stays.
    void Set(const std::array<bool, kAssociationKinds> &checked);
    // Removes this program's files and lines of all nine kinds; missing ones are skipped.
    void Clear();
    // Takes module,index as the icon of kind n (0-based) and puts picture into the icon
    // theme. False (nothing written) when the kind has no entry of ours.
    bool ChooseIcon(int kind, const QString &module, int index, const QImage &picture);

    // ---- names and texts -----------------------------------------------------------------
    static QString MimeType(int kind);     // application/x-morvelle-frs
    static QString DesktopId(int kind);    // morvelle-frs.desktop
    static QString IconName(int kind);     // application-x-morvelle-frs
    QString PackageFile(int kind) const;
    QString DesktopFile(int kind) const;
    QString IconFile(int kind) const;
    QString MimeAppsFile() const;
    // The file of the program's icons (the "module" of the icon locations).
    QString IconModule() const;
    // The landscape library and viewer beside the program.
    QString LandscapeLibrary() const;
    QString LandscapeViewer() const;
    // The default icon location of a kind: module + "," + number.
    QString DefaultIconLocation(int kind) const;
    // The program the Exec line of a kind starts (the viewer for the landscape kind when it
    // is there).
    QString OpenProgram(int kind) const;
    // The Exec value of a kind, escaped for the desktop entry.
    QString ExecValue(int kind) const;
    // The text an entry must contain to count as ours: the program path; for the landscape
    // kind the viewer's path when it is there, else the program folder.
    QString RegisteredMark(int kind) const;
    // The MIME type that owns "*.<ext>" in the database (user folder first), empty when none;
    // and that type's description ("" when none is readable).
    QString ExtensionOwner(const QString &extension) const;
    QString TypeDescription(const QString &mimeType) const;

private:
    void UpdateDatabases();
    void WriteKind(int kind);
    void EditMimeApps(bool add, const std::array<bool, kAssociationKinds> &kinds);

    TAssociationPlaces places_;
};

// ---- desktop entry and XML texts ------------------------------------------------------------

// One Exec argument, quoted by the desktop-entry rules: in double quotes, with '"', '`', '$'
// and '\' escaped by a backslash and '%' doubled.
QString DesktopExecQuote(const QString &argument);
// A string value as the desktop entry stores it ('\' doubled, line breaks and tabs escaped).
QString DesktopValueEscape(const QString &value);
QString DesktopValueUnescape(const QString &value);
// The arguments of an Exec value (already unescaped as a string): quoting and escapes undone,
// "%%" back to "%"; field codes stay as they are.
QStringList DesktopExecSplit(const QString &exec);
// The keys of the [Desktop Entry] group of a desktop file (values unescaped).
QString DesktopEntryValue(const QString &file, const QString &key);

QString XmlEscape(const QString &text);

// Splits an icon location "module,number": module is the value without its trailing digits
// and commas; number the trailing run of digits (at most ten), 0 when none or too big.
void SplitIconLocation(const QString &value, QString &module, int &number);
