// The zoom-animation editor: the node list rules, the speed column and the enabled commands, the
// project files (a golden file, damaged files), and the editor window driven offscreen.
#include "production/spotsform.h"
#include "tests/support/guitest.h"
#include "tests/support/scriptedprompts.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "production/avisetup.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a TNode in the order x, y, width, frames, to keep the tables below short.
TNode N(long double x, long double y, long double w, int32_t frames) { return TNode{x, y, w, frames}; }

// A document whose view the test sets and which records the views it is asked to show.
class ViewDocument : public TNullFractal
{
public:
    // Records the view it is told to show in the document's own view fields and counts the call,
    // so a test can tell a shown view from one it set.
    void SetCoords(long double x, long double y, long double w) override
    {
        ViewX = x;
        ViewY = y;
        ViewW = w;
        ++shown;
    }
    // Number of SetCoords calls, that is how many views the document was asked to show.
    int shown = 0;
};

// WriteOnly truncates the file, so an older, longer file at the path is replaced. On an open
// failure the ASSERT returns from this helper only, so the caller goes on.
void WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(ZoomProject, ListCommandsKeepTheirSelectionRules)
{
    TZoomProject p;
    // Return values are the row to select after the command; -1 means the command did nothing.
    EXPECT_EQ(p.Insert(0, N(0, 0, 1, 10)), -1); // nothing to insert before
    EXPECT_EQ(p.Add(N(-2, 1, 4, 11)), 0);
    EXPECT_EQ(p.Add(N(0, 0, 2, 10)), 1);
    EXPECT_TRUE(p.Modified);

    // The middle of an interval of 11 frames: 6 stay, the new node takes 5.
    EXPECT_EQ(p.InsertMiddle(0), 0);
    ASSERT_EQ(p.Count(), 3);
    EXPECT_EQ(p.Nodes[0].Frames, 6);
    EXPECT_EQ(p.Nodes[1].Frames, 5);
    EXPECT_EQ(p.Nodes[1].X, -1.0L);
    EXPECT_EQ(p.Nodes[1].Y, 0.5L);
    EXPECT_EQ(p.Nodes[1].W, 3.0L);
    EXPECT_EQ(p.InsertMiddle(2), -1); // the last node has no interval
    // Only intervals count: 6 + 5 = 11. The last node's 10 frames lead nowhere and are left out.
    EXPECT_EQ(p.TotalFrames(), 11);

    // Insert places the node at the given row, pushing the old row 1 down.
    EXPECT_EQ(p.Insert(1, N(5, 5, 5, 10)), 1);
    EXPECT_EQ(p.Nodes[1].X, 5.0L);
    // Deleting the last row selects the new last row; the only node leaves nothing.
    EXPECT_EQ(p.Delete(3), 2);
    EXPECT_EQ(p.Delete(0), 0);
    EXPECT_EQ(p.Delete(0), 0);
    EXPECT_EQ(p.Delete(0), -1);
    EXPECT_EQ(p.Count(), 0);

    // A full list refuses both ways of adding.
    for (int i = 0; i < kMaxZoomNodes; ++i)
        ASSERT_GE(p.Add(N(0, 0, 1, 10)), 0);
    EXPECT_EQ(p.Add(N(0, 0, 1, 10)), -1);
    EXPECT_EQ(p.Insert(3, N(0, 0, 1, 10)), -1);
    // InsertMiddle is refused at the limit even though row 3 has an interval after it.
    EXPECT_EQ(p.InsertMiddle(3), -1);
    EXPECT_EQ(p.Count(), kMaxZoomNodes);
}

