// The visual IFS builder: the working copy's commands (Add and Delete with their probability
// rules, random sets, grid texts), the builder window on a real IFS document (16 x 16 renders):
// the close question, its settings, Save, "Save to the new window", the numeric editor's edits
// reaching the working copy; and the preview: hit tests, handle and frame drags, identical
// redraws, the zoom limit, the wheel and the number drag.
#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/ifsbuilder.h"
#include "kinds/ifsconstructor.h"
#include "kinds/ifsform.h"
#include "platform/inifile.h"
#include "tests/support/guitest.h"
#include "tests/support/windowtest.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A key press to the focused control, shortcuts first, as the window system delivers it.
void PressKey(int key, Qt::KeyboardModifiers mods)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    DeliverKey(focus, key, mods);
}

TIFSTransform Map(double a, double b, double c, double d, double e, double f, double p)
{
    TIFSTransform t;
    t.A = a, t.B = b, t.C = c, t.D = d, t.E = e, t.F = f, t.P = p;
    return t;
}

TIFSWorkingCopy CopyWith(std::initializer_list<double> probabilities)
{
    TIFSWorkingCopy w;
    for (double p : probabilities)
        w.Maps[w.Count++] = Map(0.5, 0, 0, 0.5, 0, 0, p);
    w.Selected = 1;
    return w;
}

// ---- the working copy ----------------------------------------------------------------------------

TEST(IFSWorkingCopy, AddTakesTheNewProbabilityFromTheLargestOrFromWhatIsLeft)
{
    TIFSWorkingCopy fern = CopyWith({0.01, 0.85, 0.07, 0.07});
    ASSERT_TRUE(fern.Add(IFSIdentity()));
    EXPECT_EQ(fern.Count, 5);
    EXPECT_EQ(fern.Selected, 5);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(fern.Maps[1].P), 0.85 - double(0.01f));
    EXPECT_EQ(double(fern.Maps[4].P), double(0.01f));
    EXPECT_EQ(double(fern.Maps[4].A), 1);
    EXPECT_EQ(double(fern.Maps[4].D), 1);
    EXPECT_EQ(double(fern.Maps[0].P), 0.01);

    TIFSWorkingCopy low = CopyWith({0.2, 0.4});
    const float before = low.ProbabilitySum();
    ASSERT_TRUE(low.Add(IFSIdentity()));
    EXPECT_NEAR(low.Maps[2].P, 0.4, 1e-7);
    EXPECT_EQ(double(low.Maps[2].P), double(1.0f - before));
    EXPECT_EQ(double(low.Maps[0].P), 0.2);
    EXPECT_EQ(double(low.Maps[1].P), 0.4);

    // Every probability 0 or less: the new map gets 1 and nobody loses anything; a full copy
    // takes no 101st map.
    TIFSWorkingCopy none = CopyWith({0, -0.5});
    ASSERT_TRUE(none.Add(IFSIdentity()));
    EXPECT_EQ(double(none.Maps[2].P), 1.5);
    TIFSWorkingCopy over = CopyWith({0, 1.5});
    ASSERT_TRUE(over.Add(IFSIdentity()));
    EXPECT_EQ(double(over.Maps[1].P), 1.5 - double(0.01f));
    TIFSWorkingCopy full;
    full.Count = kMaxIFSMaps;
    EXPECT_FALSE(full.Add(IFSIdentity()));
}

