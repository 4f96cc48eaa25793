// The attractor morph dialog (files of one type, the type-mismatch and bad-key roads, what it
// hands the writer) and the rotation clip dialog for attractor and quaternion documents, the
// latter through the animation dialogs service as the 3D windows reach it.
#include "production/avi3dattr.h"
#include "tests/support/scriptedprompts.h"

#include "app/captionwidth.h"
#include "app/mainsettings.h"
#include "app/services.h"
#include "engine/3dfractal.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "production/animationdialogs.h"
#include "production/avisetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A .fr3 file of a type whose row n coefficient k is base + n + k / 100 and P<n> = n.
QByteArray Fr3(int type, float base, const QByteArray &extra = {})
{
    // The extra text goes straight after the [Attract] header, ahead of the generated keys; a test
    // uses it to add a bad key.
    QByteArray t = "[Fractal]\r\nNumber=2000\r\nIFSNumber=" + QByteArray::number(type) + "\r\n[Attract]\r\n" + extra;
    for (int n = 1; n <= 5; ++n) {
        // Row n holds 14 coefficients: for Fr3(3, 10), A212 is 10 + 2 + 12 / 100 = 12.12.
        for (int k = 1; k <= 14; ++k)
            t += "A" + QByteArray::number(n) + (k < 10 ? "0" : "") + QByteArray::number(k) + "=" +
                 QByteArray::number(base + n + k / 100.0) + "\r\n";
        // Each row ends with P<n> = n, which the dialog keeps as that row's fifteenth value.
        t += "P" + QByteArray::number(n) + "=" + QByteArray::number(n) + "\r\n";
    }
    return t;
}

class AttractorMorph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMainSettings();
        ASSERT_TRUE(dir.isValid());
    }
    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
    T3dFractal doc{nullptr};
    QWidget owner;
};

} // namespace

TEST_F(AttractorMorph, FilesOfOneTypeFillBothBlocks)
{
    const QString a = Write("a.fr3", Fr3(3, 10)), b = Write("b.fr3", Fr3(3, 20)), c = Write("c.fr3", Fr3(5, 30));
    TAVI3Dattr dialog(&owner, &doc);
    // A fresh dialog shows "500 000" in its first combo box.
    EXPECT_EQ(dialog.ComboBox1->currentText().trimmed(), QStringLiteral("500 000"));
    ScriptedPrompts p;
    dialog.LoadFile(1, a);
    dialog.LoadFile(2, b);
    EXPECT_TRUE(p.calls().empty());
    EXPECT_EQ(dialog.Type1, 3);
    EXPECT_EQ(dialog.Type2, 3);
    // Blocks are indexed from zero: [1][11] is row 2, coefficient 12.
    EXPECT_FLOAT_EQ(dialog.Block1[1][11], 10 + 2 + 0.12f); // A212
    EXPECT_FLOAT_EQ(dialog.Block2[4][14], 5);              // P5
    EXPECT_EQ(dialog.Block2[0][12], 0);                    // A113 is not read

    // A second file of another type is refused; the second edit keeps its name.
    dialog.LoadFile(2, c);
    // Loading a file of type 5 into the second slot while the first holds type 3 gives exactly one
    // prompt.
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("First and Second attractors have different type !"));
    EXPECT_EQ(dialog.Edit2->text(), b);
    EXPECT_EQ(dialog.Type2, 3);
    // Block 2 still holds b: row 1, coefficient 1 is 20 + 1 + 0.01 = 21.01.
    EXPECT_FLOAT_EQ(dialog.Block2[0][0], 21.01f);

    // A first file of another type is taken whole, and the second one is dropped.
    dialog.LoadFile(1, c);
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[1].text, QStringLiteral("First and Second attractors have different type !"));
    EXPECT_EQ(dialog.Edit1->text(), c);
    EXPECT_EQ(dialog.Type1, 5);
    // Block 1 now holds c: 30 + 1 + 0.01 = 31.01.
    EXPECT_FLOAT_EQ(dialog.Block1[0][0], 31.01f);
    EXPECT_EQ(dialog.Edit2->text(), QString());
    EXPECT_EQ(dialog.Type2, 0);
    // Taking a first file of another type clears the second slot entirely: name, type and block.
    EXPECT_EQ(dialog.Block2[0][0], 0);
}

TEST_F(AttractorMorph, ABadKeyLeavesThePreviousState)
{
    const QString a = Write("a.fr3", Fr3(3, 10));
    // The bad file has a type of its own and a non-numeric A301 written before the generated keys.
    const QString bad = Write("bad.fr3", Fr3(4, 50, "A301=three\r\n"));
    TAVI3Dattr dialog(&owner, &doc);
    dialog.LoadFile(1, a);
    ScriptedPrompts p;
    // RunGuarded reports false for the failing load; the load into slot 2 that follows must still
    // succeed.
    EXPECT_FALSE(RunGuarded([&] { dialog.LoadFile(1, bad); }));
    EXPECT_TRUE(RunGuarded([&] { dialog.LoadFile(2, a); }));
    EXPECT_EQ(dialog.Edit1->text(), a);
    EXPECT_EQ(dialog.Type1, 3);
    // Block 1 is still a's: row 3, coefficient 1 is 10 + 3 + 0.01 = 13.01, so the failed load
    // wrote nothing into it.
    EXPECT_FLOAT_EQ(dialog.Block1[2][0], 13.01f);
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_TRUE(p.calls()[0].text.contains(QStringLiteral("three")));
}