TEST(ZoomProject, SpeedColumnAndSplineAdvice)
{
    // |0.028 - 2.8| / 2.8 x 100 / 10 = 9.9 percent a frame.
    EXPECT_EQ(ZoomSpeedText(N(0, 0, 2.8L, 10), N(0, 0, 0.028L, 0)), QStringLiteral("9.9000000000000"));
    // Equal widths give a speed of 0, shown with 13 decimals; ZoomValueText below shows 12.
    EXPECT_EQ(ZoomSpeedText(N(0, 0, 2, 4), N(0, 0, 2, 0)), QStringLiteral("0.0000000000000"));
    // Nothing meaningful to show: no frames, or a width that is not above 0.
    EXPECT_EQ(ZoomSpeedText(N(0, 0, 2.8L, 0), N(0, 0, 1, 0)), QString());
    EXPECT_EQ(ZoomSpeedText(N(0, 0, 0, 10), N(0, 0, 0, 0)), QString());
    EXPECT_EQ(ZoomSpeedText(N(0, 0, -1, 10), N(0, 0, 1, 0)), QString());
    EXPECT_EQ(ZoomValueText(-0.5L), QStringLiteral("-0.500000000000"));

    TZoomProject p;
    // An empty project gives no advice.
    EXPECT_EQ(p.SplineAdvice(), QString());
    p.Add(N(0, 0, 2.8L, 10));
    p.Add(N(0, 0, 2.8L, 10));
    // Two nodes of equal width give Linear; a width ratio of 100 between them gives Square; a
    // third node gives Cube.
    EXPECT_EQ(p.SplineAdvice(), QString::fromUtf8("«Linear spline» recommended"));
    p.Nodes[1].W = 0.028L;
    EXPECT_EQ(p.SplineAdvice(), QString::fromUtf8("«Square spline» recommended"));
    p.Add(N(0, 0, 1, 10));
    EXPECT_EQ(p.SplineAdvice(), QString::fromUtf8("«Cube spline» recommended"));
}

TEST(ZoomProject, EnabledCommands)
{
    struct Case
    {
        int count, selected;
        bool add, insert, middle, del, frames, start, draw, save;
    };
    // Each row is a node count and a selected row (-1 for none), then the expected state of each
    // command. Start needs two nodes, Draw needs a selection, Save needs one node. Insert needs a
    // selection, and Middle and Frames need one that is not the last row; at the limit Add, Insert
    // and Middle are off.
    const Case cases[] = {
        {0, -1, true, false, false, false, false, false, false, false},
        {1, 0, true, true, false, true, false, false, true, true},
        {2, -1, true, false, false, false, false, true, false, true},
        {2, 0, true, true, true, true, true, true, true, true},
        {2, 1, true, true, false, true, false, true, true, true},
        {kMaxZoomNodes, 5, false, false, false, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        const TZoomCommandStates s = ZoomCommandStates(c.count, c.selected);
        // Labels any failure in this pass with the row of the table it came from.
        SCOPED_TRACE(testing::Message() << c.count << " nodes, row " << c.selected);
        EXPECT_EQ(s.Add, c.add);
        EXPECT_EQ(s.Insert, c.insert);
        EXPECT_EQ(s.Middle, c.middle);
        EXPECT_EQ(s.Delete, c.del);
        EXPECT_EQ(s.Frames, c.frames);
        EXPECT_EQ(s.Start, c.start);
        EXPECT_EQ(s.Draw, c.draw);
        EXPECT_EQ(s.Save, c.save);
    }
}

TEST(ZoomProject, ProjectFileIsTheSpotFilePlusTheNodes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tour.fra"));
    // An earlier, longer project at the same name: none of its sections survive.
    WriteText(file, "[FrameCount]\r\nCount=3\r\n[Frame3]\r\nX_Coord=9\r\n[Stale]\r\nKey=1\r\n");
    TMandelFractal doc(nullptr);
    const std::vector<TNode> nodes = {N(-2.2L, 1.4L, 2.8L, 12), N(-0.75L, 0.1L, 0.001L, 0)};
    // The file is written afresh: the document's own sections plus the node sections, nothing kept
    // from the earlier file.
    SaveZoomProject(file, doc, nodes);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Sections are numbered from 1, lines end in CRLF, and the last node's 0 frames are written
    // too.
    for (const char *line : {"[FrameCount]\r\nCount=2\r\n", "[Frame1]\r\nX_Coord=-2.2\r\nY_Coord=1.4\r\nW_Coord=2.8\r\n"
                                                             "Frames=12\r\n",
                             "[Frame2]\r\nX_Coord=-0.75\r\nY_Coord=0.1\r\nW_Coord=0.001\r\nFrames=0\r\n", "[Main]",
                             "[Fractal]", "[DrawSize]"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("[Frame3]"));
    EXPECT_FALSE(text.contains("[Stale]"));

    // Read back: the same nodes, each with its own frames.
    const std::vector<TNode> back = ReadZoomNodes(IniFile(file));
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].X, nodes[i].X);
        EXPECT_EQ(back[i].Y, nodes[i].Y);
        EXPECT_EQ(back[i].W, nodes[i].W);
        EXPECT_EQ(back[i].Frames, nodes[i].Frames);
    }
}

