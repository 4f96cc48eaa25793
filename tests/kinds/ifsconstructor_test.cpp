// The numeric IFS editor: its number rules (grouped display, clamp and snap, the five-decimal
// comparison, the key filter) and the dialog on a real IFS document with 16 x 16 renders: edits,
// spin steps, Add and Delete with their slot rules.
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/ifsconstructor.h"
#include "tests/support/windowtest.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(IFSConstructorRules, ValuesAreShownGroupedAndReadBackClampedAndSnapped)
{
    const struct
    {
        const char *typed;
        double stored;
        const char *shown;
    } table[] = {
        {"20000", 10000, "10,000.00000"},
        {"-20000", -10000, "-10,000.00000"},
        {"0.00000005", 0, "   0.00000"},
        {"-0.00000009", 0, "   0.00000"},
        {"0.0000002", 0.0000002, "   0.00000"},
        {"0.95", 0.95, "   0.95000"},
        {"", 0, "   0.00000"},
        {"-", 0, "   0.00000"},
        {"1.2.3", 0, "   0.00000"},
        // What the edit itself showed reads back as the same value, grouping and blanks removed.
        {"  1,234.56789", 1234.56789, "1,234.56789"},
        {"10,000.00000", 10000, "10,000.00000"},
        {"-9,999.50000", -9999.5, "-9,999.50000"},
        // Beyond a double: the nearest limit.
        {"-1e400", -10000, "-10,000.00000"},
    };
    for (const auto &row : table) {
        const double v = IFSValueFromText(QString::fromLatin1(row.typed));
        EXPECT_DOUBLE_EQ(v, row.stored) << row.typed;
        EXPECT_EQ(IFSValueText(v), QString::fromLatin1(row.shown)) << row.typed;
    }
    EXPECT_EQ(IFSValueText(123456789.5), "123,456,789.50000");
    // The spin base has no limit and keeps the grouping's value.
    EXPECT_DOUBLE_EQ(IFSSpinBase("20,000.50000"), 20000.5);
    EXPECT_DOUBLE_EQ(IFSSpinBase("x"), 0);
    EXPECT_DOUBLE_EQ(IFSSpinBase("1e400"), 0); // no double: no number
}

TEST(IFSConstructorRules, KeyFilter)
{
    const struct
    {
        const char *text;
        bool selection;
        char16_t key;
        bool accepted;
    } table[] = {
        {"12", false, u'7', true},       {"12", false, u'a', false},     {"12", false, u',', false},
        {"12", false, u'-', true},       {"-12", false, u'-', false},    {"12-", false, u'-', false},
        {"1", false, u'.', true},        {"1.5", false, u'.', false},    {"1.5", false, u' ', false},
        {"1.5", false, 8, true},         {"1.5", false, 1, true},        {"1.5", false, 3, true},
        {"1.5", false, 22, true},        {"1.5", false, 24, true},       {"1.5", false, u'e', false},
        // Twelve characters take no more unless some are selected (they are then replaced).
        {"123456789012", false, u'3', false}, {"123456789012", true, u'3', true},
        {"123456789012", false, 8, true},
    };
    for (const auto &row : table)
        EXPECT_EQ(IFSEditAcceptsKey(QString::fromLatin1(row.text), row.selection, QChar(row.key)), row.accepted)
            << row.text << " key " << int(row.key);
}

TEST(IFSConstructorRules, ChangedMeansDifferentAtFiveDecimals)
{
    EXPECT_FALSE(IFSValueChanged(0.85, 0.85));
    EXPECT_FALSE(IFSValueChanged(0.850000001, 0.85));
    EXPECT_FALSE(IFSValueChanged(0.123454, 0.12345));
    EXPECT_TRUE(IFSValueChanged(0.12346, 0.12345));
    EXPECT_TRUE(IFSValueChanged(20000, 10000));
}

