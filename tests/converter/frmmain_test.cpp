// The converter window, offscreen: texts and defaults, conversion to the
// clipboard, bad input, and staying alive while the clipboard holds our text.
#include "converter/frmmain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class ConverterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A known text put on the clipboard before each test lets the tests of bad or empty input
        // show that nothing was written over it.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        // Each message is kept as caption and text joined by a bar, the form that the bad-input
        // test compares against.
        window.showMessage = [this](const QString &caption, const QString &text) {
            messages << caption + QStringLiteral("|") + text;
        };
        // Counting calls here, instead of ending anything, lets tests check whether and how often
        // the window asked to end the program.
        window.endProgram = [this] { ++ends; };
        window.show();
    }

    // Converts as a user would: type the formula, click Convert, then process pending events so
    // that clipboard changes and hiding have taken effect before the test looks.
    void Convert(const QString &input)
    {
        window.txtFormula->setText(input);
        window.cmdConvert->click();
        QCoreApplication::processEvents();
    }

    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    TfrmMain window;
    QStringList messages;
    int ends = 0;
};

} // namespace

TEST_F(ConverterWindow, CaptionControlsAndDefaults)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Formula Parser for MV"));
    EXPECT_EQ(window.objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(window.txtFormula->text(), QStringLiteral("z*z+c"));
    EXPECT_EQ(window.txtFormula->toolTip(), QStringLiteral("Enter expression here"));
    EXPECT_EQ(window.txtFormula->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(window.chkModifyZ->text(), QStringLiteral("Modify Z"));
    EXPECT_EQ(window.chkModifyZ->toolTip(), QStringLiteral("If unchecked-returns value in T0"));
    EXPECT_EQ(window.chkClose->text(), QStringLiteral("Close on conversion"));
    EXPECT_EQ(window.chkIndent->text(), QStringLiteral("Indent Output"));
    EXPECT_EQ(window.cmdConvert->text(), QStringLiteral("Convert  -  output to clipboard"));
    EXPECT_EQ(window.cmdConvert->toolTip(), QStringLiteral("OutPut to Clipboard"));
    // Close on conversion starts checked, so any test that converts successfully without
    // unchecking it sees the window hide.
    EXPECT_TRUE(window.chkModifyZ->isChecked());
    EXPECT_TRUE(window.chkClose->isChecked());
    EXPECT_TRUE(window.chkIndent->isChecked());
}

TEST_F(ConverterWindow, ConvertPutsTheTextOnTheClipboard)
{
    window.chkClose->setChecked(false);
    Convert(QStringLiteral("z*z+c"));
    // With indent on, every line, the last one included, is followed by CR LF and two spaces.
    EXPECT_EQ(Clipboard(), QStringLiteral("// z*z+c\r\n  Z:=CSqr(Z);\r\n  Z:=CAdd(Z,C);\r\n  "));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ends, 0);

    // The options apply to the next conversion.
    window.chkIndent->setChecked(false);
    window.chkModifyZ->setChecked(false);
    Convert(QStringLiteral("z*z+c"));
    // Without indent the lines end in a bare CR LF, and keeping Z first copies it into T0.
    EXPECT_EQ(Clipboard(), QStringLiteral("// z*z+c\r\nT0:=Z;\r\nT0:=CSqr(T0);\r\nT0:=CAdd(T0,C);\r\n"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConverterWindow, BadInputShowsItsNumberAndKeepsTheClipboard)
{
    // Each failed conversion adds one message with the parser's error number: 4 for the leading
    // minus and 7 for the dot.
    Convert(QStringLiteral("-z"));
    Convert(QStringLiteral("z*0.5"));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Formaua parser for MV|Bad Input: 4"),
                                     QStringLiteral("Formaua parser for MV|Bad Input: 7")}));
    EXPECT_EQ(Clipboard(), QStringLiteral("earlier text"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ends, 0);
}

TEST_F(ConverterWindow, EmptyInputDoesNothing)
{
    Convert(QString());
    Convert(QStringLiteral("   "));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Clipboard(), QStringLiteral("earlier text"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ends, 0);
}

// With "Close on conversion" the window goes, but the program lives on until
// another program takes the clipboard, so the text is not lost.
TEST_F(ConverterWindow, CloseOnConversionWaitsForTheClipboardHandOver)
{
    Convert(QStringLiteral("2*z"));
    EXPECT_EQ(Clipboard(), QStringLiteral("// 2*z\r\n  Z:=CMulR(Z,2);\r\n  "));
    EXPECT_FALSE(window.isVisible());
    // The window is hidden, but the program is still waiting and has not asked to end.
    EXPECT_TRUE(window.IsHandingOver());
    EXPECT_EQ(ends, 0);

    // Another text on the clipboard, once events are processed, is what ends the wait and asks for
    // the end exactly once.
    QGuiApplication::clipboard()->setText(QStringLiteral("someone else's text"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(window.IsHandingOver());
}

TEST_F(ConverterWindow, SecondStartBringsTheHiddenWindowBack)
{
    // Even "z", which yields no operation lines, converts successfully and so hides the window to
    // wait.
    Convert(QStringLiteral("z"));
    ASSERT_TRUE(window.IsHandingOver());
    // BringToFront both shows the window again and cancels the wait.
    window.BringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsHandingOver());
    // No longer waiting: a clipboard change does not end the program.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
}

TEST_F(ConverterWindow, ClosingTheWindowEndsTheProgram)
{
    // Closing the window asks for the end through the recorder straight away.
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
}