TEST_F(AttractorMorph, OkNeedsBothNamesAndHandsTheWriterTheBlocks)
{
    TAVI3Dattr dialog(&owner, &doc);
    ScriptedPrompts p;
    EXPECT_FALSE(dialog.Ok());
    // A name typed by hand counts for Ok even though no file was loaded, so only the second name
    // is missing now.
    dialog.Edit1->setText(QStringLiteral("typed by hand"));
    EXPECT_FALSE(dialog.Ok());
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].text, QStringLiteral("First attractor not selected !"));
    EXPECT_EQ(p.calls()[1].text, QStringLiteral("Second attractor not selected !"));
    EXPECT_EQ(p.calls()[1].icon, PromptIcon::Error);

    dialog.Edit2->setText(QStringLiteral("also typed"));
    // The spin edit gives the morph's frame count and the check box its ping-pong flag, both
    // checked in the setup dialog below.
    dialog.SpinEdit1->setValue(20);
    dialog.CheckBox1->setChecked(true);
    bool ran = false;
    // Ok opens the setup dialog; the hook checks what it was handed and closes it with 0.
    p.dialog([&](QDialog &d) {
        auto &s = dynamic_cast<TAVISetup &>(d);
        ran = true;
        EXPECT_EQ(s.AnimationKind, akAttractor);
        EXPECT_EQ(s.EnableMask, 3u);
        EXPECT_EQ(s.FrameCountEdit()->value(), 20);
        EXPECT_EQ(s.Inputs.MorphFrames, 20);
        EXPECT_TRUE(s.Inputs.MorphPingPong);
        EXPECT_EQ(s.Inputs.MorphFrom, TAttractorMorphBlock{}); // two all-zero blocks
        EXPECT_EQ(s.Inputs.MorphTo, TAttractorMorphBlock{});
        return 0;
    });
    // Ok succeeds even though the setup dialog was closed with 0.
    EXPECT_TRUE(dialog.Ok());
    EXPECT_TRUE(ran);
}

TEST_F(AttractorMorph, RotationClipForBothKindsThroughTheService)
{
    RegisterAnimationDialogs();
    IAnimationDialogs *dialogs = Service<IAnimationDialogs>();
    ASSERT_NE(dialogs, nullptr);
    // A quaternion document gives the second kind of rotation clip.
    TQuatFractal quat(nullptr);

    struct Case
    {
        TCustomFractal *document;
        int press; // button to press, -1 none
        int32_t kind, direction;
    };
    // The attractor with no button pressed gives direction 0; button 4 gives direction 4; the
    // quaternion with button 6 gives akRotationDeg and direction 6.
    const Case cases[] = {{&doc, -1, akRotation, 0}, {&doc, 4, akRotation, 4}, {&quat, 6, akRotationDeg, 6}};
    for (const Case &c : cases) {
        ScriptedPrompts p;
        bool ran = false;
        p.dialog([&](QDialog &d) {
            auto &r = dynamic_cast<TAVI3Dattr2 &>(d);
            EXPECT_EQ(r.windowTitle(), QStringLiteral("Rotation clip setup"));
            EXPECT_GE(r.width(), CaptionWidth(r.windowTitle())); // the caption is not cut
            if (c.press >= 0) {
                // Button 3 is pressed first, so pressing the case's button must release it.
                r.DirectionButton(3)->click();
                r.DirectionButton(c.press)->click(); // one down at most
                EXPECT_FALSE(r.DirectionButton(3)->isChecked());
            }
            // The rotation dialog's Ok opens the setup dialog, which the second hook receives.
            r.Ok();
            return 1;
        });
        // Scripted dialogs are answered in order: this hook serves the setup dialog opened from
        // the rotation dialog.
        p.dialog([&](QDialog &d) {
            auto &s = dynamic_cast<TAVISetup &>(d);
            ran = true;
            EXPECT_EQ(s.AnimationKind, c.kind);
            EXPECT_EQ(s.EnableMask, 3u);
            EXPECT_EQ(s.Direction, c.direction);
            return 0;
        });
        // No parent widget is given; the dialogs are opened for the document alone.
        dialogs->RotationClip(nullptr, c.document);
        EXPECT_TRUE(ran);
    }
    // Rotation pairs differ between the kinds for the same button.
    float a1, b1, a2, b2;
    // The same button 4 and third argument 1 are asked of both kinds, so only the kind differs.
    RotationPair(akRotation, 4, 1, a1, b1);
    RotationPair(akRotationDeg, 4, 1, a2, b2);
    EXPECT_TRUE(a1 != a2 || b1 != b2);
}
