// The tool windows' life in the running program: every kind of tool window open when the user
// exits ends the event loop with nothing left on the screen, a modal dialog leaves a tool
// window as it was, and a tool window comes back where it was (on a visible screen).
#include "app/appmodules.h"
#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/prompts.h"
#include "app/services.h"
#include "engine/fpal.h"
#include "engine/messages.h"
#include "kinds/kindsmodules.h"
#include "platform/inifile.h"
#include "production/batchform.h"
#include "production/optionsform.h"
#include "production/productionmodules.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A key typed into the active window: through the shortcuts, else to the focus widget.
void TypeKey(QWidget *window, int key, Qt::KeyboardModifiers mods)
{
    QApplication::setActiveWindow(window);
    DeliverKey(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, mods);
}

// A tool window, how the user opens it from a fractal window of its kind (message 0: the
// batch window from the main window), and where fractal.ini keeps its place.
struct ToolCase
{
    const char *name;
    TDocumentKind kind;
    int message;
    const char *section, *leftKey, *topKey;
};

const ToolCase kTools[] = {
    {"PaletteEditorOfAnEscapeTimeWindow", TDocumentKind::Mandel, UM_COLOR_CONTROL, "Options", "Left", "Top"},
    {"PaletteEditorOfAnIFSWindow", TDocumentKind::IFS, UM_COLOR_CONTROL, "Options", "Left", "Top"},
    {"ZoomEditor", TDocumentKind::Mandel, UM_ZOOM_ANIMATION, "SpotsForm", "Left", "Top"},
    {"IFSAnimationSetup", TDocumentKind::IFS, UM_IFS_ANIMATION, "IFSForm", "AVI1_Left", "AVI1_Top"},
    {"AttractorTool", TDocumentKind::Attractor, UM_COLOR_CONTROL, "AttractForm", "Left", "Top"},
    {"TextureToolkit", TDocumentKind::Mandel, UM_TEXTURES, "TextureDlg", "Left", "Top"},
    {"BatchWindow", TDocumentKind::Mandel, 0, "GroupForm", "Left", "Top"},
};

class ToolWindowLife : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        RegisterAppModules();
        RegisterKindsModules();
        RegisterProductionModules();
        WriteIni("[PaintBox]\nWidth=16\nHeight=16\n");
    }

    TMVMainForm *ShownMainForm()
    {
        TMVMainForm *f = NewMainForm();
        f->show();
        return f;
    }

    // Opens the case's tool for a new window of its kind; the tool window, or nullptr.
    QWidget *OpenTool(TMVMainForm *f, const ToolCase &c)
    {
        TCustomFractalForm *w = f->NewFractalWindow(c.kind);
        if (!w)
            return nullptr;
        if (c.message == 0) {
            Service<IBatchWindow>()->SetBatchVisible(true);
            return BatchForm();
        }
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        SendUmMessage(w->Handle(), c.message);
        for (QWidget *t : QApplication::topLevelWidgets())
            if (!before.contains(t) && t->isVisible())
                return t;
        return nullptr;
    }

    // The user closes the tool window.
    void CloseTool(const ToolCase &, QWidget *tool) { tool->close(); }

    QPoint StoredPlace(const ToolCase &c)
    {
        const IniFile ini(profile + "fractal.ini");
        return {ini.readInteger(c.section, c.leftKey, -99999), ini.readInteger(c.section, c.topKey, -99999)};
    }
};

class ToolWindowExit : public ToolWindowLife, public ::testing::WithParamInterface<ToolCase>
{
};

