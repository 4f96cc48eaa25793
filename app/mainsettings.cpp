/*
 * Keeps the program-wide settings and moves them between fractal.ini and memory. A table of plain
 * keys ties each section and key to a live variable, a type, a default text and flags.
 * LoadMainSettings and SaveMainSettings walk that table, then handle the keys with rules of their
 * own: the temporary folder, filter visibility, tree state, two options forced on, the fractal
 * settings and the recent-files list. The table holds raw pointers into MainSettings(),
 * FractalFormOptions(), DefaultSignOptions and engine globals. Those objects must therefore keep
 * their addresses and are only ever assigned in place.
 */
#include "app/mainsettings.h"

#include "app/fractalformhost.h"
#include "engine/fractalsettings.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/startup.h"
#include "platform/inifile.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

// Every colouring filter entry starts out shown; the lambda is needed because std::array has no
// filling constructor.
std::array<bool, kFilterTableSize> FilterVisible = [] {
    std::array<bool, kFilterTableSize> a{};
    a.fill(true);
    return a;
}();
// The same text UpdateFloatFormat builds for DecimalDigits 4 (width 4 + 6 = 10, four decimals).
QString FloatFormat = QStringLiteral("%10.4f");

TMainSettings &MainSettings()
{
    // A function-local static, made on first call. The key table points into this object, so it
    // may be assigned but never replaced by another object.
    static TMainSettings settings;
    return settings;
}

void UpdateFloatFormat()
{
    // A stored count beyond what a number text can show (or negative) is damage.
    DecimalDigits = std::clamp(DecimalDigits, 0, 18);
    // QString::arg fills the lowest placeholder first. For DecimalDigits 4, "%%1.%2f" becomes
    // "%10.%2f" and then "%10.4f". The clamp keeps the result between "%6.0f" and "%24.18f".
    FloatFormat = QStringLiteral("%%1.%2f").arg(DecimalDigits + 6).arg(DecimalDigits);
}

void ResetMainSettings()
{
    // Each store gets a fresh default object by assignment, so the addresses in MainSettingKeys
    // stay valid. UpdateFloatFormat comes last so FloatFormat follows whatever DecimalDigits now
    // holds.
    MainSettings() = TMainSettings();
    FractalFormOptions() = TFractalFormOptions();
    FilterVisible.fill(true);
    InitProgramGlobals();
    FractalSettings() = TFractalSettings();
    FPUMask = false;
    UpdateFloatFormat();
}