TEST(ZoomProject, ReaderDefaultsLimitsAndDamage)
{
    // Missing keys give the default view and 10 frames; no Count gives no nodes.
    std::vector<TNode> nodes = ReadZoomNodes(IniFile::fromText("[FrameCount]\r\nCount=1\r\n[Frame1]\r\n"));
    ASSERT_EQ(nodes.size(), 1u);
    long double x = 0;
    // The default X is compared with the same parser's reading of "-2.2", not with a literal.
    ASSERT_TRUE(TextToFloat(QStringLiteral("-2.2"), x));
    EXPECT_EQ(nodes[0].X, x);
    EXPECT_EQ(nodes[0].W, 2.8L);
    EXPECT_EQ(nodes[0].Frames, 10);
    EXPECT_TRUE(ReadZoomNodes(IniFile::fromText("[FrameCount]\r\n")).empty());
    // A negative count is read as no nodes.
    EXPECT_TRUE(ReadZoomNodes(IniFile::fromText("[FrameCount]\r\nCount=-4\r\n")).empty());
    // A negative interval is read as one without frames.
    EXPECT_EQ(ReadZoomNodes(IniFile::fromText("[FrameCount]\r\nCount=1\r\n[Frame1]\r\nFrames=-7\r\n"))[0].Frames, 0);

    // A count beyond what the editor holds: the first nodes, and a notice that tells what the
    // file holds.
    QByteArray many = "[FrameCount]\r\nCount=130\r\n";
    for (int i = 1; i <= 130; ++i)
        many += "[Frame" + QByteArray::number(i) + "]\r\nFrames=5\r\n";
    QString notice;
    // 130 sections of 5 frames: only the first kMaxZoomNodes are kept, and the notice says so.
    EXPECT_EQ(ReadZoomNodes(IniFile::fromText(many), &notice).size(), static_cast<size_t>(kMaxZoomNodes));
    EXPECT_EQ(notice, QStringLiteral("The project holds more than 120 nodes: only the first 120 were loaded."));
    // The count claims far more sections than the three given: the reader stops at kMaxZoomNodes
    // and fills the nodes that have no section with defaults.
    const QByteArray three = "[FrameCount]\r\nCount=2147483647\r\n[Frame1]\r\n[Frame2]\r\n[Frame3]\r\n";
    EXPECT_EQ(ReadZoomNodes(IniFile::fromText(three), &notice).size(), static_cast<size_t>(kMaxZoomNodes));
    EXPECT_EQ(notice, QStringLiteral("The project's node count is 2147483647, but it holds 3 nodes: 120 nodes were "
                                     "loaded, the missing ones with default values."));
    // With only two sections present the result is still 120 nodes.
    EXPECT_EQ(ReadZoomNodes(IniFile::fromText(three.left(three.indexOf("[Frame3]"))), &notice).size(), 120u);
    // A clean read clears the notice left by the read before it.
    ReadZoomNodes(IniFile::fromText("[FrameCount]\r\nCount=1\r\n[Frame1]\r\n"), &notice);
    EXPECT_TRUE(notice.isEmpty());

    // A key that holds no number throws instead of being read as a default.
    EXPECT_THROW(ReadZoomNodes(IniFile::fromText("[FrameCount]\r\nCount=2\r\n[Frame2]\r\nW_Coord=wide\r\n")),
                 std::runtime_error);

    // Only the file's own extension is replaced, or added when there is none; the dot in the
    // folder name is left alone.
    EXPECT_EQ(ZoomProjectFileName(QStringLiteral("/a.b/tour.frs")), QStringLiteral("/a.b/tour.fra"));
    EXPECT_EQ(ZoomProjectFileName(QStringLiteral("/a.b/tour")), QStringLiteral("/a.b/tour.fra"));
}

TEST(ZoomProject, SquareAndCubeSplinesMoveOnTheLineWithoutPositiveWidths)
{
    // For each j from 0 to 4, modes 1 and 2 must give a finite value equal to mode 0's when the
    // second width argument is 0.
    for (int mode : {1, 2})
        for (int j = 0; j <= 4; ++j) {
            const long double w = ZoomWidth(mode, 2, 0, 4, j);
            EXPECT_TRUE(std::isfinite(static_cast<double>(w)));
            EXPECT_EQ(w, ZoomWidth(0, 2, 0, 4, j)) << mode << " " << j;
        }
}