TEST(IFSWorkingCopy, DeleteHandsTheProbabilityToTheLastMap)
{
    TIFSWorkingCopy four = CopyWith({0.25, 0.25, 0.25, 0.25});
    four.Maps[3].E = 7;
    four.Selected = 2;
    ASSERT_TRUE(four.DeleteSelected());
    ASSERT_EQ(four.Count, 3);
    EXPECT_EQ(double(four.Maps[2].P), 0.5);
    EXPECT_EQ(double(four.Maps[2].E), 7);
    EXPECT_EQ(four.ProbabilitySum(), 1.0f);
    EXPECT_EQ(four.Selected, 2);

    TIFSWorkingCopy three = CopyWith({0.3, 0.3, 0.4});
    three.Selected = 3;
    ASSERT_TRUE(three.DeleteSelected());
    EXPECT_EQ(three.Count, 2);
    EXPECT_EQ(three.Selected, 2);
    EXPECT_NEAR(three.ProbabilitySum(), 0.6f, 1e-6);

    TIFSWorkingCopy one = CopyWith({1});
    EXPECT_FALSE(one.DeleteSelected());
    TIFSWorkingCopy unselected = CopyWith({0.5, 0.5});
    unselected.Selected = 0;
    EXPECT_FALSE(unselected.DeleteSelected());
}

TEST(IFSWorkingCopy, RandomSetsAndGridTexts)
{
    TIFSWorkingCopy w = CopyWith({0.1, 0.2, 0.3, 0.4});
    TRenderRandom random(1);
    EXPECT_FALSE(w.RandomSet(7, random));
    EXPECT_EQ(w.Count, 4);
    ASSERT_TRUE(w.RandomSet(3, random));
    EXPECT_EQ(w.Count, 3);
    EXPECT_EQ(w.Selected, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(double(w.Maps[k].P), 1.0 / 3);
        for (double v : {w.Maps[k].A, w.Maps[k].B, w.Maps[k].C, w.Maps[k].D, w.Maps[k].E, w.Maps[k].F}) {
            EXPECT_GE(v, -1);
            EXPECT_LT(v, 1);
        }
    }
    EXPECT_TRUE(w.SetProbabilityText(1, "1.25"));
    EXPECT_EQ(double(w.Maps[0].P), 0.25);
    EXPECT_TRUE(w.SetProbabilityText(2, "0.5"));
    EXPECT_EQ(double(w.Maps[1].P), 0.5);
    EXPECT_FALSE(w.SetProbabilityText(2, "0.x"));
    EXPECT_FALSE(w.SetProbabilityText(4, "0.5"));
    EXPECT_EQ(double(w.Maps[1].P), 0.5);
}

TEST(IFSWorkingCopy, ViewOfTheNewWindowFromThePreviewBox)
{
    long double x = 0, y = 0, w = 0;
    TPreviewBox box;
    box.MinX = 0, box.MinY = 0, box.MaxX = 2, box.MaxY = 1;
    ASSERT_TRUE(ViewFromPreviewBox(box, x, y, w));
    EXPECT_NEAR(double(x), -0.1, 1e-9);
    EXPECT_NEAR(double(y), 1.1, 1e-9);
    EXPECT_NEAR(double(w), 2.2, 1e-9);
    EXPECT_FALSE(ViewFromPreviewBox(TPreviewBox{}, x, y, w)); // no point drawn
    TPreviewBox spot;
    spot.MinX = spot.MaxX = 0.5f;
    spot.MinY = spot.MaxY = -1;
    EXPECT_FALSE(ViewFromPreviewBox(spot, x, y, w)); // all points on one spot
}

// ---- the preview ---------------------------------------------------------------------------------

