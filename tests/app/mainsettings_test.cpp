// The main window's settings: the fractal.ini key table and its rules, and the profile folder.
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates or truncates the file and writes the bytes; a failed open records a fatal failure and
// returns from this helper only, so the calling test keeps running.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives a key's current variable in the defaults table's text form: a bool as "1" or "0", an int
// in decimal, a string as it is. Var is cast by Kind, so Kind must match the variable's real type.
QString KeyValue(const TSettingKey &k)
{
    switch (k.Kind) {
    case TSettingKey::Bool: return *static_cast<bool *>(k.Var) ? "1" : "0";
    case TSettingKey::Int: return QString::number(*static_cast<int *>(k.Var));
    case TSettingKey::String: return *static_cast<QString *>(k.Var);
    }
    // Reached only for a Kind outside the three cases above.
    return {};
}

// A value of the key that differs from its default.
void SetOtherValue(const TSettingKey &k, int salt)
{
    // Bool flips the default, so a default of "1" gives false and any other default gives true.
    // Int adds 7 plus the salt, so a default of "300" with salt 2 gives 309. String gives "value
    // 2". The salt changes from key to key, so keys sharing a default still get different values.
    switch (k.Kind) {
    case TSettingKey::Bool: *static_cast<bool *>(k.Var) = k.Default != "1"; break;
    case TSettingKey::Int: *static_cast<int *>(k.Var) = k.Default.toInt() + 7 + salt; break;
    case TSettingKey::String: *static_cast<QString *>(k.Var) = QString("value %1").arg(salt); break;
    }
}

// The value of every key after reading a file without it, as written in the table's own
// layout: "[Section]" then Key=value pairs (a value with blanks in quotes). The export folder
// (the program's folder) is checked on its own.
const char *const kExpectedDefaults = R"(
[Application] Autosave=1 SaveToolbars=0 AutoRecovery=1 FastSaving=1 Wallpapers=
  Wallpapers2= DefImageType=0 ConfirmProj=1 ConfirmExit=1 HelpFile=Mv.hlp
[SystemForm] SaveLastPos=1 Left=0 Top=0 FRSSize=1 AskSpotSave=0 AntiAliasing=0
  BitmapBkgr=1 StartSpot=
[System] ShowHints=1 DecimalDigits=4
[PaintBox] Width=300 Height=300 WinWidth=320 WinHeight=360
[Window] Top=32 Left=32 Width=320 Height=360 Maximized=0 WndListHeight=4
  WndListColor=15792895
[Select] Left=0 Top=0 Scrollable=0 HScroll=0 SaveTreeState=0
[IFSForm] Left=0 Top=0
[AVI3Dattr] Left=0 Top=0
[AVI3Dattr2] Left=0 Top=0
[LSDragForm] Left=0 Top=0
[DragForm] Left=0 Top=0
[ImagePPForm] Left=0 Top=0 LastClouds=3
[JulieForm] JMaxIter=50 JSoften=1
[Options] QuickFR3=1 QuickFR3iter=200000 Shift=10 CtrlShift=50 ShiftShift=1 AltShift=100
  dblClick=1 dblCtrl=2 dblShift=0 SpotNameFormat=7 WheelForZoom=1 WheelForNumbers=1
  UNDOenabled=1 MaxUNDOlevels=128 PersistentBlock=1 OutgoingBlock=0 CrossedBlock=0
  BlockDrawMode=2
[View] StatusBar=1 FileNavigator=0 WindowList=1
[ToolsWindow] Visible=0 Left=512 Top=256
[Explorer] BMPSavePath= SpotOpenPath= SpotSavePath= AVIOpenPath= PalOpenPath=
  PalSavePath= ExportFileName=untitled
[SignOptions] String= FontName="Comic Sans MS" FontSize=8 FontBold=0 FontUnderl=0
  FontItalic=1 FontColor=16777215 BrushStyle=0 Position=5 ImageWidth=600 Enabled=0
  DefaultVal=0
[Thumbnails] TextPrefix=0 ThumbFile=_tb ThumbSize=0
)";

