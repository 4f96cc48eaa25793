// The image save dialogs' options panels, the image size dialog and the colour histograms.
#include "app/fracsize.h"
#include "tests/support/scriptedprompts.h"
#include "app/histogramsform.h"
#include "app/mvsavedialog.h"
#include "app/profilefolder.h"
#include "app/spotinfoform.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "tests/app/fractalformfakes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ---- the image options panel ------------------------------------------------------------------

TEST(SaveOptionsPanel, SignFollowsTheWidthTheImageIsSavedAt)
{
    // ImageWidth 800 against SignMinWidth 600 leaves the sign box (CheckBox1) enabled at show. The
    // test then toggles antialiasing (CheckBox3) and expects the sign box to follow the width the
    // image would actually be saved at. It also expects the level combo (Combo1) to be enabled
    // only while antialiasing is on.
    TMVSaveOptionsPanel p;
    p.ImageWidth = 800;
    p.SignMinWidth = 600;
    p.Check1Enabled = true;
    p.Checked3 = false;
    p.ShowOptions();
    EXPECT_TRUE(p.CheckBox1->isEnabled());
    p.CheckBox1->setChecked(true);
    // Antialiasing halves the image: 400 < 600.
    p.CheckBox3->setChecked(true);
    // Antialiasing both disables and unchecks the sign. Turning it off later enables the box again
    // but does not tick it again, so the earlier tick is lost.
    EXPECT_FALSE(p.CheckBox1->isEnabled());
    EXPECT_FALSE(p.CheckBox1->isChecked());
    EXPECT_TRUE(p.Combo1->isEnabled());
    p.CheckBox3->setChecked(false);
    EXPECT_TRUE(p.CheckBox1->isEnabled());
    EXPECT_FALSE(p.CheckBox1->isChecked());
    EXPECT_FALSE(p.Combo1->isEnabled());
    // CloseOptions copies the box state back into Checked1, so the unticked state left by the
    // toggling is what gets stored.
    p.CloseOptions();
    EXPECT_FALSE(p.Checked1);
}

TEST(SaveOptionsPanel, SignDisabledForANarrowImageAtShow)
{
    // 500 is already below 600 when the panel is shown, so the sign box starts disabled without
    // any toggling.
    TMVSaveOptionsPanel p;
    p.ImageWidth = 500;
    p.SignMinWidth = 600;
    p.Check1Enabled = true;
    p.ShowOptions();
    EXPECT_FALSE(p.CheckBox1->isEnabled());
}

TEST(SaveOptionsPanel, StoredLevelMinusOneRoundTrip)
{
    // A stored level of -1 is shown as the first entry. Combo1Index still reports -1 after show
    // and after close, because no level was picked with antialiasing on.
    TMVSaveOptionsPanel p;
    p.SetCombo1Index(-1);
    p.Checked3 = false;
    p.ShowOptions();
    EXPECT_EQ(p.Combo1->currentIndex(), 0); // "4 to 1"
    EXPECT_EQ(p.Combo1->currentText(), QStringLiteral("4 to 1"));
    EXPECT_EQ(p.Combo1Index(), -1);
    p.CloseOptions();
    EXPECT_EQ(p.Combo1Index(), -1);

    // A level chosen with antialiasing on is kept for the next show.
    p.ShowOptions();
    // With antialiasing on, a picked index is reported at once, kept by CloseOptions and selected
    // again on the next ShowOptions.
    p.CheckBox3->setChecked(true);
    p.Combo1->setCurrentIndex(3);
    EXPECT_EQ(p.Combo1Index(), 3);
    p.CloseOptions();
    EXPECT_EQ(p.Combo1Index(), 3);
    p.ShowOptions();
    EXPECT_EQ(p.Combo1->currentIndex(), 3);
}