TEST(IFSBuilderPreview, FrameGeometryAndHitTests)
{
    // The identity at scale 0.05 about (100, 100): O (100, 100), X (120, 100), Y (100, 80).
    const TIFSFrame f = FrameOf(IFSIdentity(), 0.05f, QPoint(100, 100));
    EXPECT_EQ(f.O, QPoint(100, 100));
    EXPECT_EQ(f.X, QPoint(120, 100));
    EXPECT_EQ(f.Y, QPoint(100, 80));
    EXPECT_EQ(f.Far, QPoint(120, 80));
    const struct
    {
        QPoint p;
        bool inside;
    } table[] = {
        {{110, 90}, true},  {{130, 90}, false}, {{110, 70}, false}, {{90, 90}, false},
        {{100, 90}, true},  {{120, 90}, false}, // left edge in, right edge out
        {{110, 80}, true},  {{110, 100}, false}, // top edge in, bottom edge out
        {{100, 80}, true},  {{120, 100}, false},
    };
    for (const auto &row : table)
        EXPECT_EQ(PointInFrame(f, row.p), row.inside) << row.p.x() << "," << row.p.y();
    // A turned frame (a rotation by 45 degrees) and a collapsed one.
    const double h = std::sqrt(0.5);
    const TIFSFrame turned = FrameOf(Map(h, -h, h, h, 0, 0, 1), 0.05f, QPoint(100, 100));
    EXPECT_TRUE(PointInFrame(turned, QPoint(100, 85)));
    EXPECT_FALSE(PointInFrame(turned, QPoint(112, 95)));
    const TIFSFrame flat = FrameOf(Map(0, 0, 0, 0, 0, 0, 1), 0.05f, QPoint(100, 100));
    EXPECT_FALSE(PointInFrame(flat, QPoint(100, 100)));
    EXPECT_TRUE(NearHandle(QPoint(124, 96), f.X));
    EXPECT_FALSE(NearHandle(QPoint(125, 100), f.X));
}

TEST(IFSBuilderPreview, RedrawsAreIdenticalUnlessRandomIsAllowed)
{
    // A triangle of three half-size copies, one unit wide, 200 pixels per unit.
    const TIFSTransform maps[3] = {Map(0.5, 0, 0, 0.5, 0, 0, 0.34), Map(0.5, 0, 0, 0.5, 0.5, 0, 0.33),
                                   Map(0.5, 0, 0, 0.5, 0.25, 0.5, 0.33)};
    TIFSBuilderSettings s;
    s.Iterations = 300;
    TRenderRandom random(99);
    QImage a(256, 256, QImage::Format_RGB32), b(256, 256, QImage::Format_RGB32);
    TBuilderView view;
    view.Scale = 0.005f;
    view.Px = 100;
    view.Py = -100;
    const TPreviewBox box = DrawBuilderPreview(a, maps, 3, 1, view, s, random);
    DrawBuilderPreview(b, maps, 3, 1, view, s, random);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(box.HasExtent());
    EXPECT_GE(box.MinX, 0.0f);
    EXPECT_LE(box.MaxX, 1.0f);
    EXPECT_LE(box.MaxY, 1.0f);
    // The selected map's points are red, the others black.
    int red = 0, black = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            red += a.pixel(x, y) == qRgb(255, 0, 0);
            black += a.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(black, 100);
    s.AllowRandom = true;
    DrawBuilderPreview(a, maps, 3, 1, view, s, random);
    DrawBuilderPreview(b, maps, 3, 1, view, s, random);
    EXPECT_NE(a, b);
}

TEST(IFSBuilderPreview, OneMapDrawsNoPointsAndOverflowingPointsStop)
{
    TIFSBuilderSettings s;
    TRenderRandom random(1);
    QImage image(40, 40, QImage::Format_RGB32);
    TBuilderView view;
    const TIFSTransform one[1] = {Map(0.5, 0, 0, 0.5, 0, 0, 1)};
    const TPreviewBox box = DrawBuilderPreview(image, one, 1, 1, view, s, random);
    EXPECT_EQ(box.MinX, 100);
    EXPECT_EQ(box.MaxY, -100);
    EXPECT_FALSE(box.HasExtent());
    // Maps that throw the point out of every range: the points end, the box stays finite.
    const TIFSTransform wild[2] = {Map(1e30, 0, 0, 1e30, 1, 1, 0.5), Map(1e30, 0, 0, 1e30, 1, 1, 0.5)};
    const TPreviewBox b2 = DrawBuilderPreview(image, wild, 2, 1, view, s, random);
    EXPECT_TRUE(std::isfinite(b2.MaxX) && std::isfinite(b2.MaxY));
    EXPECT_LE(b2.MaxX, 1.0f);
}

// ---- the builder window --------------------------------------------------------------------------