// Reads kExpectedDefaults into "Section/Key" to value pairs. A "[Name]" token sets the current
// section, and each following Key=value is stored under it. For example, "[PaintBox] Width=300"
// gives "PaintBox/Width" with the value "300". "Wallpapers=" gives an empty value, and Key="a b"
// gives a b without the quotes.
QMap<QString, QString> ExpectedDefaults()
{
    QMap<QString, QString> out;
    QString section;
    // One pattern matches both tokens. Group 1 is a section name. Groups 2 and 3 are a key and its
    // value, which is either a quoted run holding blanks or a run of non-blanks that may be empty.
    // It is static, so it is compiled once.
    static const QRegularExpression token(QStringLiteral(R"(\[(\w+)\]|(\w+)=("[^"]*"|\S*))"));
    auto it = token.globalMatch(QString::fromLatin1(kExpectedDefaults));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is non-empty only for a section token.
        if (!m.captured(1).isEmpty()) {
            section = m.captured(1);
            continue;
        }
        QString value = m.captured(3);
        // Strips the surrounding quotes: a quoted value of n characters keeps its middle n - 2.
        if (value.startsWith('"'))
            value = value.mid(1, value.size() - 2);
        out.insert(section + "/" + m.captured(2), value);
    }
    return out;
}

// ---- settings -----------------------------------------------------------------------------

class MainSettingsTest : public ::testing::Test
{
protected:
    // Each test starts from the settings' start values, so one test's changes to the shared
    // globals never reach the next.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetMainSettings();
    }
    // Resets again afterwards, so suites that run later also see the start values.
    void TearDown() override { ResetMainSettings(); }
    // A fresh folder for each test, removed with the fixture.
    QTemporaryDir dir;
};

// Moves every key and several values outside the key table away from their defaults, then reads a
// file with no keys. Every value must come back to its default.
TEST_F(MainSettingsTest, MissingFileGivesEveryDefault)
{
    int salt = 0;
    for (const TSettingKey &k : MainSettingKeys())
        SetOtherValue(k, salt++);
    FilterVisible[5] = false;
    MainSettings().MRUFiles = {"a.frs"};
    AssignImgNameToSpot = false;
    FractalSettings().JpegQuality = 12;

    // Empty text stands for a file with no sections at all.
    LoadMainSettings(IniFile::fromText(QByteArray()));
    QMap<QString, QString> expected = ExpectedDefaults();
    for (const TSettingKey &k : MainSettingKeys()) {
        const QString name = QString(k.Section) + "/" + k.Key;
        // The export path's default depends on where the program runs, so it is compared with
        // ProgramFolder() and not with the table.
        if (name == "Explorer/ExportPath") {
            EXPECT_EQ(KeyValue(k), ProgramFolder());
            continue;
        }
        // take() removes each matched entry, so whatever is left at the end is a name that the
        // expected list has and the key table lacks.
        ASSERT_TRUE(expected.contains(name)) << name.toStdString();
        EXPECT_EQ(KeyValue(k), expected.take(name)) << name.toStdString();
    }
    EXPECT_TRUE(expected.isEmpty()) << "keys the table no longer has: "
                                    << expected.keys().join(' ').toStdString();
    // Every filter entry is shown after a read with no FilterVisibility key: kFilterTableSize
    // characters, all '1'.
    EXPECT_EQ(FilterVisibilityText(), QString(kFilterTableSize, '1'));
    EXPECT_TRUE(MainSettings().MRUFiles.isEmpty());
    EXPECT_TRUE(AssignImgNameToSpot);
    EXPECT_TRUE(MainSettings().ProportionalBlock);
    EXPECT_EQ(FractalSettings().JpegQuality, 80);
    EXPECT_EQ(MainSettings().TempFolderSetting, QDir::tempPath());
    // The format follows DecimalDigits. The default of 4 gives "%10.4f", and the round trip's 6
    // gives "%12.6f".
    EXPECT_EQ(FloatFormat, "%10.4f");
    // Before any read, the start values that differ from the key defaults.
    ResetMainSettings();
    // These two start values are true, while their key defaults are 0, so a reset and a read
    // without keys give different results.
    EXPECT_TRUE(MainSettings().AskSpotSave);
    EXPECT_TRUE(MainSettings().AntiAliasing);
}

