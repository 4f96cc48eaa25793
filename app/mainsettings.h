#pragma once
// The program-wide settings that the main window reads from fractal.ini at creation and writes
// back at exit. Each setting lives in a variable named like its key: those of the fractal
// windows in FractalFormOptions(), the engine's in engine/globals.h, TFractalSettings and
// FPUMask, and the rest here in MainSettings().
#include "kernels/filtertable.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class IniFile;

struct TMainSettings
{
    // [Application]
    bool Autosave = true;
    bool SaveToolbars = false;
    QString Wallpapers;        // bitmap of the MDI client background
    int DefImageType = 0;      // last filter index of the image save dialog
    bool ConfirmExit = true;
    QString HelpFile = QStringLiteral("Mv.hlp"); // read only
    // [SystemForm]
    bool SaveLastPos = true;
    int SystemFormLeft = 0, SystemFormTop = 0; // position
    bool FRSSize = true;
    // Start values in force when fractal.ini cannot be read are on; a missing key reads 0.
    bool AskSpotSave = true;
    bool AntiAliasing = true;
    QString StartSpot;
    // [System]
    bool ShowHints = true;
    // The [System] TempFolder value as stored (the folder used is a private folder below it,
    // see EffectiveTempFolder).
    QString TempFolderSetting;
    // [Window]
    int WindowTop = 32, WindowLeft = 32, WindowWidth = 320, WindowHeight = 360; // position
    bool WindowMaximized = false;                                              // position
    int WndListHeight = 4;
    int WndListColor = 15792895;
    // [Select]
    int SelectLeft = 0, SelectTop = 0; // position
    bool Scrollable = false;           // position
    bool SaveTreeState = false;
    QString HeaderNodesState;          // written only when SaveTreeState is on
    // Positions of tool dialogs: [IFSForm], [AVI3Dattr], [AVI3Dattr2], [LSDragForm],
    // [DragForm], [ImagePPForm] Left and Top.
    int IFSFormLeft = 0, IFSFormTop = 0;
    int AVI3DattrLeft = 0, AVI3DattrTop = 0;
    int AVI3Dattr2Left = 0, AVI3Dattr2Top = 0;
    int LSDragFormLeft = 0, LSDragFormTop = 0;
    int DragFormLeft = 0, DragFormTop = 0;
    int ImagePPFormLeft = 0, ImagePPFormTop = 0;
    int LastClouds = 3;
    // [JulieForm]
    int JMaxIter = 50;
    int JSoften = 1;
    // [Options]
    bool QuickFR3 = true;
    int QuickFR3iter = 200000;
    int Shift = 10, CtrlShift = 50, ShiftShift = 1, AltShift = 100;
    int dblClick = 1, dblCtrl = 2, dblShift = 0;
    bool WheelForZoom = true, WheelForNumbers = true;
    bool PersistentBlock = true, OutgoingBlock = false, CrossedBlock = false;
    bool ProportionalBlock = true;
    int BlockDrawMode = 2;
    // [View]
    bool StatusBar = true;
    bool FileNavigator = false;
    bool WindowList = true;
    // [ToolsWindow]
    bool ToolsWindowVisible = false;             // position
    int ToolsWindowLeft = 512, ToolsWindowTop = 256; // position
    // [Explorer]
    QString BMPSavePath, SpotOpenPath, SpotSavePath, AVIOpenPath, PalOpenPath, PalSavePath;
    QString ExportFileName = QStringLiteral("untitled");
    QString ExportPath;                          // empty: the program folder
    // [SignOptions] DefaultVal: the "Put sign" preset (the rest is DefaultSignOptions)
    bool SignDefaultVal = false;
    // [Thumbnails]
    bool TextPrefix = false;
    QString ThumbFile = QStringLiteral("_tb");
    int ThumbSize = 0;
    // [MRUList] the recent-files list, newest first, at most kMRUMax entries
    QStringList MRUFiles;
};

constexpr int kMRUMax = 5;

TMainSettings &MainSettings();

// The visibility of the colouring filter list entries ([Select] FilterVisibility).
extern std::array<bool, kFilterTableSize> FilterVisible;

// "%<DecimalDigits + 6>.<DecimalDigits>f": how the selection dialogs show parameter values.
extern QString FloatFormat;
void UpdateFloatFormat();

// Every variable to the value it has before the settings are read (tests).
void ResetMainSettings();

// Reads every key of fractal.ini into the program-wide variables; missing keys give their
// defaults. Also sets the engine's TempFolder and the fractal windows' recovery folder.
void LoadMainSettings(const IniFile &ini);
// Writes the settings by the rules: with Autosave off only [Application] Autosave,
// SaveToolbars and [SystemForm] SaveLastPos; otherwise every key but the read-only ones, the
// position keys only with SaveLastPos on, and [Window] Top, Left, Width and Height only when
// windowNormal (the main window is neither maximized nor minimized). Writes to the ini in
// memory; the caller flushes it. Throws IniWriteError when the ini writes through and fails.
void SaveMainSettings(IniFile &ini, bool windowNormal);

// The recent-files list rules: path moves to the top when present (compared without regard to
// case), else is inserted at the top; at most kMRUMax entries. Empty paths add nothing.
void MRUAdd(QStringList &list, const QString &path);

// The FilterVisibility text: "1" shown, "0" hidden, one character per entry.
QString FilterVisibilityText();
void ApplyFilterVisibilityText(const QString &text);

// The temporary folder for a [System] TempFolder value: the private per-user temporary folder
// when the value is empty, the system's temporary folder or no existing folder; otherwise a
// private folder of this user below the value (never the named folder itself, which may be
// shared). Ends in "/"; empty when no private folder can be had.
QString EffectiveTempFolder(const QString &setting);

// The plain keys of fractal.ini as a table (the keys with rules of their own, such as
// FilterVisibility, the recent-files list, TempFolder and the TFractalSettings keys, are read
// and written beside it).
struct TSettingKey
{
    enum Type { Bool, Int, String };
    enum Flag : unsigned { None = 0, Position = 1, ReadOnly = 2, WindowBounds = 4 };
    const char *Section;
    const char *Key;
    Type Kind;
    void *Var;       // bool*, int* or QString*
    QString Default; // as text: "0"/"1", a number or the string
    unsigned Flags;
};
const std::vector<TSettingKey> &MainSettingKeys();