const std::vector<TSettingKey> &MainSettingKeys()
{
    using K = TSettingKey;
    // Built once, on first call. The Default texts, including ProgramFolder() for ExportPath, are
    // fixed at that moment. The vector order is also the order in which SaveMainSettings writes
    // the keys.
    static const std::vector<TSettingKey> keys = [] {
        TMainSettings &s = MainSettings();
        TFractalFormOptions &f = FractalFormOptions();
        TSignOptions &g = DefaultSignOptions;
        // P keys are saved only with SaveLastPos on, R keys are read but never written, and W keys
        // also need the main window in its normal state.
        const unsigned P = K::Position, R = K::ReadOnly, W = K::Position | K::WindowBounds;
        return std::vector<TSettingKey>{
            {"Application", "Autosave", K::Bool, &s.Autosave, "1", 0},
            {"Application", "SaveToolbars", K::Bool, &s.SaveToolbars, "0", 0},
            {"Application", "AutoRecovery", K::Bool, &f.AutoRecovery, "1", 0},
            {"Application", "FastSaving", K::Bool, &f.FastSaving, "1", 0},
            {"Application", "Wallpapers", K::String, &s.Wallpapers, "", 0},
            {"Application", "Wallpapers2", K::String, &f.Wallpapers2, "", 0},
            {"Application", "DefImageType", K::Int, &s.DefImageType, "0", 0},
            {"Application", "ConfirmProj", K::Bool, &f.ConfirmProj, "1", 0},
            {"Application", "ConfirmExit", K::Bool, &s.ConfirmExit, "1", 0},
            {"Application", "HelpFile", K::String, &s.HelpFile, "Mv.hlp", R},
            {"SystemForm", "SaveLastPos", K::Bool, &s.SaveLastPos, "1", 0},
            {"SystemForm", "Left", K::Int, &s.SystemFormLeft, "0", P},
            {"SystemForm", "Top", K::Int, &s.SystemFormTop, "0", P},
            {"SystemForm", "FRSSize", K::Bool, &s.FRSSize, "1", 0},
            {"SystemForm", "AskSpotSave", K::Bool, &s.AskSpotSave, "0", 0},
            {"SystemForm", "AntiAliasing", K::Bool, &s.AntiAliasing, "0", 0},
            {"SystemForm", "BitmapBkgr", K::Bool, &f.BitmapBkgr, "1", 0},
            {"SystemForm", "StartSpot", K::String, &s.StartSpot, "", 0},
            {"System", "ShowHints", K::Bool, &s.ShowHints, "1", 0},
            {"System", "DecimalDigits", K::Int, &DecimalDigits, "4", 0},
            {"PaintBox", "Width", K::Int, &DefaultImageWidth, "300", P},
            {"PaintBox", "Height", K::Int, &DefaultImageHeight, "300", P},
            {"PaintBox", "WinWidth", K::Int, &f.WinWidth, "320", P},
            {"PaintBox", "WinHeight", K::Int, &f.WinHeight, "360", P},
            {"Window", "Top", K::Int, &s.WindowTop, "32", W},
            {"Window", "Left", K::Int, &s.WindowLeft, "32", W},
            {"Window", "Width", K::Int, &s.WindowWidth, "320", W},
            {"Window", "Height", K::Int, &s.WindowHeight, "360", W},
            {"Window", "Maximized", K::Bool, &s.WindowMaximized, "0", P},
            {"Window", "WndListHeight", K::Int, &s.WndListHeight, "4", 0},
            {"Window", "WndListColor", K::Int, &s.WndListColor, "15792895", 0},
            {"Select", "Left", K::Int, &s.SelectLeft, "0", P},
            {"Select", "Top", K::Int, &s.SelectTop, "0", P},
            {"Select", "Scrollable", K::Bool, &s.Scrollable, "0", P},
            {"Select", "HScroll", K::Bool, &HScroll, "0", P},
            {"Select", "SaveTreeState", K::Bool, &s.SaveTreeState, "0", 0},
            {"IFSForm", "Left", K::Int, &s.IFSFormLeft, "0", P},
            {"IFSForm", "Top", K::Int, &s.IFSFormTop, "0", P},
            {"AVI3Dattr", "Left", K::Int, &s.AVI3DattrLeft, "0", P},
            {"AVI3Dattr", "Top", K::Int, &s.AVI3DattrTop, "0", P},
            {"AVI3Dattr2", "Left", K::Int, &s.AVI3Dattr2Left, "0", P},
            {"AVI3Dattr2", "Top", K::Int, &s.AVI3Dattr2Top, "0", P},
            {"LSDragForm", "Left", K::Int, &s.LSDragFormLeft, "0", P},
            {"LSDragForm", "Top", K::Int, &s.LSDragFormTop, "0", P},
            {"DragForm", "Left", K::Int, &s.DragFormLeft, "0", P},
            {"DragForm", "Top", K::Int, &s.DragFormTop, "0", P},
            {"ImagePPForm", "Left", K::Int, &s.ImagePPFormLeft, "0", P},
            {"ImagePPForm", "Top", K::Int, &s.ImagePPFormTop, "0", P},
            {"ImagePPForm", "LastClouds", K::Int, &s.LastClouds, "3", 0},
            {"JulieForm", "JMaxIter", K::Int, &s.JMaxIter, "50", 0},
            {"JulieForm", "JSoften", K::Int, &s.JSoften, "1", 0},
            {"Options", "QuickFR3", K::Bool, &s.QuickFR3, "1", 0},
            {"Options", "QuickFR3iter", K::Int, &s.QuickFR3iter, "200000", 0},
            {"Options", "Shift", K::Int, &s.Shift, "10", 0},
            {"Options", "CtrlShift", K::Int, &s.CtrlShift, "50", 0},
            {"Options", "ShiftShift", K::Int, &s.ShiftShift, "1", 0},
            {"Options", "AltShift", K::Int, &s.AltShift, "100", 0},
            {"Options", "dblClick", K::Int, &s.dblClick, "1", 0},
            {"Options", "dblCtrl", K::Int, &s.dblCtrl, "2", 0},
            {"Options", "dblShift", K::Int, &s.dblShift, "0", 0},
            {"Options", "SpotNameFormat", K::Int, &SpotNameFormat, "7", 0},
            {"Options", "WheelForZoom", K::Bool, &s.WheelForZoom, "1", 0},
            {"Options", "WheelForNumbers", K::Bool, &s.WheelForNumbers, "1", 0},
            {"Options", "UNDOenabled", K::Bool, &f.UNDOenabled, "1", 0},
            {"Options", "MaxUNDOlevels", K::Int, &f.MaxUNDOlevels, "128", 0},
            {"Options", "PersistentBlock", K::Bool, &s.PersistentBlock, "1", 0},
            {"Options", "OutgoingBlock", K::Bool, &s.OutgoingBlock, "0", 0},
            {"Options", "CrossedBlock", K::Bool, &s.CrossedBlock, "0", 0},
            {"Options", "BlockDrawMode", K::Int, &s.BlockDrawMode, "2", 0},
            {"View", "StatusBar", K::Bool, &s.StatusBar, "1", 0},
            {"View", "FileNavigator", K::Bool, &s.FileNavigator, "0", 0},
            {"View", "WindowList", K::Bool, &s.WindowList, "1", 0},
            {"ToolsWindow", "Visible", K::Bool, &s.ToolsWindowVisible, "0", P},
            {"ToolsWindow", "Left", K::Int, &s.ToolsWindowLeft, "512", P},
            {"ToolsWindow", "Top", K::Int, &s.ToolsWindowTop, "256", P},
            {"Explorer", "BMPSavePath", K::String, &s.BMPSavePath, "", 0},
            {"Explorer", "SpotOpenPath", K::String, &s.SpotOpenPath, "", 0},
            {"Explorer", "SpotSavePath", K::String, &s.SpotSavePath, "", 0},
            {"Explorer", "AVIOpenPath", K::String, &s.AVIOpenPath, "", 0},
            {"Explorer", "PalOpenPath", K::String, &s.PalOpenPath, "", 0},
            {"Explorer", "PalSavePath", K::String, &s.PalSavePath, "", 0},
            {"Explorer", "ExportFileName", K::String, &s.ExportFileName, "untitled", 0},
            {"Explorer", "ExportPath", K::String, &s.ExportPath, ProgramFolder(), 0},
            {"SignOptions", "String", K::String, &g.Text, "", 0},
            {"SignOptions", "FontName", K::String, &g.FontName, "Comic Sans MS", 0},
            {"SignOptions", "FontSize", K::Int, &g.FontSize, "8", 0},
            {"SignOptions", "FontBold", K::Bool, &g.Bold, "0", 0},
            {"SignOptions", "FontUnderl", K::Bool, &g.Underline, "0", 0},
            {"SignOptions", "FontItalic", K::Bool, &g.Italic, "1", 0},
            {"SignOptions", "FontColor", K::Int, &g.FontColor, "16777215", 0},
            {"SignOptions", "BrushStyle", K::Int, &g.BrushStyle, "0", 0},
            {"SignOptions", "Position", K::Int, &g.Position, "5", 0},
            {"SignOptions", "ImageWidth", K::Int, &g.ImageWidth, "600", 0},
            {"SignOptions", "Enabled", K::Bool, &g.Enabled, "0", 0},
            {"SignOptions", "DefaultVal", K::Bool, &s.SignDefaultVal, "0", 0},
            {"Thumbnails", "TextPrefix", K::Bool, &s.TextPrefix, "0", 0},
            {"Thumbnails", "ThumbFile", K::String, &s.ThumbFile, "_tb", 0},
            {"Thumbnails", "ThumbSize", K::Int, &s.ThumbSize, "0", 0},
        };
    }();
    return keys;
}