// Writes every key with a non-default value, resets, and reads the file back. Each writable key
// must return its written value, and each ReadOnly key must return its default.
TEST_F(MainSettingsTest, EveryKeyRoundTrips)
{
    int salt = 0;
    for (const TSettingKey &k : MainSettingKeys())
        SetOtherValue(k, salt++);
    TMainSettings &s = MainSettings();
    // Autosave on makes SaveMainSettings write the whole table. With it off, only three keys are
    // written (see AutosaveOffWritesOnlyItsThreeKeys).
    s.Autosave = true;
    s.SaveLastPos = true;
    // HeaderNodesState is written only when SaveTreeState is on.
    s.SaveTreeState = true;
    s.HeaderNodesState = "1,0,1";
    // A folder that exists. A TempFolder that does not exist reads back as the system temp folder.
    s.TempFolderSetting = dir.path();
    s.MRUFiles = {"/a/one.frs", "/a/two.fri", "/a/three.fr4"};
    FilterVisible[3] = false;
    FilterVisible[117] = false;
    FractalSettings().JpegQuality = 55;
    // Set after the salt loop and before the snapshot, so the expected DecimalDigits is 6, which
    // gives FloatFormat "%12.6f".
    DecimalDigits = 6;

    // Snapshot of what SaveMainSettings is about to write, taken before the reset wipes the
    // variables.
    QMap<QString, QString> written;
    for (const TSettingKey &k : MainSettingKeys())
        written[QString(k.Section) + "/" + k.Key] = KeyValue(k);
    const QString file = dir.filePath("fractal.ini");
    {
        IniFile ini(file);
        // With auto flush off, the file gets its content only from updateFile(). The scope ends
        // before the file is read back.
        ini.setAutoFlush(false);
        SaveMainSettings(ini, true);
        ini.updateFile();
    }
    // Without this reset, a key that is never read back would still hold its written value and
    // pass anyway.
    ResetMainSettings();
    LoadMainSettings(IniFile(file));
    for (const TSettingKey &k : MainSettingKeys()) {
        const QString name = QString(k.Section) + "/" + k.Key;
        // ReadOnly keys are never written, so after the reset they read back their table default.
        if (k.Flags & TSettingKey::ReadOnly)
            EXPECT_EQ(KeyValue(k), k.Default) << name.toStdString(); // not written
        else
            EXPECT_EQ(KeyValue(k), written[name]) << name.toStdString();
    }
    EXPECT_EQ(s.HeaderNodesState, "1,0,1");
    EXPECT_EQ(s.MRUFiles, QStringList({"/a/one.frs", "/a/two.fri", "/a/three.fr4"}));
    EXPECT_FALSE(FilterVisible[3]);
    EXPECT_FALSE(FilterVisible[117]);
    EXPECT_EQ(FractalSettings().JpegQuality, 55);
    EXPECT_EQ(s.TempFolderSetting, dir.path());
    EXPECT_EQ(FloatFormat, "%12.6f");
    const IniFile ini(file);
    EXPECT_EQ(ini.readString("CoordForm", "DefBailOut", ""), "100");
    // HelpFile has a table entry but never reaches the file. FPUMask is not written either.
    EXPECT_FALSE(ini.valueExists("Application", "HelpFile"));
    EXPECT_FALSE(ini.valueExists("System", "FPUMask"));
}

// With Autosave off, only Autosave, SaveToolbars and SaveLastPos are written, split between the
// Application and SystemForm sections, and nothing else is added.
TEST_F(MainSettingsTest, AutosaveOffWritesOnlyItsThreeKeys)
{
    MainSettings().Autosave = false;
    MainSettings().SaveToolbars = true;
    MainSettings().SaveLastPos = false;
    IniFile ini = IniFile::fromText(QByteArray());
    SaveMainSettings(ini, true);
    EXPECT_EQ(ini.readSections(), QStringList({"Application", "SystemForm"}));
    EXPECT_EQ(ini.readSectionValues("Application"), QStringList({"Autosave=0", "SaveToolbars=1"}));
    EXPECT_EQ(ini.readSectionValues("SystemForm"), QStringList({"SaveLastPos=0"}));
}