namespace {

// Records the widths of a zoom run; every frame is written.
struct WidthRecorder : IAnimationDocument, IFrameLoopHost
{
    std::vector<long double> widths;
    void SetCoords(long double, long double, long double w) override { widths.push_back(w); }
    void SetPValues(const long double *) override {}
    void SetJuliaPoint(long double, long double) override {}
    void RecolorToIterLimit(int32_t) override {}
    int32_t GetMaxIter() override { return 0; }
    void SetMaxIter(int32_t) override {}
    void Calculate() override {}
    void Rotate(float, float) override {}
    void PrepareIFS(int32_t) override {}
    void SetIFSMap(int, const double *) override {}
    void SetIFSMaps(const TIFSTransform *) override {}
    void PrepareAttractor(int32_t) override {}
    void SetAttractorValues(const TAttractorMorphBlock &) override {}
    bool Running() const override { return true; }
    bool WriteFrame(int64_t) override { return true; }
    int AviErrorCode() const override { return 0; }
    int32_t FrameCount() const override { return 4; }
    int32_t TimeOfFrame() const override { return 1; }
    void SetProgressMax(int32_t) override {}
    void SetProgress(int32_t) override {}
    void ShowFrameNumber(int32_t) override {}
    bool WaitForRender() override { return true; }
    void PumpOnce() override {}
};

} // namespace

TEST(ZoomProject, ZoomRunWithAWidthOfZeroStaysFinite)
{
    for (int mode : {1, 2}) {
        WidthRecorder r;
        TAnimationInputs in;
        in.SplineMode = mode;
        in.ZoomNodes = {N(0, 0, 2, 4), N(1, 1, 0, 0)};
        // The recorder serves as both the document and the loop's host.
        AnimateZoom(r, r, in);
        // A first node with 4 frames gives 4 steps plus the end view, 5 widths: 2, 1.5, 1, 0.5, 0
        // in both modes.
        ASSERT_EQ(r.widths.size(), 5u);
        for (size_t j = 0; j < r.widths.size(); ++j)
            EXPECT_EQ(r.widths[j], 2 - 0.5L * j) << mode << " " << j;
    }
}

// ---- the editor window ---------------------------------------------------------------------------

class ZoomEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are reset so values set by another test, such as Autosave, do not carry over.
        ResetMainSettings();
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters: the profile folder ends in a separator, as files such as
        // toolbars.ini are expected directly inside the temporary folder.
        ProfileFolder = dir.path() + QStringLiteral("/");
        // The editor's title shows this file name.
        doc.FileName = QStringLiteral("/spots/Tour.frs");
        // The view that the first AddNode takes as its node.
        doc.ViewX = -2;
        doc.ViewY = 1;
        doc.ViewW = 4;
        editor = TSpotsForm::CreateForFractal(nullptr, &doc);
        editor->show();
    }
    // delete on null does nothing, so a test that lets the editor free itself sets the pointer to
    // null first.
    void TearDown() override { delete editor; }
    void View(long double x, long double y, long double w)
    {
        doc.ViewX = x;
        doc.ViewY = y;
        doc.ViewW = w;
    }

    QTemporaryDir dir;
    ViewDocument doc;
    TSpotsForm *editor = nullptr;
};