// Only the first match, compared without regard to case, is removed before the new path goes on
// top. For example, [a, B, c] with "b" gives [b, a, c]. A sixth entry pushes the oldest off the
// end.
void MRUAdd(QStringList &list, const QString &path)
{
    if (path.isEmpty())
        return;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(path, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            break;
        }
    list.prepend(path);
    while (list.size() > kMRUMax)
        list.removeLast();
}

QString FilterVisibilityText()
{
    QString text;
    // One character per table entry, in table order, so the text is always kFilterTableSize long.
    text.reserve(kFilterTableSize);
    for (bool shown : FilterVisible)
        text += shown ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void ApplyFilterVisibilityText(const QString &text)
{
    // Starting from all shown means a short, empty or missing text hides nothing beyond its end.
    // Only '0' hides an entry, any other character shows it, and characters past the table are
    // ignored.
    FilterVisible.fill(true);
    for (int i = 0; i < kFilterTableSize && i < text.size(); ++i)
        if (text[i] == QLatin1Char('0'))
            FilterVisible[i] = false;
    // Entry 0 is always shown whatever the text says. For example, "010" shows entries 0 and 1,
    // hides 2 and shows the rest.
    FilterVisible[0] = true;
}

QString EffectiveTempFolder(const QString &setting)
{
    // Both sides are cleaned so that "/tmp/" and "/tmp" compare equal.
    const QString system = QDir::cleanPath(QDir::tempPath());
    const QString value = setting.trimmed();
    // Three cases fall back to the private per-user folder: an empty value, a value that is not an
    // existing folder, or a value that is the system temporary folder itself.
    if (value.isEmpty() || !QFileInfo(value).isDir() || QDir::cleanPath(value) == system)
        return PrivateTempFolder();
    // The per-user folder name carries the numeric user id, so users sharing the named folder get
    // separate folders below it. An empty result falls back as well.
    const QString own = PrivateTempFolderIn(value, QStringLiteral("morvelle-%1").arg(::getuid()));
    return own.isEmpty() ? PrivateTempFolder() : own;
}

namespace {

// Section and key are stored as Latin-1 C strings in the table.
QString Sec(const TSettingKey &k) { return QString::fromLatin1(k.Section); }
QString Key(const TSettingKey &k) { return QString::fromLatin1(k.Key); }

void ApplyTempFolder()
{
    QString folder = EffectiveTempFolder(MainSettings().TempFolderSetting);
    // The trailing slash lets callers append a file name directly. An empty folder stays empty
    // rather than becoming "/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The engine and the fractal windows' recovery both get the same folder.
    TempFolder = folder;
    FractalFormOptions().TempFolder = folder;
}

} // namespace

void LoadMainSettings(const IniFile &ini)
{
    TMainSettings &s = MainSettings();
    for (const TSettingKey &k : MainSettingKeys()) {
        // The Default text is converted by kind: Bool is true only for "1", Int goes through toInt
        // (a non-number gives 0), and String is used as is.
        switch (k.Kind) {
        case TSettingKey::Bool:
            *static_cast<bool *>(k.Var) = ini.readBool(Sec(k), Key(k), k.Default == QLatin1String("1"));
            break;
        case TSettingKey::Int:
            *static_cast<int *>(k.Var) = ini.readInteger(Sec(k), Key(k), k.Default.toInt());
            break;
        case TSettingKey::String:
            *static_cast<QString *>(k.Var) = ini.readString(Sec(k), Key(k), k.Default);
            break;
        }
    }
    // Keys with rules of their own.
    FPUMask = ini.readBool(QStringLiteral("System"), QStringLiteral("FPUMask"), false);
    s.TempFolderSetting = ini.readString(QStringLiteral("System"), QStringLiteral("TempFolder"),
                                         QDir::tempPath());
    // A stored folder that no longer exists is replaced by the system temporary folder. That
    // replacement is what SaveMainSettings writes back.
    if (!QFileInfo(s.TempFolderSetting).isDir())
        s.TempFolderSetting = QDir::tempPath();
    ApplyTempFolder();
    // A missing key gives an empty text, so every entry is shown.
    ApplyFilterVisibilityText(ini.readString(QStringLiteral("Select"), QStringLiteral("FilterVisibility"), QString()));
    s.HeaderNodesState = ini.readString(QStringLiteral("Select"), QStringLiteral("HeaderNodesState"), QString());
    // Read, then switched on whatever was stored (the preferences may switch them off later).
    ini.readBool(QStringLiteral("Options"), QStringLiteral("AssignImgNameToSpot"), true);
    AssignImgNameToSpot = true;
    ini.readBool(QStringLiteral("Options"), QStringLiteral("ProportionalBlock"), true);
    s.ProportionalBlock = true;
    FractalSettings().LoadFromIni(ini);
    s.MRUFiles.clear();
    // Items are read from Item_4 down to Item_0, each prepended, so Item_0 ends on top. Empty
    // items add nothing, and a repeated path keeps its lowest index. For example, Item_0 "a",
    // Item_1 "b" and Item_2 "A" give [a, b].
    for (int i = kMRUMax - 1; i >= 0; --i)
        MRUAdd(s.MRUFiles, ini.readString(QStringLiteral("MRUList"), QStringLiteral("Item_%1").arg(i), QString()));
    // DecimalDigits has just been read, so it is clamped here and FloatFormat is rebuilt from it.
    UpdateFloatFormat();
}

void SaveMainSettings(IniFile &ini, bool windowNormal)
{
    const TMainSettings &s = MainSettings();
    // With Autosave off, only these three keys change; everything else already in the ini stays as
    // it was.
    if (!s.Autosave) {
        ini.writeBool(QStringLiteral("Application"), QStringLiteral("Autosave"), s.Autosave);
        ini.writeBool(QStringLiteral("Application"), QStringLiteral("SaveToolbars"), s.SaveToolbars);
        ini.writeBool(QStringLiteral("SystemForm"), QStringLiteral("SaveLastPos"), s.SaveLastPos);
        return;
    }
    for (const TSettingKey &k : MainSettingKeys()) {
        // Read-only keys such as HelpFile are never written.
        if (k.Flags & TSettingKey::ReadOnly)
            continue;
        if ((k.Flags & TSettingKey::Position) && !s.SaveLastPos)
            continue;
        // Only the four [Window] bounds carry WindowBounds. [Window] Maximized is a plain position
        // key, so it is still written while maximized.
        if ((k.Flags & TSettingKey::WindowBounds) && !windowNormal)
            continue;
        switch (k.Kind) {
        case TSettingKey::Bool:
            ini.writeBool(Sec(k), Key(k), *static_cast<const bool *>(k.Var));
            break;
        case TSettingKey::Int:
            ini.writeInteger(Sec(k), Key(k), *static_cast<const int *>(k.Var));
            break;
        case TSettingKey::String:
            ini.writeString(Sec(k), Key(k), *static_cast<const QString *>(k.Var));
            break;
        }
        // The fractal settings are written once, in the middle of the walk, right after this key.
        // Because the key has no flags, they are written whenever Autosave is on.
        if (qstrcmp(k.Section, "Window") == 0 && qstrcmp(k.Key, "WndListColor") == 0)
            FractalSettings().SaveToIni(ini);
    }
    // The setting is written as stored (or as replaced at load), never the private folder actually
    // in use.
    ini.writeString(QStringLiteral("System"), QStringLiteral("TempFolder"), s.TempFolderSetting);
    ini.writeString(QStringLiteral("Select"), QStringLiteral("FilterVisibility"), FilterVisibilityText());
    // With SaveTreeState off, any HeaderNodesState already in the ini is left untouched.
    if (s.SaveTreeState)
        ini.writeString(QStringLiteral("Select"), QStringLiteral("HeaderNodesState"), s.HeaderNodesState);
    ini.writeBool(QStringLiteral("Options"), QStringLiteral("AssignImgNameToSpot"), AssignImgNameToSpot);
    ini.writeBool(QStringLiteral("Options"), QStringLiteral("ProportionalBlock"), s.ProportionalBlock);
    ini.writeInteger(QStringLiteral("CoordForm"), QStringLiteral("DefBailOut"), 100);
    // Writes Item_0 through Item_(n-1) so that the next load rebuilds the same order.
    for (int i = s.MRUFiles.size() - 1; i >= 0; --i)
        ini.writeString(QStringLiteral("MRUList"), QStringLiteral("Item_%1").arg(i), s.MRUFiles[i]);
    // An entry removed from the list during the run must not come back at the next start.
    for (int i = s.MRUFiles.size(); i < kMRUMax; ++i)
        if (ini.valueExists(QStringLiteral("MRUList"), QStringLiteral("Item_%1").arg(i)))
            ini.deleteKey(QStringLiteral("MRUList"), QStringLiteral("Item_%1").arg(i));
}