class IFSBuilder : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        IFSBuilderSettings() = TIFSBuilderSettings{};
        doc = std::make_unique<TIFSFractal>(nullptr);
        doc->SetSize(16, 16);
        doc->OnStart = [this](TCustomFractal *) { ++renders; };
        builder = std::make_unique<TIFSbuilder>(doc.get(), nullptr);
        builder->SettingsFile = dir.filePath("fractal.ini");
        builder->resize(600, 450);
        builder->PaintBox1->resize(400, 300);
        builder->LoadFromFractal();
    }
    void TearDown() override
    {
        builder.reset();
        doc->Stop();
        FractalWindowTest::TearDown();
    }
    void Settle() { WaitForRender(doc.get()); }
    QPoint Origin() const { return builder->View.Origin(builder->PaintBox1->size()); }

    std::unique_ptr<TIFSFractal> doc;
    std::unique_ptr<TIFSbuilder> builder;
    int renders = 0;
};

TEST_F(IFSBuilder, LoadsTheDocumentIntoTheWorkingCopy)
{
    EXPECT_EQ(builder->windowTitle(), "Visual IFS builder: Fern");
    EXPECT_EQ(builder->Work.Count, 4);
    EXPECT_EQ(builder->Work.Selected, 1);
    EXPECT_FALSE(builder->Modified);
    EXPECT_EQ(builder->StringGrid1->rowCount(), 4);
    EXPECT_EQ(builder->StringGrid1->item(1, 1)->text(), "0.8500");
    EXPECT_EQ(builder->StaticText2->text(), "  1.0000");
    EXPECT_EQ(builder->StatusPanels[3]->text(), "D: 0.1600");
    EXPECT_EQ(builder->StatusPanels[6]->text(), "p:0.0100");
    EXPECT_EQ(builder->Edit8->text(), "100");
    EXPECT_EQ(builder->tbNameIFS->text(), "Fern");
    EXPECT_TRUE(builder->tbDel->isEnabled());
    EXPECT_FALSE(builder->tbPaste->isEnabled());
    EXPECT_TRUE(builder->Box.HasExtent());
}