TEST(SaveOptionsPanel, ThumbnailStartsUncheckedAndGatesItsControls)
{
    // TbChecked is true, yet the thumbnail box starts unticked. The stored prefix choice, edit
    // text and size index are still loaded into the disabled controls.
    TMVSaveOptionsPanel p;
    p.TbChecked = true;
    p.Radio1 = true;
    p.Radio2 = false;
    p.TbEditTxt = QStringLiteral("tb_");
    p.TbSizeIdx = 2;
    p.ShowOptions();
    EXPECT_FALSE(p.TbCheck->isChecked());
    EXPECT_FALSE(p.TbEdit->isEnabled());
    EXPECT_FALSE(p.TbSizeCombo->isEnabled());
    EXPECT_TRUE(p.RadioPrefix->isChecked());
    EXPECT_EQ(p.TbEdit->text(), QStringLiteral("tb_"));
    EXPECT_EQ(p.TbSizeCombo->currentIndex(), 2);
    // Ticking the box enables the edit and the radios. CloseOptions then stores both the tick and
    // the prefix choice.
    p.TbCheck->setChecked(true);
    EXPECT_TRUE(p.TbEdit->isEnabled());
    EXPECT_TRUE(p.RadioSuffix->isEnabled());
    p.CloseOptions();
    EXPECT_TRUE(p.TbChecked);
    EXPECT_TRUE(p.Radio1);
}

TEST(SaveDialogs, PairedFiltersBecomeChooserFilters)
{
    // NameFiltersOf reads pairs of description and pattern separated by bars and keeps one chooser
    // filter per pair. When the pattern lists more than the description does, the parentheses are
    // rebuilt from the pattern with spaces: three patterns in the description and four in the
    // pattern give four. A string without a bar passes through as a single filter.
    EXPECT_EQ(NameFiltersOf(QStringLiteral("JPEG (*.jpg)|*.jpg|Windows bitmap (*.bmp)|*.bmp")),
              QStringList({QStringLiteral("JPEG (*.jpg)"), QStringLiteral("Windows bitmap (*.bmp)")}));
    EXPECT_EQ(NameFiltersOf(QStringLiteral("Fractal palette files (*.frp;*.frs; *.fri)|*.frp;*.frs;*.fri;*.fro")),
              QStringList({QStringLiteral("Fractal palette files (*.frp *.frs *.fri *.fro)")}));
    EXPECT_EQ(NameFiltersOf(QStringLiteral("Test spots (*.tst)")), QStringList({QStringLiteral("Test spots (*.tst)")}));
}

TEST(SaveDialogs, SpotPanelCommentsAreAtMost200Characters)
{
    // 250 characters go in, and after one show and close round the stored comment is cut to 200.
    TMVSaveSpotPanel p;
    p.Comments = QString(250, QLatin1Char('c'));
    p.ShowOptions();
    p.CloseOptions();
    EXPECT_EQ(p.Comments.size(), 200);
}

// ---- the image size dialog ---------------------------------------------------------------------

TEST(FracSize, SizeTextTable)
{
    // Each row pairs a byte count with the text BitmapSizeText gives. Up to 1024 the count stays
    // in bytes. Above each 1024 boundary it moves to the next unit with two decimals, so exactly
    // 1024 of a unit still shows in the smaller unit.
    const struct
    {
        qint64 bytes;
        const char *text;
    } rows[] = {
        {0, "0 b"},          {1024, "1024 b"},        {1025, "1.00 Kb"},      {1048576, "1024.00 Kb"},
        {1048577, "1.00 Mb"}, {1073741824, "1024.00 Mb"}, {1073741825, "1.00 Gb"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(BitmapSizeText(r.bytes), QString::fromLatin1(r.text)) << r.bytes;
    // A side that is not a number gives "?". 640 × 480 × 3 = 921600 bytes, which is 900.00 Kb, so
    // the figure counts three bytes per pixel.
    EXPECT_EQ(BitmapSizeTextOf(QStringLiteral("abc"), QStringLiteral("10")), QStringLiteral("?"));
    EXPECT_EQ(BitmapSizeTextOf(QStringLiteral("640"), QStringLiteral("480")), QStringLiteral("900.00 Kb"));
    // Five-digit sides typed before the cap do not overflow.
    EXPECT_EQ(BitmapSizeTextOf(QStringLiteral("99999"), QStringLiteral("99999")), QStringLiteral("27.94 Gb"));
}

TEST(FracSize, AspectCapAndBigSizeFigure)
{
    // The height is the width divided by the aspect: 1000 / (4/3) = 750. A typed side is capped at
    // 12000 and a non-numeric one reads as 0. BigSizeMegabytes(3000, 3000) is 26: 3000 × 3000 × 3
    // = 27,000,000 bytes, which is 25.75 MB and is reported as 26.
    const long double aspect = 640.0L / 480.0L;
    EXPECT_EQ(HeightForWidth(1000, aspect), 750);
    EXPECT_EQ(ClampedSide(QStringLiteral("99999")), 12000);
    EXPECT_EQ(HeightForWidth(12000, aspect), 9000);
    EXPECT_EQ(WidthForHeight(750, aspect), 1000);
    EXPECT_EQ(ClampedSide(QStringLiteral("x1")), 0);
    EXPECT_EQ(HeightForWidth(100, 0), 0); // no division by zero
    EXPECT_EQ(BigSizeMegabytes(3000, 3000), 26);
}

TEST(FracSize, RememberedListNewestOnTopWithoutRepeats)
{
    // RememberedList puts the new entry first and drops its earlier copy, so adding 800 again
    // moves it above 640 rather than repeating it. Empty strings are dropped, both from the list
    // and as the new entry.
    QStringList list = RememberedList({}, QStringLiteral("800"));
    list = RememberedList(list, QStringLiteral("640"));
    list = RememberedList(list, QStringLiteral("800"));
    EXPECT_EQ(list, QStringList({QStringLiteral("800"), QStringLiteral("640")}));
    EXPECT_EQ(RememberedList({QStringLiteral(""), QStringLiteral("640")}, QStringLiteral("")),
              QStringList({QStringLiteral("640")}));
}

// Fixture that points ProfileFolder at a fresh temporary directory, so the fractal.ini the dialog
// writes lands there, and forces KeepAspect on. TearDown puts back only the previous
// ProfileFolder.
class FracSizeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = ProfileFolder;
        ProfileFolder = dir.path() + QStringLiteral("/");
        KeepAspect = true;
    }
    void TearDown() override { ProfileFolder = saved; }
    QTemporaryDir dir;
    QString saved;
};