TEST_P(ToolWindowExit, ExitEndsTheProgramWithNoWindowLeft)
{
    const ToolCase &c = GetParam();
    TMVMainForm *f = ShownMainForm();
    QPointer<QWidget> tool = OpenTool(f, c);
    ASSERT_TRUE(tool);
    ASSERT_TRUE(tool->isVisible());
    // File > Exit, Yes: the event loop ends with success, the tool window is closed and freed
    // and nothing is left on the screen.
    prompts.answer(PromptAnswer::Yes);
    QTimer::singleShot(0, f, [f] { f->Command(QStringLiteral("mnExit"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(tool.isNull());
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " " << w->windowTitle().toStdString();
    // The settings were written at exit.
    EXPECT_TRUE(IniFile(profile + "fractal.ini").valueExists("Window", "Left"));
}

// Every tool window is a tool window of the main window (the window manager keeps it above the
// main window), and the main window's commands reach it: Alt+X is File > Exit.
TEST_P(ToolWindowExit, StaysAboveTheMainWindowAndAltXReachesExit)
{
    TMVMainForm *f = ShownMainForm();
    QWidget *tool = OpenTool(f, GetParam());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->windowType(), Qt::Tool);
    ASSERT_TRUE(tool->parentWidget());
    EXPECT_EQ(tool->parentWidget()->window(), f);
    int exits = 0;
    QObject::connect(f->Command(QStringLiteral("mnExit")), &QAction::triggered, [&exits] { ++exits; });
    prompts.answer(PromptAnswer::No); // "Do you want to close Morvelle ?"
    TypeKey(tool, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(f->isVisible());
}

TEST_P(ToolWindowExit, ToolbarsShowAPictureForEveryCommand)
{
    TMVMainForm *f = ShownMainForm();
    QWidget *tool = OpenTool(f, GetParam());
    ASSERT_TRUE(tool);
    EXPECT_EQ(ToolbarPictureProblems(tool).join("; ").toStdString(), "");
}

TEST_P(ToolWindowExit, PlaceStaysOverOpenAndCloseAndComesBackOnTheScreen)
{
    const ToolCase &c = GetParam();
    TMVMainForm *f = ShownMainForm();
    QWidget *tool = OpenTool(f, c);
    ASSERT_TRUE(tool);
    tool->move(120, 90);
    const QPoint where = tool->geometry().topLeft();
    CloseTool(c, tool);
    const QPoint first = StoredPlace(c);
    EXPECT_EQ(first, where);
    for (int i = 0; i < 3; ++i) {
        tool = OpenTool(f, c);
        ASSERT_TRUE(tool);
        CloseTool(c, tool);
        EXPECT_EQ(StoredPlace(c), first) << "cycle " << i;
    }

    // A place off every screen brings the whole window back onto the screen.
    {
        IniFile ini(profile + "fractal.ini");
        ini.writeInteger(c.section, c.leftKey, -5000);
        ini.writeInteger(c.section, c.topKey, 9000);
    }
    tool = OpenTool(f, c);
    ASSERT_TRUE(tool);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(tool->frameGeometry())) << tool->frameGeometry().x() << "," << tool->frameGeometry().y();
    CloseTool(c, tool);
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolWindowExit, ::testing::ValuesIn(kTools),
                         [](const ::testing::TestParamInfo<ToolCase> &info) { return std::string(info.param.name); });

// The batch window keeps the keys of its own commands while it has the keyboard: Ins draws the
// selected spot and never resets the view of the active fractal window (the main window's Ins).
TEST_F(ToolWindowLife, TheBatchWindowKeepsItsOwnKeys)
{
    TMVMainForm *f = ShownMainForm();
    auto *batch = qobject_cast<TGroupForm *>(OpenTool(f, kTools[6]));
    ASSERT_TRUE(batch);
    int fullSets = 0;
    QObject::connect(f->Command(QStringLiteral("tbFullSet")), &QAction::triggered, [&fullSets] { ++fullSets; });
    ASSERT_TRUE(f->Command(QStringLiteral("tbFullSet"))->isEnabled());
    const QString spot = profile + "one.frs";
    WriteTestFile(spot, "[Fractal]\nNumber=0\n");
    QStringList drawn;
    batch->OpenSpot = [&drawn](const QString &path) { drawn << path; };
    batch->AddJob(spot);
    batch->Select({0});
    batch->List()->setFocus();
    TypeKey(batch, Qt::Key_Insert, Qt::NoModifier);
    EXPECT_EQ(drawn.join('|').toStdString(), spot.toStdString());
    batch->Select({}); // Draw disabled: the key does nothing
    TypeKey(batch, Qt::Key_Insert, Qt::NoModifier);
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(fullSets, 0);
}

TEST_F(ToolWindowLife, AModalDialogLeavesThePaletteEditorAsItWas)
{
    InstallWidgetPrompts(); // a real message box, run modally
    TMVMainForm *f = ShownMainForm();
    auto *editor = qobject_cast<TOptionsForm *>(OpenTool(f, kTools[0]));
    ASSERT_TRUE(editor);
    TFPal &pal = editor->Pal();
    const int32_t baseline = pal.Brightness;
    editor->TrackBar2->setValue(baseline == -200 ? 200 : -200);
    editor->BitBtn3->click(); // colour rotation to the right
    ASSERT_TRUE(editor->Rotating());
    const int32_t changed = pal.Brightness;
    ASSERT_NE(changed, baseline);

    QTimer::singleShot(0, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    ::prompts().message(QStringLiteral("Morvelle"), QStringLiteral("A question"), PromptIcon::Information,
                        PromptButtons::Ok);

    // The rotation runs on and Reset still returns to the palette of the editor's opening.
    EXPECT_TRUE(editor->Rotating());
    EXPECT_TRUE(editor->BitBtn3->isChecked());
    editor->BitBtn3->click();
    editor->BitBtn5->click();
    EXPECT_EQ(pal.Brightness, baseline);
}

} // namespace