class IFSConstructor : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        doc = std::make_unique<TIFSFractal>(nullptr);
        doc->SetSize(16, 16);
        doc->OnStart = [this](TCustomFractal *) { ++renders; };
        for (int i = 0; i < kMaxIFSMaps; ++i)
            doc->Maps[i].Reserved = 100 + i;
        form = std::make_unique<TIFSForm>(doc.get());
        Settle();
    }
    void TearDown() override
    {
        form.reset();
        if (doc)
            doc->Stop();
        FractalWindowTest::TearDown();
    }
    void Settle() { WaitForRender(doc.get()); }
    QLineEdit *Edit(int tag) const { return form->EditOfTag(tag); }
    // Types text into the edit of tag and leaves it.
    void Type(int tag, const QString &text)
    {
        Edit(tag)->setText(text);
        form->EditExit(Edit(tag));
        Settle();
    }

    std::unique_ptr<TIFSFractal> doc;
    std::unique_ptr<TIFSForm> form;
    int renders = 0;
};

TEST_F(IFSConstructor, OpeningListsTheMapsSelectsTheFirstAndRendersOnce)
{
    EXPECT_EQ(form->windowTitle(), "IFS constructor");
    EXPECT_EQ(renders, 1);
    ASSERT_EQ(form->ListBox1->count(), 4);
    EXPECT_EQ(form->ListBox1->item(1)->text(),
              "   0.85000    0.04000   -0.04000    0.85000    0.00000    1.60000   0.8500");
    EXPECT_EQ(form->Selected(), 0);
    EXPECT_TRUE(form->Button7->isEnabled());
    EXPECT_TRUE(Edit(1)->isEnabled());
    EXPECT_EQ(Edit(4)->text(), "   0.16000"); // D of the first fern map
    // Edit1 A, Edit2 B, Edit3 E, Edit4 C, Edit5 D, Edit6 F, Edit7 p.
    const int tags[7] = {1, 2, 5, 3, 4, 6, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(form->Edits[i]->property("tag").toInt(), tags[i]);
}

TEST_F(IFSConstructor, TypedValuesAreClampedSnappedAndSurviveLeavingTheirField)
{
    form->ListBox1->setCurrentRow(1);
    Type(1, "20000");
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(doc->Maps[1].A), 10000);
    EXPECT_EQ(Edit(1)->text(), "10,000.00000");
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(form->ListBox1->item(1)->text().startsWith("10000.00000"));
    // Leaving the grouped value again keeps it and renders nothing.
    form->EditExit(Edit(1));
    Settle();
    EXPECT_EQ(double(doc->Maps[1].A), 10000);
    EXPECT_EQ(renders, 2);
    Type(6, "0.00000005");
    EXPECT_EQ(double(doc->Maps[1].F), 0);
    EXPECT_EQ(renders, 3);
    Type(7, "abc");
    EXPECT_EQ(double(doc->Maps[1].P), 0);
    EXPECT_EQ(Edit(7)->text(), "   0.00000");
    Type(2, "");
    EXPECT_EQ(double(doc->Maps[1].B), 0);
}

TEST_F(IFSConstructor, LeavingAnUnchangedEditNeitherWritesNorRenders)
{
    form->ListBox1->setCurrentRow(1);
    doc->Maps[1].A = 0.850000001; // shown as 0.85000
    form->ShowValues();
    const TIFSTransform before = doc->Maps[1];
    for (int tag = 1; tag <= 7; ++tag) {
        form->EditExit(Edit(tag));
        Settle();
        EXPECT_EQ(renders, 1) << tag;
    }
    EXPECT_EQ(double(doc->Maps[1].A), double(before.A));
    EXPECT_EQ(std::memcmp(&doc->Maps[1], &before, sizeof before), 0);
}

