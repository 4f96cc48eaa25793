// The parameter animation dialog (value rules, enabling by formula and Julia mode, what it hands
// the writer) and the iteration clip (its list from a fixture buffer, the preview stepping).
#include "production/aviparamform.h"
#include "tests/support/scriptedprompts.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/spinbutton.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"
#include "kernels/formulatable.h"
#include "production/avisetup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Returns the number of the first FormulaTable entry that has exactly count parameters and a
// number below 1000, or -1 when no entry matches; the tests use 3000 for a user formula.
int FormulaWithParams(int count)
{
    for (const TFormulaInfo &f : FormulaTable)
        if (f.ParamCount == count && f.Number < 1000)
            return f.Number;
    return -1;
}

} // namespace

TEST(ParamAnimation, ValueRules)
{
    struct Case
    {
        const char *text;
        double value;
    };
    // ParamEditValue clips values to plus or minus 9999, reads 0.0004 as 0, and turns empty or
    // non-numeric text into 0.
    const Case leave[] = {{"12345", 9999}, {"-12345", -9999}, {"0.0004", 0}, {"", 0},
                          {"abc", 0},      {"1.5", 1.5},      {"-0.25", -0.25}};
    for (const Case &c : leave)
        EXPECT_EQ(ParamEditValue(QString::fromLatin1(c.text)), c.value) << c.text;

    // ParamSpinValue adds the step to the text: 9999.95 plus 0.1 lands on 10000, while -9999 minus
    // 0.1 stays at -9999 and 0.0095 minus 0.01 gives 0. Text that cannot be read counts as 0, so
    // "x" steps to 0.1.
    EXPECT_EQ(ParamSpinValue(QStringLiteral("9999.95"), 0.1), 10000);
    EXPECT_EQ(ParamSpinValue(QStringLiteral("-9999"), -0.1), -9999);
    EXPECT_EQ(ParamSpinValue(QStringLiteral("0.0095"), -0.01), 0);
    EXPECT_DOUBLE_EQ(ParamSpinValue(QStringLiteral("x"), 0.1), 0.1);

    // ParamKeyAccepted lets through digits and the control characters 8 and 22. A minus sign is
    // accepted only if the text has none yet, and a point only if it has no point yet; 'e' and ','
    // are refused.
    EXPECT_TRUE(ParamKeyAccepted(QStringLiteral("12"), QLatin1Char('3')));
    EXPECT_TRUE(ParamKeyAccepted(QStringLiteral("12"), QChar(8)));
    EXPECT_TRUE(ParamKeyAccepted(QStringLiteral("12"), QChar(22)));
    EXPECT_TRUE(ParamKeyAccepted(QStringLiteral("12"), QLatin1Char('-')));
    EXPECT_FALSE(ParamKeyAccepted(QStringLiteral("-12"), QLatin1Char('-')));
    EXPECT_TRUE(ParamKeyAccepted(QStringLiteral("12"), QLatin1Char('.')));
    EXPECT_FALSE(ParamKeyAccepted(QStringLiteral("1.2"), QLatin1Char('.')));
    EXPECT_FALSE(ParamKeyAccepted(QStringLiteral("12"), QLatin1Char('e')));
    EXPECT_FALSE(ParamKeyAccepted(QStringLiteral("12"), QLatin1Char(',')));
}

class ParamDialog : public ::testing::Test
{
protected:
    void SetUp() override { ResetMainSettings(); }
    // The document is built with a null argument and shared by every test in this fixture; SetUp
    // resets the main settings before each test.
    TMandelFractal doc{nullptr};
};