TEST_F(FracSizeDialog, KeepsAspectWhenAFieldIsLeft)
{
    // FormShow fills the size label from NewWidth and NewHeight before any field is edited.
    TFracSize d;
    d.NewWidth = 640;
    d.NewHeight = 480;
    d.FormShow();
    EXPECT_EQ(d.SizeText->text(), QStringLiteral("900.00 Kb"));
    d.WidthCombo->setEditText(QStringLiteral("1000"));
    // Leaving the field as the user does.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // A real focus-out reaches the same handler as WidthExit. That handler recomputes the height
    // from the kept aspect: 1000 at 4:3 gives 750.
    QCoreApplication::sendEvent(d.WidthCombo, &out);
    EXPECT_EQ(d.HeightCombo->currentText(), QStringLiteral("750"));
    // 99999 is capped to 12000 on exit, and the height follows it: 12000 × 3/4 = 9000.
    d.WidthCombo->setEditText(QStringLiteral("99999"));
    d.WidthExit();
    EXPECT_EQ(d.WidthCombo->currentText(), QStringLiteral("12000"));
    EXPECT_EQ(d.HeightCombo->currentText(), QStringLiteral("9000"));
}

TEST_F(FracSizeDialog, EnterTakesTheFieldAndWorksAsOk)
{
    TFracSize d;
    d.NewWidth = 640;
    d.NewHeight = 480;
    d.FormShow();
    d.HeightCombo->setEditText(QStringLiteral("300"));
    // Return in a combo first takes the edited height of 300 and recomputes the width as 400 at
    // 4:3. It then closes the dialog with result 1, as OK would.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(d.HeightCombo, &enter);
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(d.NewWidth, 400);
    EXPECT_EQ(d.NewHeight, 300);
}

TEST_F(FracSizeDialog, ZeroOrTextIsRefusedAndTheDialogStays)
{
    // ScriptedPrompts records every message instead of showing it, so the test can count the calls
    // and check their icons.
    ScriptedPrompts prompts;
    TFracSize d;
    d.NewWidth = 640;
    d.NewHeight = 480;
    d.FormShow();
    d.WidthCombo->setEditText(QStringLiteral("0"));
    // Confirm refuses a zero or an empty width, reports it with an error prompt and leaves
    // NewWidth at 640. A false result means the dialog stays open.
    EXPECT_FALSE(d.Confirm(1));
    EXPECT_EQ(d.NewWidth, 640);
    d.WidthCombo->setEditText(QStringLiteral(""));
    EXPECT_FALSE(d.Confirm(1));
    ASSERT_EQ(prompts.calls().size(), 2u);
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    EXPECT_EQ(d.NewWidth, 640);
}