TEST_F(IFSBuilder, CommandsChangeOnlyTheWorkingCopyUntilSave)
{
    builder->AddClick();
    EXPECT_EQ(builder->Work.Count, 5);
    EXPECT_EQ(builder->StaticText1->text(), "5");
    EXPECT_EQ(builder->StringGrid1->rowCount(), 5);
    EXPECT_TRUE(builder->Modified);
    EXPECT_EQ(doc->Count, 4);
    // The grid: a typed probability above 1 keeps its fraction; the sum turns red above 1.
    builder->GridEdited(1, "1.25");
    EXPECT_EQ(double(builder->Work.Maps[0].P), 0.25);
    EXPECT_EQ(builder->StaticText2->palette().color(QPalette::WindowText), QColor(Qt::red));
    builder->GridEdited(1, "0.0100");
    EXPECT_EQ(builder->StaticText2->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Copy, cut and paste.
    builder->Work.Selected = 2;
    builder->CopyClick();
    EXPECT_TRUE(builder->tbPaste->isEnabled());
    builder->PasteClick();
    EXPECT_EQ(builder->Work.Count, 6);
    EXPECT_EQ(double(builder->Work.Maps[5].A), 0.85);
    builder->CutClick();
    EXPECT_EQ(builder->Work.Count, 5);
    // "Add 3 transformations".
    builder->RandomSetClick(3);
    EXPECT_EQ(builder->Work.Count, 3);
    EXPECT_EQ(builder->View.Scale, 0.02f);
    EXPECT_EQ(builder->StringGrid1->currentRow(), 2);
    EXPECT_EQ(double(builder->Work.Maps[0].P), 1.0 / 3);
    EXPECT_EQ(doc->Count, 4);

    builder->tbNameIFS->setText("Triple");
    // The saved maps bring their view along (random maps may lie outside the old one).
    long double x, y, w;
    ASSERT_TRUE(ViewFromPreviewBox(builder->Box, x, y, w));
    builder->Save();
    Settle();
    EXPECT_EQ(doc->ViewX, x);
    EXPECT_EQ(doc->ViewY, y);
    EXPECT_EQ(doc->ViewW, w);
    EXPECT_EQ(doc->Count, 3);
    EXPECT_EQ(double(doc->Maps[2].A), double(builder->Work.Maps[2].A));
    EXPECT_EQ(doc->Name, "Triple");
    EXPECT_FALSE(builder->Modified);
    EXPECT_GE(renders, 1);
}

TEST_F(IFSBuilder, TheCloseQuestionAndTheSettings)
{
    MainSettings().Autosave = true;
    MainSettings().SaveLastPos = false;
    IFSBuilderSettings().Iterations = 5000;
    builder->AddClick();
    prompts.answer(PromptAnswer::No);
    EXPECT_FALSE(builder->CanClose());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].caption, "Visual IFS builder");
    EXPECT_EQ(prompts.calls()[0].text, "Transformations was changed. Do you want to close without saving ?");
    EXPECT_FALSE(QFileInfo::exists(builder->SettingsFile));
    prompts.answer(PromptAnswer::Yes);
    EXPECT_TRUE(builder->CanClose());
    {
        const IniFile ini(builder->SettingsFile);
        EXPECT_EQ(ini.readInteger("IFSbuilder", "Iterations", 0), 5000);
        EXPECT_EQ(ini.readString("IFSbuilder", "ShowAxes", ""), "1"); // the start value of fractal.ini
        EXPECT_EQ(ini.readInteger("IFSbuilder", "SelColor", 0), 255);
        EXPECT_FALSE(ini.valueExists("IFSbuilder", "Left"));
        EXPECT_FALSE(ini.valueExists("IFSbuilder", "Maximized"));
    }
    // After Save it closes without asking; with SaveLastPos the position is written too.
    builder->Save();
    MainSettings().SaveLastPos = true;
    const size_t asked = prompts.calls().size();
    EXPECT_TRUE(builder->CanClose());
    EXPECT_EQ(prompts.calls().size(), asked);
    EXPECT_TRUE(IniFile(builder->SettingsFile).valueExists("IFSbuilder", "Width"));
    // Damaged settings keep the preview usable.
    IniFile damaged = IniFile::fromText("[IFSbuilder]\nIterations=2000000000\nShowAxes=x\n");
    builder->ReadSettings(damaged);
    EXPECT_EQ(IFSBuilderSettings().Iterations, 1000000);
    // A settings file that cannot be written is reported and the builder still closes.
    builder->SettingsFile = dir.filePath("missing/folder/fractal.ini");
    EXPECT_TRUE(builder->CanClose());
    EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
}

TEST_F(IFSBuilder, ThePointCountActsOnTheDocumentAtOnce)
{
    Settle();
    builder->Edit8->setText("250");
    EXPECT_EQ(doc->GetMaxIter(), 250);
    builder->PointSpin(50, true);
    EXPECT_EQ(doc->GetMaxIter(), 300);
    EXPECT_EQ(builder->Edit8->text(), "300");
    builder->Edit8->setText("");
    EXPECT_EQ(builder->Edit8->text(), "0");
    EXPECT_EQ(doc->GetMaxIter(), 10);
    builder->PointSpin(10, false);
    EXPECT_EQ(builder->Edit8->text(), "10");
    EXPECT_FALSE(builder->Modified);
    Settle();
}