// The stored file shows which position keys a save touches. Any key missing from it that a save
// then adds was written by the save.
TEST_F(MainSettingsTest, PositionsOnlyWhenAllowed)
{
    const QByteArray stored = "[Window]\nTop=5\nLeft=6\nWidth=700\nHeight=500\nMaximized=1\n"
                              "[PaintBox]\nWidth=640\n[ToolsWindow]\nVisible=1\n";
    // SaveLastPos off: every position key keeps its stored value.
    MainSettings().SaveLastPos = false;
    // SaveLastPos off: every stored position stays, and absent ones such as PaintBox/Height and
    // Select/Left are not added. A non-position key such as WndListHeight is still written.
    IniFile a = IniFile::fromText(stored);
    SaveMainSettings(a, true);
    EXPECT_EQ(a.readString("Window", "Top", ""), "5");
    EXPECT_EQ(a.readString("Window", "Maximized", ""), "1");
    EXPECT_EQ(a.readString("PaintBox", "Width", ""), "640");
    EXPECT_FALSE(a.valueExists("PaintBox", "Height"));
    EXPECT_EQ(a.readString("ToolsWindow", "Visible", ""), "1");
    EXPECT_FALSE(a.valueExists("Select", "Left"));
    EXPECT_TRUE(a.valueExists("Window", "WndListHeight"));
    // SaveLastPos on, window maximized: the bounds stay, the state is written.
    MainSettings().SaveLastPos = true;
    MainSettings().WindowMaximized = true;
    IniFile b = IniFile::fromText(stored);
    // A maximized window keeps its stored bounds, while its maximized state and the paint box size
    // (300 by default) are written.
    SaveMainSettings(b, false);
    EXPECT_EQ(b.readString("Window", "Top", ""), "5");
    EXPECT_EQ(b.readString("Window", "Width", ""), "700");
    EXPECT_EQ(b.readString("Window", "Maximized", ""), "1");
    EXPECT_EQ(b.readString("PaintBox", "Width", ""), "300");
    // Header nodes only with SaveTreeState.
    EXPECT_FALSE(b.valueExists("Select", "HeaderNodesState"));
}

// Reads filter visibility, the recent-files list, two option flags and a temp folder that does not
// exist, then writes them back into a file that holds an older list.
TEST_F(MainSettingsTest, FilterVisibilityMruAndReadThenOnFlags)
{
    // Character k (counting from 1) is entry k - 1.
    LoadMainSettings(IniFile::fromText("[Select]\nFilterVisibility=0100\n"
                                       "[MRUList]\nItem_0=/x/A.frs\nItem_1=/x/b.frs\nItem_3=/X/a.FRS\nItem_4=\n"
                                       "[Options]\nAssignImgNameToSpot=0\nProportionalBlock=0\n"
                                       "[System]\nTempFolder=/no/such/folder\n"));
    // For "0100": character 1 is '0', yet entry 0 stays shown. Character 2 gives entry 1 shown,
    // and characters 3 and 4 hide entries 2 and 3. Entries past the text, such as 4 and 117, stay
    // shown.
    EXPECT_TRUE(FilterVisible[0]); // entry 0 is always shown
    EXPECT_TRUE(FilterVisible[1]);
    EXPECT_FALSE(FilterVisible[2]);
    EXPECT_FALSE(FilterVisible[3]);
    EXPECT_TRUE(FilterVisible[4]);
    EXPECT_TRUE(FilterVisible[117]);
    // Only Item_0 and Item_1 come back. Item_3 and the empty Item_4 do not appear in the list.
    EXPECT_EQ(MainSettings().MRUFiles, QStringList({"/x/A.frs", "/x/b.frs"}));
    // Both flags are 0 in the file and still end up true after the read.
    EXPECT_TRUE(AssignImgNameToSpot);
    EXPECT_TRUE(MainSettings().ProportionalBlock);
    // A TempFolder that does not exist falls back to the system temp folder.
    EXPECT_EQ(MainSettings().TempFolderSetting, QDir::tempPath());

    // Entry 0 is shown whatever the text says; written back in full.
    ApplyFilterVisibilityText("0000");
    EXPECT_TRUE(FilterVisible[0]);
    // The stored Item_3 must go, because saving rewrites the whole MRUList section from MRUFiles.
    IniFile out = IniFile::fromText("[MRUList]\nItem_3=/old.frs\n");
    MainSettings().MRUFiles = {"/new.frs"};
    SaveMainSettings(out, true);
    const QString text = out.readString("Select", "FilterVisibility", "");
    // Written in full: one character per filter entry, with entry 0 written as '1'.
    EXPECT_EQ(text.size(), kFilterTableSize);
    EXPECT_TRUE(text.startsWith("1000"));
    EXPECT_EQ(out.readString("MRUList", "Item_0", ""), "/new.frs");
    EXPECT_FALSE(out.valueExists("MRUList", "Item_3"));

    // MRUAdd puts an entry at the front and keeps at most five. After 1 to 6 the list is 6 5 4 3
    // 2. Adding "3" again moves it to the front with no duplicate, giving 3 6 5 4 2.
    QStringList mru;
    for (const char *p : {"1", "2", "3", "4", "5", "6"})
        MRUAdd(mru, p);
    MRUAdd(mru, "3");
    EXPECT_EQ(mru, QStringList({"3", "6", "5", "4", "2"}));
}