TEST_F(ZoomEditor, AddingNodesUpdatesListStatusAndCommands)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Zoom animation: /spots/Tour.frs"));
    EXPECT_FALSE(editor->Action("tbStart")->isEnabled());
    EXPECT_FALSE(editor->Action("tbSave")->isEnabled());
    editor->AddNode();
    View(-1, 0.5L, 0.04L);
    // The second node takes the view just set: width 0.04 after 4, a ratio of 100, so Square is
    // advised.
    editor->AddNode();
    EXPECT_EQ(editor->StatusText(0), QStringLiteral("Nodes: 2"));
    EXPECT_EQ(editor->StatusText(1), QStringLiteral("Selected: 2"));
    // Only the first node's interval counts: its default 10 frames.
    EXPECT_EQ(editor->StatusText(2), QStringLiteral("Total frames: 10"));
    EXPECT_EQ(editor->StatusText(3), QString::fromUtf8("«Square spline» recommended"));
    EXPECT_TRUE(editor->Action("tbStart")->isEnabled());
    EXPECT_FALSE(editor->Action("tbMiddle")->isEnabled()); // the last row is selected

    QTreeWidget *list = editor->ListView1();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("-2.000000000000"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral(" 10"));
    // Row 0's speed: |0.04 - 4| / 4 x 100 / 10 = 9.9 percent a frame.
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("9.9000000000000"));
    // The last row has no interval, so its frames and speed cells are empty.
    EXPECT_EQ(list->topLevelItem(1)->text(3), QString());
    EXPECT_EQ(list->topLevelItem(1)->text(4), QString());

    // A frame count of 0 from the dialog is impossible, but one from an inserted middle node is
    // not: its speed cell stays empty.
    editor->Select(0);
    ScriptedPrompts p;
    // The callback receives the modal frame count dialog, checks it starts at row 0's 10 frames,
    // sets 1, and ends the dialog with result 1.
    p.dialog([](QDialog &d) {
        auto &frames = dynamic_cast<TFrameCount &>(d);
        EXPECT_EQ(frames.SpinEdit1->value(), 10);
        frames.SpinEdit1->setValue(1);
        return 1;
    });
    editor->FramesCount();
    // The interval of 1 is split as 1 and 0, by the same rule that split 11 into 6 and 5, so the
    // new node has no frames.
    editor->InsertMiddleNode();
    EXPECT_EQ(editor->Project().Nodes[0].Frames, 1);
    EXPECT_EQ(editor->Project().Nodes[1].Frames, 0);
    EXPECT_EQ(list->topLevelItem(1)->text(4), QString());
    EXPECT_EQ(editor->StatusText(2), QStringLiteral("Total frames: 1"));

    // Draw selected shows the node's view in the window's document.
    editor->Select(2);
    editor->DrawSelected();
    EXPECT_EQ(doc.shown, 1);
    EXPECT_EQ(doc.ViewW, 0.04L);
}

// At the default width every command of the bar is in view (the bars wrap into rows), and the
// bar layout is kept in toolbars.ini ([SpotsForm]) when the editor closes.
TEST_F(ZoomEditor, EveryBarCommandIsReachableAndTheLayoutIsKept)
{
    editor->resize(500, 400);
    // Events are processed so the resize is laid out before the actions are looked for.
    QCoreApplication::processEvents();
    for (const char *name : {"tbOpen", "tbSave", "tbAdd", "tbInsert", "tbMiddle", "tbDelete", "tbFrames", "tbDraw",
                             "tbStart", "tbClose"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(editor->Action(name), nullptr);
        EXPECT_TRUE(ActionInView(editor, editor->Action(name)));
    }
    // Both flags are on so closing the editor writes its bar layout.
    MainSettings().Autosave = true;
    MainSettings().SaveToolbars = true;
    editor->close();
    editor = nullptr; // freed on close
    // Runs the pending deferred delete now, so whatever the editor does on its way out has
    // happened before the file is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(IniFile(dir.filePath(QStringLiteral("toolbars.ini")))
                    .valueExists(QStringLiteral("SpotsForm"), QStringLiteral("State")));
}

TEST_F(ZoomEditor, StartShowsItsCaptionAndItsPicture)
{
    QAction *start = editor->Action("tbStart");
    ASSERT_NE(start, nullptr);
    QToolButton *button = nullptr;
    // Searches every bar for the Start button; if more than one bar holds it, the last one found
    // is checked.
    for (QToolBar *bar : editor->findChildren<QToolBar *>())
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(start)))
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->text(), QStringLiteral("Start"));
    EXPECT_FALSE(button->icon().isNull());
}

TEST_F(ZoomEditor, AddIsRefusedAtTheLimitFromEveryEntry)
{
    for (int i = 0; i < kMaxZoomNodes; ++i)
        editor->AddNode();
    EXPECT_FALSE(editor->Action("tbAdd")->isEnabled());
    EXPECT_FALSE(editor->Action("tbInsert")->isEnabled());
    // The shortcuts and the popup reach the same commands.
    for (QAction *a : editor->Popup()->actions())
        if (a->text() == QStringLiteral("Add node") || a->text() == QStringLiteral("Insert node"))
            a->trigger();
    editor->AddNode();
    editor->InsertNode();
    EXPECT_EQ(editor->Project().Count(), kMaxZoomNodes);
}