TEST_F(FracSizeDialog, BigSizeAsksAndListsAreRemembered)
{
    ScriptedPrompts prompts;
    // Answers are used in order: No to the first big-size question, Yes to the second.
    prompts.answer(PromptAnswer::No).answer(PromptAnswer::Yes);
    {
        TFracSize d;
        d.NewWidth = 640;
        d.NewHeight = 480;
        d.FormShow();
        d.WidthCombo->setEditText(QStringLiteral("3000"));
        d.HeightCombo->setEditText(QStringLiteral("3000"));
        // 3000 × 3000 crosses the big-size threshold, so Confirm asks and quotes the 26 MB figure.
        // No keeps the dialog open. Yes on the next call accepts and closes with the result code
        // that was passed in, 10.
        EXPECT_FALSE(d.Confirm(1));
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_TRUE(prompts.calls()[0].text.contains(QStringLiteral("at least 26 MB")));
        EXPECT_TRUE(d.Confirm(10));
        EXPECT_EQ(d.result(), 10);
        EXPECT_EQ(d.NewWidth, 3000);
    }
    // Two more confirmations at 800 × 600 follow the 3000 one. The width list in fractal.ini ends
    // with two entries, 800 newest first, so the repeated 800 is stored once.
    for (int i = 0; i < 2; ++i) {
        TFracSize d;
        d.NewWidth = 800;
        d.NewHeight = 600;
        d.FormShow();
        EXPECT_TRUE(d.Confirm(1));
    }
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("ImageSize"), QStringLiteral("WItemsCount"), 0), 2);
    EXPECT_EQ(ini.readString(QStringLiteral("ImageSize"), QStringLiteral("WItem1"), {}), QStringLiteral("800"));
    EXPECT_EQ(ini.readString(QStringLiteral("ImageSize"), QStringLiteral("WItem2"), {}), QStringLiteral("3000"));
    // A new dialog reads the remembered widths back into its combo in the same order.
    TFracSize again;
    again.NewWidth = 1;
    again.NewHeight = 1;
    again.FormShow();
    EXPECT_EQ(again.WidthCombo->count(), 2);
    EXPECT_EQ(again.WidthCombo->itemText(0), QStringLiteral("800"));
}

// ---- histograms ---------------------------------------------------------------------------------

QImage PaintBox(const THistogram &heights)
{
    // Draws a histogram with a red pen on a white 256 × 100 canvas so that tests can read the
    // pixels back.
    QImage box(256, 100, QImage::Format_RGB32);
    box.fill(Qt::white);
    QPainter p(&box);
    p.setPen(Qt::red);
    PaintHistogram(p, heights, box.size());
    return box;
}

TEST(Histograms, ScaledHeights)
{
    // HistogramHeight scales a count to the 100-pixel box at 100 per 4950 and rounds the result to
    // a whole pixel.
    EXPECT_EQ(HistogramHeight(0), 0);
    EXPECT_EQ(HistogramHeight(10), 1);     // 1.2
    EXPECT_EQ(HistogramHeight(4950), 100); // 100
    EXPECT_EQ(HistogramHeight(75), 2);     // 2.5, half to even
}