TEST_F(MainSettingsTest, TempFolderIsAPrivateFolderBelowTheSetting)
{
    // For a folder that exists, EffectiveTempFolder makes a new subfolder below it, named with a
    // fixed prefix.
    const QString own = EffectiveTempFolder(dir.path());
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(own.startsWith(dir.path() + "/morvelle-"));
    // Mask 0x0077 covers the read, write and execute bits for group and other, so only the owner
    // has rights.
    EXPECT_EQ(QFile::permissions(own) & 0x0077, 0); // no group or other rights
    // An empty setting, a folder that does not exist, and the system temp folder itself all give
    // PrivateTempFolder().
    EXPECT_EQ(EffectiveTempFolder(QString()), PrivateTempFolder());
    EXPECT_EQ(EffectiveTempFolder("/no/such/folder"), PrivateTempFolder());
    EXPECT_EQ(EffectiveTempFolder(QDir::tempPath()), PrivateTempFolder());
}

// ---- profile folder -------------------------------------------------------------------------

TEST(ProfileFolderTest, ResolutionFromTheRegistry)
{
    QTemporaryDir dir;
    // The default folder carries a trailing slash, just as every resolved profile folder does.
    const QString def = dir.filePath("program") + "/";
    const QString other = dir.filePath("profile");
    QDir().mkpath(def);
    QDir().mkpath(other);
    const QString reg = dir.filePath("registry.ini");
    // One registry file per case, with the folder and multi-user flag that ResolveProfileFolder
    // must return. "%1" in the text becomes the existing profile folder.
    struct Case
    {
        const char *text; // registry file; nullptr: no file
        QString folder;
        bool multiUsers;
    } cases[] = {
        {nullptr, def, false},
        {"[Morvelle]\nMultiUsers=0\nProfilePath=%1\n", def, false},
        {"[Morvelle]\nMultiUsers=1\nProfilePath=%1\n", other + "/", true},
        {"[Morvelle]\nMultiUsers=1\nProfilePath=%1/\n", other + "/", true},
        {"[Morvelle]\nMultiUsers=1\nProfilePath=\n", def, true},
        {"[Morvelle]\nMultiUsers=1\n", def, true},
        {"[Morvelle]\nMultiUsers=1\nProfilePath=/\n", def, true},
        {"[Morvelle]\nMultiUsers=1\nProfilePath=%1/deleted\n", def, true},
    };
    for (const Case &c : cases) {
        // Removes the previous case's file, so the nullptr case really reads no file.
        QFile::remove(reg);
        if (c.text)
            WriteFile(reg, QString::fromLatin1(c.text).replace("%1", other).toLatin1());
        // Starts with the opposite of the expected flag, so the check below proves the call set
        // it.
        bool multi = !c.multiUsers;
        EXPECT_EQ(ResolveProfileFolder(def, reg, multi), c.folder) << (c.text ? c.text : "none");
        EXPECT_EQ(multi, c.multiUsers);
    }

    // The registry file sits in a subfolder that does not exist yet, and WriteProfileRegistry must
    // still succeed.
    SetProfileRegistryFile(dir.filePath("sub/registry.ini"));
    MultiUsers = true;
    ProfileFolder = other + "/";
    EXPECT_TRUE(WriteProfileRegistry());
    IniFile written(dir.filePath("sub/registry.ini"));
    EXPECT_EQ(written.readString("Morvelle", "ProfilePath", ""), other + "/");
    // With multi-user off, MultiUsers is written as "0", and the ProfilePath stored before is left
    // as it was.
    MultiUsers = false;
    ProfileFolder = "/elsewhere/";
    EXPECT_TRUE(WriteProfileRegistry());
    IniFile again(dir.filePath("sub/registry.ini"));
    EXPECT_EQ(again.readString("Morvelle", "MultiUsers", ""), "0");
    EXPECT_EQ(again.readString("Morvelle", "ProfilePath", ""), other + "/"); // not written
    // Clears the registry file so later tests write no registry here.
    SetProfileRegistryFile(QString());
}

} // namespace