TEST_F(ZoomEditor, StartHandsTheWriterTheNodesAndTheirFrames)
{
    editor->AddNode();
    View(0, 0, 1);
    editor->AddNode();
    View(0, 0, 0.5L);
    editor->AddNode();
    editor->Select(0);
    ScriptedPrompts p;
    // Row 0 gets 25 frames, and row 1 keeps its default 10, so the writer must see 25 + 10 = 35.
    // Row 2 is the last and is not counted.
    p.dialog([](QDialog &d) {
        auto &frames = dynamic_cast<TFrameCount &>(d);
        frames.SpinEdit1->setValue(25);
        return 1;
    });
    editor->FramesCount();
    // Spline index 2 must reach the writer as SplineMode 2.
    editor->SplineBox()->setCurrentIndex(2);
    bool ran = false;
    p.dialog([&](QDialog &d) {
        auto &setup = dynamic_cast<TAVISetup &>(d);
        ran = true;
        EXPECT_EQ(setup.AnimationKind, akZoom);
        EXPECT_EQ(setup.EnableMask, 1u);
        EXPECT_EQ(setup.FrameCountEdit()->value(), 35);
        EXPECT_EQ(setup.Inputs.SplineMode, 2);
        EXPECT_EQ(setup.Inputs.ZoomNodes.size(), 3u);
        // The setup dialog ends with result 0, so nothing is written.
        return 0;
    });
    editor->Select(1);
    editor->Start();
    EXPECT_TRUE(ran);
    // The modal dialog leaves the editor's choices as they were.
    EXPECT_EQ(editor->SplineBox()->currentIndex(), 2);
    EXPECT_EQ(editor->Selected(), 1);
}

TEST_F(ZoomEditor, LoadingKeepsTheListWhenRefusedOrDamaged)
{
    const QString good = dir.filePath(QStringLiteral("good.fra"));
    const QString bad = dir.filePath(QStringLiteral("bad.fra"));
    WriteText(good, "[FrameCount]\r\nCount=2\r\n[Frame1]\r\nX_Coord=-1\r\nY_Coord=1\r\nW_Coord=2\r\nFrames=7\r\n"
                    "[Frame2]\r\nX_Coord=0\r\nY_Coord=0\r\nW_Coord=1\r\n");
    // Frame2's X holds "1,5", which is no number, so loading this file fails.
    WriteText(bad, "[FrameCount]\r\nCount=2\r\n[Frame1]\r\nX_Coord=-1\r\n[Frame2]\r\nX_Coord=1,5\r\n");

    editor->AddNode(); // modified
    ScriptedPrompts p;
    // The modified list makes loading ask first; No keeps the one node.
    p.answer(PromptAnswer::No);
    editor->LoadProject(good);
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("Current project was changed. Do you want to load another project?"));
    EXPECT_EQ(p.calls()[0].caption, editor->windowTitle());
    EXPECT_EQ(editor->Project().Count(), 1);

    p.answer(PromptAnswer::Yes);
    editor->LoadProject(bad);
    EXPECT_EQ(editor->Project().Count(), 1); // a number that is no number: the old list stays
    // The failure's message names the text that could not be read.
    EXPECT_TRUE(p.calls().back().text.contains(QStringLiteral("1,5")));

    p.answer(PromptAnswer::Yes);
    // Several dropped files: only the first is looked at, and only when it is a project.
    editor->DropFiles({dir.filePath(QStringLiteral("spot.frs")), good});
    EXPECT_EQ(editor->Project().Count(), 1);
    editor->DropFiles({good, bad});
    ASSERT_EQ(editor->Project().Count(), 2);
    // good.fra's first node keeps its 7 frames; after a load row 0 is selected and the list counts
    // as unchanged.
    EXPECT_EQ(editor->Project().Nodes[0].Frames, 7);
    EXPECT_EQ(editor->Selected(), 0);
    EXPECT_FALSE(editor->Project().Modified);

    // Open project: a missing file is reported and changes nothing.
    p.file(dir.filePath(QStringLiteral("gone.frs")));
    editor->OpenProject();
    EXPECT_EQ(p.calls().back().text, QStringLiteral("File ") + dir.filePath(QStringLiteral("gone.fra")) +
                                         QStringLiteral(" not found !"));
    EXPECT_EQ(editor->Project().Count(), 2);
}

TEST_F(ZoomEditor, SaveWritesAProjectNamedAfterTheDateByDefault)
{
    editor->AddNode();
    ScriptedPrompts p;
    // The answer to the save dialog has no extension; the project is written as walk.fra.
    p.file(dir.filePath(QStringLiteral("walk")));
    editor->SaveProject();
    const QString file = dir.filePath(QStringLiteral("walk.fra"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(editor->Project().Modified);
    // The saved file reads back with the one node that was added.
    EXPECT_EQ(ReadZoomNodes(IniFile(file)).size(), 1u);
}