TEST(Histograms, AllBlackImageShowsOnlyTheFrame)
{
    // A 30 × 20 all-black document. Red's zero bucket holds 32 × 20 = 640 rather than 600, and
    // every other bucket of every channel is empty.
    TTestFractal doc(nullptr);
    doc.SetFractalSize(30, 20);
    doc.colour = TBGR{0, 0, 0};
    doc.Calculate();
    const THistogramCounts c = CountHistograms(doc);
    EXPECT_EQ(c.Red[0], HistogramHeight(32 * 20)); // every stored pixel, padding included
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(c.Red[i] + c.Green[i] + c.Blue[i], 0) << i;
    // Although the zero bucket is full, no pixel inside the frame turns red. Only the frame is
    // dark, sampled here at x 0.
    const QImage box = PaintBox(c.Red);
    for (int y = 1; y < 99; ++y)
        for (int x = 1; x < 255; ++x)
            ASSERT_EQ(box.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    EXPECT_EQ(box.pixel(0, 50), qRgb(0, 0, 0));
}

TEST(Histograms, CountsDrawnAtTheirScaledHeights)
{
    TTestFractal doc(nullptr);
    // 8 × 8 gives 64 pixels in each channel, each counted in the bucket of that channel's byte
    // value.
    doc.SetFractalSize(8, 8);
    doc.colour = TBGR{30, 20, 10}; // B, G, R
    doc.Calculate();
    const THistogramCounts c = CountHistograms(doc);
    EXPECT_EQ(c.Red[10], HistogramHeight(64));
    EXPECT_EQ(c.Green[20], HistogramHeight(64));
    EXPECT_EQ(c.Blue[30], HistogramHeight(64));

    // Value v is drawn at x = v + 1 as a column rising from y 99. Height 1 fills only y 99, height
    // 100 reaches y 1, and x 7 between the two columns stays white.
    THistogram h{};
    h[5] = HistogramHeight(10);    // 1
    h[9] = HistogramHeight(4950);  // 100
    const QImage box = PaintBox(h);
    // Value 5 at x 6: one pixel above the bottom line (y 99); value 9 at x 10 reaches the top.
    EXPECT_EQ(box.pixel(6, 99), qRgb(255, 0, 0));
    EXPECT_EQ(box.pixel(6, 98), qRgb(255, 255, 255));
    EXPECT_EQ(box.pixel(10, 1), qRgb(255, 0, 0));
    EXPECT_EQ(box.pixel(10, 50), qRgb(255, 0, 0));
    EXPECT_EQ(box.pixel(7, 50), qRgb(255, 255, 255));
}

// ---- project information --------------------------------------------------------------------------

TEST(SpotInfo, OkTakesTheEditedSignAndComment)
{
    // EditProjectInfoOf runs the form through the scripted dialog. The callback checks that the
    // form starts at the document's corner and has drawn a preview, then edits every field and
    // presses OK.
    TTestFractal doc(nullptr);
    doc.SetFractalSize(40, 30);
    doc.Calculate();
    doc.Sign.Text = QStringLiteral("old");
    doc.Sign.Position = 2;
    doc.Comment = QStringLiteral("first");
    ScriptedPrompts prompts;
    prompts.dialog([](QDialog &d) {
        auto &form = dynamic_cast<TSpotInfoForm &>(d);
        EXPECT_TRUE(form.Corners[2]->isChecked());
        EXPECT_FALSE(form.Bitmap.isNull()); // the preview was drawn
        form.TextEdit->setText(QStringLiteral("%copy% me"));
        form.Corners[4]->setChecked(true);
        form.Background->setCurrentIndex(1);
        form.Comments->setPlainText(QString(300, QLatin1Char('x')));
        form.OkClick();
        return form.result();
    });
    // On OK the document takes the text, corner 4, background index 1 as BrushStyle, and the
    // comment cut to 200 characters.
    EXPECT_TRUE(EditProjectInfoOf(&doc));
    EXPECT_EQ(doc.Sign.Text, QStringLiteral("%copy% me"));
    EXPECT_EQ(doc.Sign.Position, 4);
    EXPECT_EQ(doc.Sign.BrushStyle, 1);
    EXPECT_EQ(doc.Comment.size(), 200);

    // Closing with 2 without pressing OK makes EditProjectInfoOf return false, and the document
    // keeps its earlier sign text.
    prompts.dialog([](QDialog &d) {
        auto &form = dynamic_cast<TSpotInfoForm &>(d);
        form.TextEdit->setText(QStringLiteral("discarded"));
        return 2;
    });
    EXPECT_FALSE(EditProjectInfoOf(&doc));
    EXPECT_EQ(doc.Sign.Text, QStringLiteral("%copy% me"));
}

TEST(SpotInfo, BigDocumentHasNoPreview)
{
    // A 3000 × 2000 document starts with the preview off and no bitmap drawn, and the form is 373
    // wide.
    TNullFractal doc;
    doc.Width = 3000; // only the sizes are read
    doc.Height = 2000;
    TSpotInfoForm form(&doc);
    form.FormShow();
    EXPECT_FALSE(form.PreviewBox->isChecked());
    EXPECT_TRUE(form.Bitmap.isNull());
    EXPECT_EQ(form.width(), 373);
}

TEST(SpotInfo, ColourValuesHoldRedInTheLowByte)
{
    // Sign colours are integers with red in the low byte: 255 is pure red, and red 1, green 2,
    // blue 3 pack to 0x030201.
    EXPECT_EQ(SignColor(255), QColor(255, 0, 0));
    EXPECT_EQ(SignColorValue(QColor(1, 2, 3)), 0x030201);
}

} // namespace