TEST_F(IFSBuilder, SaveToANewWindowKeepsAUsableView)
{
    // The fern: the view comes from the preview's points.
    std::unique_ptr<TCustomFractalForm> form(builder->SaveToNewWindow());
    ASSERT_TRUE(form);
    auto *d = static_cast<TIFSFractal *>(form->Fractal.get());
    long double x, y, w;
    ASSERT_TRUE(ViewFromPreviewBox(builder->Box, x, y, w));
    EXPECT_EQ(d->ViewX, x);
    EXPECT_EQ(d->ViewW, w);
    EXPECT_EQ(d->Count, 4);
    EXPECT_EQ(d->Name, "Fern");
    EXPECT_TRUE(form->Modified);
    WaitForRender(d);
    form.reset();

    // One map: no points, so the builder document's view stays.
    builder->Work.Count = 1;
    builder->DrawPreview();
    form.reset(builder->SaveToNewWindow());
    d = static_cast<TIFSFractal *>(form->Fractal.get());
    EXPECT_EQ(d->Count, 1);
    EXPECT_EQ(d->ViewX, doc->ViewX);
    EXPECT_EQ(d->ViewY, doc->ViewY);
    EXPECT_EQ(d->ViewW, doc->ViewW);
    EXPECT_GT(d->ViewW, 0);
    WaitForRender(d);
    form.reset();
    EXPECT_EQ(doc->Count, 4);
}

TEST_F(IFSBuilder, TheNumericEditorsEditsReachTheWorkingCopy)
{
    // Unsaved builder changes: saved first on Yes, then the editor's change is read back.
    builder->AddClick();
    prompts.answer(PromptAnswer::Yes);
    prompts.dialog([](QDialog &d) {
        auto &f = static_cast<TIFSForm &>(d);
        f.ListBox1->setCurrentRow(0);
        f.EditOfTag(1)->setText("0.5");
        f.EditExit(f.EditOfTag(1));
        return 0;
    });
    builder->ShowConstructor();
    Settle();
    EXPECT_EQ(doc->Count, 5);
    EXPECT_EQ(double(doc->Maps[0].A), 0.5);
    EXPECT_EQ(builder->Work.Count, 5);
    EXPECT_EQ(double(builder->Work.Maps[0].A), 0.5);
    EXPECT_FALSE(builder->Modified);
    builder->Save();
    Settle();
    EXPECT_EQ(double(doc->Maps[0].A), 0.5);

    // No: the builder's changes are dropped, the editor's kept. Cancel opens nothing.
    builder->RandomSetClick(2);
    prompts.answer(PromptAnswer::Cancel);
    builder->ShowConstructor();
    EXPECT_EQ(builder->Work.Count, 2);
    prompts.answer(PromptAnswer::No);
    prompts.dialog([](QDialog &) { return 0; });
    builder->ShowConstructor();
    Settle();
    EXPECT_EQ(builder->Work.Count, 5);
    EXPECT_TRUE(prompts.allAnswersUsed());
}