TEST_F(ParamDialog, RowsFollowTheFormulaAndTheJuliaMode)
{
    // Both formulas must exist in the table, otherwise the row checks below would test nothing.
    const int two = FormulaWithParams(2), none = FormulaWithParams(0);
    ASSERT_GE(two, 0);
    ASSERT_GE(none, 0);
    doc.Params.Number = two;
    doc.Params.JulieSet = false;
    doc.Params.P1real = 0.25f;
    doc.Params.PJimag = -0.5L;
    TAVIparamForm form(&doc);
    form.Prepare();
    // With a two-parameter formula outside Julia mode, records 0 to 3 are enabled and records 4, 7
    // and 9 are not. Record 0 shows P1real and record 10 shows PJimag, each with four decimals,
    // and record 10's From value is set to -0.5.
    EXPECT_TRUE(form.Edit(0, 1)->isEnabled());
    EXPECT_TRUE(form.Edit(3, 2)->isEnabled());
    EXPECT_FALSE(form.Edit(4, 1)->isEnabled());
    EXPECT_FALSE(form.Edit(7, 2)->isEnabled());
    EXPECT_FALSE(form.Edit(9, 1)->isEnabled());
    EXPECT_TRUE(form.CreateButton()->isEnabled());
    EXPECT_EQ(form.Edit(0, 1)->text(), QStringLiteral("0.2500"));
    EXPECT_EQ(form.Edit(10, 2)->text(), QStringLiteral("-0.5000"));
    EXPECT_EQ(form.Table[10].From, -0.5);

    doc.Params.Number = none;
    doc.Params.JulieSet = true;
    // With no formula parameters only the Julia records are left, so Create is enabled in Julia
    // mode and disabled once Julia mode is turned off.
    form.Prepare();
    EXPECT_TRUE(form.Edit(9, 1)->isEnabled());
    EXPECT_FALSE(form.Edit(0, 1)->isEnabled());
    EXPECT_TRUE(form.CreateButton()->isEnabled());

    doc.Params.JulieSet = false;
    form.Prepare();
    EXPECT_FALSE(form.CreateButton()->isEnabled());

    doc.Params.Number = 3000; // a user formula offers everything
    form.Prepare();
    EXPECT_TRUE(form.Edit(7, 2)->isEnabled());
    EXPECT_TRUE(form.Edit(9, 2)->isEnabled());
}

TEST_F(ParamDialog, EditsAndStepsFillTheTableTheWriterGets)
{
    doc.Params.Number = 3000;
    TAVIparamForm form(&doc);
    form.Prepare();
    // When the edit is left, 12345 is clipped to 9999 and shown with four decimals; a step of 0.01
    // takes 0.3 to 0.31.
    form.Edit(0, 2)->setText(QStringLiteral("12345"));
    form.EditExit(form.Edit(0, 2));
    EXPECT_EQ(form.Edit(0, 2)->text(), QStringLiteral("9999.0000"));
    form.Edit(9, 2)->setText(QStringLiteral("0.3"));
    form.EditExit(form.Edit(9, 2));
    form.SpinStep(form.Edit(9, 2), 0.01);
    EXPECT_EQ(form.Edit(9, 2)->text(), QStringLiteral("0.3100"));

    ScriptedPrompts p;
    bool ran = false;
    // Checks the setup dialog that CreateAvi opens. The To values handed to the writer are the
    // edited numbers: 9999 for record 0 and 0.31 for record 9. Returning 0 closes the dialog
    // without accepting it.
    p.dialog([&](QDialog &d) {
        auto &setup = dynamic_cast<TAVISetup &>(d);
        ran = true;
        EXPECT_EQ(setup.AnimationKind, akParams);
        EXPECT_EQ(setup.EnableMask, 3u);
        EXPECT_EQ(setup.Inputs.ParamTable[0].To, 9999);
        EXPECT_DOUBLE_EQ(setup.Inputs.ParamTable[9].To, 0.31);
        return 0;
    });
    form.CreateAvi();
    EXPECT_TRUE(ran);
}

TEST_F(ParamDialog, SpinButtonsShowNoColumnNumberAsTheirHint)
{
    TAVIparamForm form(&doc);
    const QList<TSpinButton *> spins = form.findChildren<TSpinButton *>();
    ASSERT_FALSE(spins.isEmpty());
    // No spin button may carry a tooltip, whatever its column.
    for (const TSpinButton *s : spins)
        EXPECT_TRUE(s->toolTip().isEmpty()) << s->toolTip().toStdString();
}