TEST_F(IFSConstructor, SpinStepsWriteAndRenderWithoutLimits)
{
    form->ListBox1->setCurrentRow(1);
    Type(1, "0.95");
    const int r = renders;
    form->SpinClick(1, true);
    Settle();
    EXPECT_NEAR(doc->Maps[1].A, 1.05, 1e-12);
    EXPECT_EQ(Edit(1)->text(), "   1.05000");
    EXPECT_EQ(renders, r + 1);
    form->SpinClick(7, false); // p 0.85 -> 0.75
    Settle();
    EXPECT_NEAR(doc->Maps[1].P, 0.75, 1e-12);
    EXPECT_TRUE(form->ListBox1->item(1)->text().endsWith("0.7500"));
    Type(1, "9999.5");
    for (int i = 0; i < 10; ++i)
        form->SpinClick(1, true);
    Settle();
    EXPECT_NEAR(doc->Maps[1].A, 10000.5, 1e-6);
    EXPECT_EQ(Edit(1)->text(), "10,000.50000");
}

TEST_F(IFSConstructor, DeleteMovesTheValuesUpAndClearsTheFreedSlot)
{
    TIFSTransform m[4];
    std::copy(doc->Maps, doc->Maps + 4, m);
    form->ListBox1->setCurrentRow(1);
    form->Button7Click();
    Settle();
    ASSERT_EQ(doc->Count, 3);
    for (int i : {0, 1, 2}) {
        const TIFSTransform &want = m[i == 0 ? 0 : i + 1];
        EXPECT_EQ(double(doc->Maps[i].A), double(want.A)) << i;
        EXPECT_EQ(double(doc->Maps[i].P), double(want.P)) << i;
        EXPECT_EQ(doc->Maps[i].Reserved, 100 + i) << i; // the leading field stays in its slot
    }
    const TIFSTransform &freed = doc->Maps[3];
    EXPECT_TRUE(freed.A == 0 && freed.B == 0 && freed.C == 0 && freed.D == 0 && freed.E == 0 && freed.F == 0 &&
                freed.P == 0);
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(form->ListBox1->count(), 3);
    EXPECT_EQ(form->Selected(), 0);
    // Deleting every map leaves the value controls disabled and inert.
    for (int i = 0; i < 3; ++i)
        form->Button7Click();
    Settle();
    EXPECT_EQ(doc->Count, 0);
    EXPECT_FALSE(form->Button7->isEnabled());
    EXPECT_FALSE(Edit(1)->isEnabled());
    form->SpinClick(1, true);
    form->EditExit(Edit(1));
    EXPECT_EQ(double(doc->Maps[0].A), 0);
}

TEST_F(IFSConstructor, AddBringsBackTheNextSlotAsItStands)
{
    // A fresh fern: the fifth slot is zeros. Add selects it and does not render.
    form->Button6Click();
    Settle();
    ASSERT_EQ(doc->Count, 5);
    EXPECT_EQ(double(doc->Maps[4].A), 0);
    EXPECT_EQ(form->Selected(), 4);
    EXPECT_EQ(Edit(1)->text(), "   0.00000");
    EXPECT_EQ(renders, 1);

    // A slot that a longer formula used keeps its values.
    doc->Count = 4;
    doc->Maps[4].A = 0.5;
    doc->Maps[4].P = 0.25;
    form->Rebuild();
    Settle();
    form->Button6Click();
    EXPECT_EQ(double(doc->Maps[4].A), 0.5);
    EXPECT_EQ(Edit(7)->text(), "   0.25000");
}

TEST_F(IFSConstructor, AddStopsAtAHundredAndComesBackAfterDelete)
{
    while (doc->Count < kMaxIFSMaps)
        form->Button6Click();
    EXPECT_FALSE(form->Button6->isEnabled());
    form->Button6Click();
    EXPECT_EQ(doc->Count, kMaxIFSMaps);
    form->Button7Click();
    Settle();
    EXPECT_EQ(doc->Count, kMaxIFSMaps - 1);
    EXPECT_TRUE(form->Button6->isEnabled());
}

TEST_F(IFSConstructor, TheEditsDropRefusedKeys)
{
    form->ListBox1->setCurrentRow(0);
    QLineEdit *e = Edit(1);
    e->setText("-1.5");
    e->setCursorPosition(4);
    for (const char *key : {"a", "-", ".", "7"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QCoreApplication::sendEvent(e, &press);
    }
    EXPECT_EQ(e->text(), "-1.57");
}

} // namespace