TEST_F(IFSBuilder, MousePressesSelectAndDragFramesHandlesAndThePlane)
{
    // Two identity maps lying on each other at the origin.
    builder->Work.Count = 2;
    builder->Work.Maps[0] = IFSIdentity();
    builder->Work.Maps[1] = IFSIdentity();
    builder->Work.Selected = 0;
    const QPoint o = Origin();
    builder->PanelMouseDown(Qt::LeftButton, o + QPoint(10, -10));
    EXPECT_EQ(builder->Work.Selected, 1); // the lower number wins
    builder->PanelMouseUp();
    builder->Work.Selected = 2;
    builder->PanelMouseDown(Qt::LeftButton, o + QPoint(10, -10));
    EXPECT_EQ(builder->Work.Selected, 2); // the selected frame holds the point
    // A frame dragged 10 pixels down loses 0.5 of F.
    builder->PanelMouseMove(o + QPoint(10, 0));
    builder->PanelMouseUp();
    EXPECT_NEAR(builder->Work.Maps[1].F, -0.5, 1e-6);
    EXPECT_TRUE(builder->Modified);
    // The X handle of map 1 dragged 20 pixels to the right: A 2, C unchanged.
    builder->Work.Selected = 1;
    builder->PanelMouseDown(Qt::LeftButton, o + QPoint(20, 0));
    EXPECT_EQ(builder->Drag, TIFSbuilder::TDrag::XHandle);
    builder->PanelMouseMove(o + QPoint(40, 0));
    builder->PanelMouseUp();
    EXPECT_NEAR(builder->Work.Maps[0].A, 2, 1e-6);
    EXPECT_EQ(double(builder->Work.Maps[0].C), 0);
    EXPECT_EQ(builder->Drag, TIFSbuilder::TDrag::None);
    // The Y handle moves B and D.
    builder->PanelMouseDown(Qt::LeftButton, o + QPoint(0, -20));
    EXPECT_EQ(builder->Drag, TIFSbuilder::TDrag::YHandle);
    builder->PanelMouseMove(o + QPoint(0, -40));
    builder->PanelMouseUp();
    EXPECT_NEAR(builder->Work.Maps[0].D, 2, 1e-6);
    // Empty plane: nothing selected, the status is cleared, and the press pans, at most 20 units.
    builder->PanelMouseDown(Qt::LeftButton, o + QPoint(-100, 100));
    EXPECT_EQ(builder->Work.Selected, 0);
    EXPECT_TRUE(builder->StatusPanels[0]->text().isEmpty());
    EXPECT_FALSE(builder->tbDel->isEnabled());
    EXPECT_EQ(builder->Drag, TIFSbuilder::TDrag::Pan);
    builder->PanelMouseMove(o + QPoint(-130, 90));
    EXPECT_EQ(builder->View.Px, 30);
    EXPECT_EQ(builder->View.Py, 10);
    builder->PanelMouseMove(o + QPoint(-5000, 90));
    EXPECT_EQ(builder->View.Px, 400);
    builder->PanelMouseUp();
    // The right button always pans.
    builder->Work.Selected = 1;
    builder->PanelMouseDown(Qt::RightButton, Origin() + QPoint(10, -10));
    EXPECT_EQ(builder->Drag, TIFSbuilder::TDrag::Pan);
    EXPECT_EQ(builder->Work.Selected, 1);
    builder->PanelMouseUp();
}

TEST_F(IFSBuilder, ZoomLimitsWheelAndNumberStepping)
{
    std::vector<float> scales;
    for (int i = 0; i < 20; ++i) {
        builder->ZoomIn(false);
        scales.push_back(builder->View.Scale);
    }
    EXPECT_EQ(scales[0], 0.025f);
    EXPECT_EQ(scales[1], 0.0125f);
    EXPECT_EQ(builder->View.Scale, 0.05f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f);
    EXPECT_FALSE(builder->tbZoomin->isEnabled());
    builder->DefaultView();
    builder->ZoomIn(true);
    EXPECT_EQ(builder->View.Scale, 0.05f * 0.9f);
    builder->View.Scale = 1;
    builder->ZoomOut(false);
    EXPECT_EQ(builder->View.Scale, 1.0f);

    // The wheel over the number text steps the transformations; over the preview it zooms.
    builder->show();
    builder->Work.Selected = 3;
    Wheel(builder->StaticText1, QPoint(2, 2), -120);
    EXPECT_EQ(builder->Work.Selected, 2);
    Wheel(builder->StaticText1, QPoint(2, 2), 120);
    EXPECT_EQ(builder->Work.Selected, 3);
    Wheel(builder->StaticText1, QPoint(2, 2), 0);
    EXPECT_EQ(builder->Work.Selected, 3);
    builder->DefaultView();
    Wheel(builder->PaintBox1, QPoint(50, 50), 120);
    EXPECT_EQ(builder->View.Scale, 0.05f * 0.9f);
    // "<" and ">" stop at the ends; the number drag moves one per 16 pixels.
    builder->StepNumber(10);
    EXPECT_EQ(builder->Work.Selected, 4);
    builder->StepNumber(-10);
    EXPECT_EQ(builder->Work.Selected, 1);
    builder->NumberMouseDown(QPoint(50, 5));
    builder->NumberMouseMove(QPoint(65, 5));
    EXPECT_EQ(builder->Work.Selected, 1);
    builder->NumberMouseMove(QPoint(82, 5));
    EXPECT_EQ(builder->Work.Selected, 3);
    EXPECT_EQ(builder->StringGrid1->currentRow(), 2);
    builder->NumberMouseUp();
    // Over the point count the wheel steps by 50, unless numbers are not stepped by the wheel.
    Wheel(builder->Edit8, QPoint(2, 2), 120);
    EXPECT_EQ(builder->Edit8->text(), "150");
    MainSettings().WheelForNumbers = false;
    Wheel(builder->Edit8, QPoint(2, 2), 120);
    EXPECT_EQ(builder->Edit8->text(), "150");
    Settle();
    builder->hide();
}

} // namespace