TEST_F(ParamDialog, ArrowKeysStepOnlyTheFirstParameterAndTheJuliaEdits)
{
    doc.Params.Number = 3000;
    TAVIparamForm form(&doc);
    form.Prepare();
    struct Case {
        int record, column;
        bool steps;
    };
    // Up followed by Shift+Down takes "1" to "0.9100", a net change of -0.09. This happens only in
    // record 0 column 1 and in both columns of records 9 and 10; every other edit keeps "1".
    const Case cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, false}, {9, 1, true}, {9, 2, true},
                          {10, 1, true}, {10, 2, true}};
    for (const Case &c : cases) {
        QLineEdit *edit = form.Edit(c.record, c.column);
        edit->setText(QStringLiteral("1"));
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &up);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
        QCoreApplication::sendEvent(edit, &down);
        EXPECT_EQ(edit->text(), c.steps ? QStringLiteral("0.9100") : QStringLiteral("1"))
            << edit->objectName().toStdString();
    }
}

// ---- iteration clip ---------------------------------------------------------------------------------

TEST(IterationClip, ListFallsFromMaxInAccelerationSteps)
{
    // The list starts at the maximum and falls by about a tenth per step (1000, 899, 809, 728,
    // 655, 589). It has 40 entries and stays above the minimum of 9; equal bounds give an empty
    // list.
    const std::vector<int32_t> list = BuildIterationList(9, 1000, 10);
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ((std::vector<int32_t>(list.begin(), list.begin() + 6)),
              (std::vector<int32_t>{1000, 899, 809, 728, 655, 589}));
    EXPECT_GT(list.back(), 9);
    EXPECT_TRUE(BuildIterationList(10, 10, 10).empty());
    // The whole int32 range ends in a finite, falling list.
    const std::vector<int32_t> wide = BuildIterationList(INT32_MIN, INT32_MAX, 100);
    EXPECT_LT(wide.size(), static_cast<size_t>(kMaxIterationList));
    EXPECT_TRUE(std::is_sorted(wide.rbegin(), wide.rend()));
}

TEST(IterationClip, RangeFromAFixtureBuffer)
{
    struct Case
    {
        const char *name;
        std::vector<float> values; // 2 x 2
        int32_t min, max;
        size_t listSize;
    };
    // IterationRange skips zeros and NaN. Min is one below the smallest remaining value (5 gives
    // 4, 500 gives 499, 20 gives 19), and values beyond int32 clamp to its ends. An all-zero
    // buffer leaves Min 999 above Max 0.
    const Case cases[] = {
        {"ordinary", {0, 5, 120.4f, 700}, 4, 700, 0},
        {"all zero", {0, 0, 0, 0}, 999, 0, 0},
        {"one value", {500, 500, 0, 500}, 499, 500, 1},
        {"beyond int32", {3e12f, -3e12f, 7, 0}, INT32_MIN, INT32_MAX, 0},
        {"not a number", {std::nanf(""), 20, 0, 0}, 19, 20, 1},
    };
    for (const Case &c : cases) {
        const TIterationRange r =
            IterationRange(2, 2, 1000, [&](int32_t x, int32_t y) { return c.values[static_cast<size_t>(y * 2 + x)]; });
        EXPECT_EQ(r.Min, c.min) << c.name;
        EXPECT_EQ(r.Max, c.max) << c.name;
        // A list size is checked only where it is set; the two single-step ranges each give one
        // limit.
        if (c.listSize) {
            EXPECT_EQ(BuildIterationList(r.Min, r.Max, 10).size(), c.listSize) << c.name;
        }
    }
    EXPECT_EQ(BuildIterationList(4, 700, 10).front(), 700);
}

TEST(IterationClip, PlayGoesBackAndForth)
{
    int32_t pos = 0;
    bool forward = true;
    std::vector<int32_t> seen;
    for (int i = 0; i < 8; ++i) {
        // The position moves between 0 and 3 and turns at each end, visiting each end only once
        // per pass: 1, 2, 3, 2, 1, 0, 1, 2.
        AdvancePlay(pos, forward, 3);
        seen.push_back(pos);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 2, 1, 0, 1, 2}));
}

class IterationDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread manager is created only once and then shared across tests. The first 8 x 8
        // render is awaited so that no render is still running when Fill overwrites FloatData.
        if (!ThreadManager())
            InitThreadManager();
        ResetMainSettings();
        ProfileFolder = dir.path() + QStringLiteral("/");
        doc.KeepFloatData = true;
        doc.SetSize(8, 8);
        doc.Params.MaxIter = 1000;
        WaitForRenderEnd(doc);
    }
    // Every pixel's three kept values := value(x, y).
    void Fill(const std::function<float(int, int)> &value)
    {
        // Three floats are kept per stored pixel at index (y * width + x) * 3 + k; pixel (2, 1) of
        // an 8-wide image uses entries 30 to 32.
        ASSERT_TRUE(doc.AllocateFloatData(static_cast<int64_t>(doc.StoredWidth()) * doc.StoredHeight() * 3, true));
        for (int y = 0; y < doc.StoredHeight(); ++y)
            for (int x = 0; x < doc.StoredWidth(); ++x)
                for (int k = 0; k < 3; ++k)
                    doc.FloatData[(static_cast<int64_t>(y) * doc.StoredWidth() + x) * 3 + k] = value(x, y);
    }
    QTemporaryDir dir;
    TMandelFractal doc{nullptr};
};

TEST_F(IterationDialog, PreviewStepsThroughTheListAndRenderHandsItOver)
{
    // x * 8 + y spans 0 to 63, so Max is 63, and Min is 0, one below the smallest nonzero value 1.
    Fill([](int x, int y) { return static_cast<float>(x * 8 + y); });
    TIterForm form(&doc);
    // The acceleration is set before show, because by the time show returns the preview is already
    // running with the list built.
    form.AccelerationBar()->setValue(2);
    form.show();
    EXPECT_EQ(form.Range().Max, 63);
    EXPECT_EQ(form.Range().Min, 0);
    ASSERT_GE(form.LastIndex(), 2);
    EXPECT_EQ(form.List().front(), 63);
    EXPECT_TRUE(form.PreviewRunning());
    EXPECT_TRUE(form.PreviewTimer().isActive());

    const int32_t last = form.LastIndex();
    // Stepping last times from 0 reaches the last index. One more step turns the direction and
    // lands on last - 1, and both the frame label and the progress bar follow the new position.
    for (int i = 0; i < last; ++i)
        form.PreviewStep();
    EXPECT_EQ(form.PlayPosition(), last);
    form.PreviewStep();
    EXPECT_EQ(form.PlayPosition(), last - 1);
    EXPECT_FALSE(form.PlayForward());
    EXPECT_EQ(form.FrameLabel()->text(), QStringLiteral("Frame %1 from %2").arg(last - 1).arg(last));
    EXPECT_EQ(form.ProcessingBar()->value(), last - 1);
    EXPECT_TRUE(form.PreviewTimer().isActive()); // the next step waits on the timer

    ScriptedPrompts p;
    bool ran = false;
    p.dialog([&](QDialog &d) {
        auto &setup = dynamic_cast<TAVISetup &>(d);
        ran = true;
        EXPECT_EQ(setup.AnimationKind, akIterations);
        EXPECT_EQ(setup.EnableMask, 1u);
        // The setup dialog is offered twice the last index as its frame count, and the whole list
        // as its iteration limits.
        EXPECT_EQ(setup.FrameCountEdit()->value(), 2 * last);
        EXPECT_EQ(setup.Inputs.IterationLimits, form.List());
        return 0;
    });
    form.Render();
    EXPECT_TRUE(ran);
    // Rejecting the dialog stops both the preview and its timer.
    form.reject();
    EXPECT_FALSE(form.PreviewRunning());
    EXPECT_FALSE(form.PreviewTimer().isActive());
}

TEST_F(IterationDialog, FewerThanTwoLimitsNeitherPlayNorRender)
{
    // A buffer that is all 0 or all 500 yields fewer than two limits. The preview therefore never
    // starts, Render stays disabled, and calling Render directly opens no prompt.
    for (float v : {0.0f, 500.0f}) {
        Fill([v](int, int) { return v; });
        TIterForm form(&doc);
        form.show();
        EXPECT_LT(form.List().size(), 2u) << v;
        EXPECT_FALSE(form.PreviewRunning());
        EXPECT_FALSE(form.PreviewTimer().isActive());
        EXPECT_FALSE(form.RenderButton()->isEnabled());
        form.PreviewStep(); // nothing to read
        ScriptedPrompts p;
        form.Render();
        EXPECT_TRUE(p.calls().empty());
        form.reject();
    }
}