TEST_F(IFSBuilder, KeypadShortcutsReachTheViewCommands)
{
    // Key presses as X11 delivers them: Ctrl with the keypad modifier, to the preview.
    builder->show();
    auto press = [&](Qt::Key key, const char *text) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier | Qt::KeypadModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(builder->PaintBox1, &e);
        return e.isAccepted();
    };
    const float start = builder->View.Scale;
    EXPECT_TRUE(press(Qt::Key_Plus, "+"));
    EXPECT_EQ(builder->View.Scale, start * 0.5f);
    EXPECT_TRUE(press(Qt::Key_Minus, "-"));
    EXPECT_TRUE(press(Qt::Key_Minus, "-"));
    EXPECT_EQ(builder->View.Scale, start * 2);
    builder->View.Px = 17;
    EXPECT_TRUE(press(Qt::Key_Asterisk, "*"));
    EXPECT_EQ(builder->View.Scale, 0.05f);
    EXPECT_EQ(builder->View.Px, 0);
    // The same keys without Ctrl are no view commands.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    QCoreApplication::sendEvent(builder->PaintBox1, &plain);
    EXPECT_EQ(builder->View.Scale, 0.05f);
    builder->hide();
}

TEST_F(IFSBuilder, CommandKeysActWhicheverControlHasTheFocus)
{
    builder->show();
    QApplication::setActiveWindow(builder.get());
    // Add gives the focus to the grid's cell editor.
    builder->tbAdd->trigger();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && builder->StringGrid1->isAncestorOf(focus));
    PressKey(Qt::Key_Insert, Qt::ControlModifier);
    PressKey(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(builder->Work.Count, 7);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(builder->tbPaste->isEnabled());
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(builder->Work.Count, 8);
    PressKey(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(builder->Work.Count, 7);
    // The grid itself, the point count and the name: the same.
    for (QWidget *control : {static_cast<QWidget *>(builder->StringGrid1), static_cast<QWidget *>(builder->Edit8),
                             static_cast<QWidget *>(builder->tbNameIFS)}) {
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        const int count = builder->Work.Count;
        PressKey(Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(builder->Work.Count, count + 1) << control->metaObject()->className();
        PressKey(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(builder->Work.Count, count) << control->metaObject()->className();
    }
    // A command that is off leaves its key to the control: the name takes the text pasted.
    builder->tbPaste->setEnabled(false);
    QApplication::clipboard()->setText(QStringLiteral("Pasted"));
    builder->tbNameIFS->clear();
    builder->tbNameIFS->setFocus();
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(builder->tbNameIFS->text(), "Pasted");
    builder->Modified = false;
    builder->hide();
}

TEST_F(IFSBuilder, OpensWideEnoughForItsWholeToolbar)
{
    // No stored settings: the default size.
    const QString savedProfile = ProfileFolder;
    ProfileFolder = dir.path() + "/noprofile/";
    TIFSbuilder fresh(doc.get(), nullptr);
    ProfileFolder = savedProfile;
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_GE(fresh.ToolBar1->width(), fresh.ToolBar1->sizeHint().width());
    for (QAction *a : {fresh.tbSave, fresh.tbConstructor, fresh.tbExit}) {
        QWidget *button = fresh.ToolBar1->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
    }
    EXPECT_TRUE(fresh.tbNameIFS->isVisible());
    // Every command of the bar shows its own picture.
    EXPECT_EQ(ToolbarPictureProblems(&fresh).join("; ").toStdString(), "");
    fresh.hide();
    doc->Stop();
}
