// GUI helpers: the zoom selection drawing, the topmost list, the widget prompts' dialog runner
// and message box text, the compiler-missing dialog and the room for a window's caption.
#include "app/captionwidth.h"
#include "app/compilermissingdialog.h"
#include "app/filterconfigform.h"
#include "tests/support/scriptedprompts.h"
#include "app/prompts.h"
#include "app/selectionframe.h"
#include "app/topmostmanager.h"
#include "engine/compilercheck.h"
#include "tests/support/guitest.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

QImage Draw(int style, bool cross)
{
    QImage img(48, 40, QImage::Format_RGB32);
    img.fill(kGrey);
    QPainter p(&img);
    DrawSelectionFrame(p, 10, 10, 30, 25, style, cross); // right and bottom exclusive
    return img;
}

} // namespace

TEST(SelectionFrame, FramesHandlesAndCross)
{
    QImage img = Draw(0, false);
    EXPECT_EQ(img.pixel(9, 15), kWhite);  // left frame at 1
    EXPECT_EQ(img.pixel(30, 15), kWhite); // right frame at 1 (right edge exclusive)
    EXPECT_EQ(img.pixel(20, 9), kWhite);
    EXPECT_EQ(img.pixel(20, 25), kWhite);
    EXPECT_EQ(img.pixel(10, 15), kGrey); // inside untouched
    EXPECT_EQ(img.pixel(8, 15), kGrey);
    // Handles: white outline, black inside, (l-3, t-3)..(l+2, t+2) exclusive.
    EXPECT_EQ(img.pixel(7, 7), kWhite);
    EXPECT_EQ(img.pixel(11, 11), kWhite);
    EXPECT_EQ(img.pixel(8, 8), kBlack);
    EXPECT_EQ(img.pixel(12, 12), kGrey);
    EXPECT_EQ(img.pixel(32, 27), kWhite); // bottom-right handle (r-2, b-2)..(r+3, b+3)
    EXPECT_EQ(img.pixel(30, 25), kBlack);
    EXPECT_EQ(img.pixel(33, 28), kGrey);

    img = Draw(2, false);
    EXPECT_EQ(img.pixel(9, 15), kWhite);
    EXPECT_EQ(img.pixel(8, 15), kBlack);

    img = Draw(8, false); // no frame, handles only
    EXPECT_EQ(img.pixel(9, 15), kGrey);
    EXPECT_EQ(img.pixel(7, 7), kWhite);

    img = Draw(0, true); // the diagonals invert what lies under them
    for (int x = 13; x < 27; ++x) {
        int inverted = 0;
        for (int y = 10; y < 25; ++y) {
            const QRgb c = img.pixel(x, y);
            EXPECT_TRUE(c == kGrey || c == qRgb(127, 127, 127)) << x << ' ' << y;
            inverted += c != kGrey;
        }
        EXPECT_GE(inverted, 1) << x; // both diagonals cross every column
    }
    EXPECT_EQ(img.pixel(20, 11), kGrey);
}

TEST(SelectionFrame, HatchedFramesAreWhiteOnOpaqueBlack)
{
    for (int style : {1, 3, 6}) {
        const QImage img = Draw(style, false);
        const int depth = style == 1 ? 1 : style == 3 ? 2 : 3;
        int whites = 0, blacks = 0;
        for (int k = 1; k <= depth; ++k)
            for (int x = 12; x < 28; ++x) {
                const QRgb c = img.pixel(x, 10 - k);
                EXPECT_TRUE(c == kWhite || c == kBlack) << style << ' ' << x << ' ' << k;
                whites += c == kWhite;
                blacks += c == kBlack;
            }
        EXPECT_GT(whites, 0) << style;
        EXPECT_GT(blacks, 0) << style;
        EXPECT_EQ(img.pixel(20, 10 - depth - 1), kGrey) << style;
    }
}

// A window leaving the list from its destructor is not shown again: its show handler would run
// on a window half destroyed.
TEST(TopMost, ToolWindowsBecomeWindowsOfTheAnchorAndAreNeverShownAgain)
{
    class Counted : public QWidget
    {
    public:
        using QWidget::QWidget;
        int shows = 0, hides = 0;

    protected:
        void showEvent(QShowEvent *) override { ++shows; }
        void hideEvent(QHideEvent *) override { ++hides; }
    };
    QWidget main;
    main.show();
    TTopMostManager m;
    m.SetAnchor(&main);
    auto *tool = new Counted(nullptr, Qt::Tool);
    m.Add(tool); // not shown yet: a window of the main window, still a tool window of its own
    EXPECT_EQ(tool->parentWidget(), &main);
    EXPECT_TRUE(tool->isWindow());
    EXPECT_EQ(tool->windowType(), Qt::Tool);
    tool->show();
    EXPECT_EQ(tool->shows, 1);

    // Listing, reordering, leaving and joining again change nothing about the window.
    QWidget other(nullptr, Qt::Tool);
    other.show();
    m.Add(&other); // already shown: it keeps its place as it is
    EXPECT_EQ(other.parentWidget(), nullptr);
    EXPECT_EQ(m.windows(), (QList<QWidget *>{tool, &other}));
    m.MoveLast(tool);
    EXPECT_EQ(m.windows(), (QList<QWidget *>{&other, tool}));
    const QRect where = tool->geometry();
    m.Remove(tool);
    m.Add(tool);
    m.Add(tool); // listed: nothing changes
    EXPECT_EQ(m.windows(), (QList<QWidget *>{&other, tool}));
    EXPECT_EQ(tool->shows, 1);
    EXPECT_EQ(tool->hides, 0);
    EXPECT_EQ(tool->geometry(), where);
    EXPECT_FALSE(tool->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QWidget unlisted;
    m.Remove(&unlisted); // does nothing
    EXPECT_EQ(m.windows().size(), 2);
    delete tool; // destroyed windows leave the list
    EXPECT_EQ(m.windows(), (QList<QWidget *>{&other}));
}

TEST(CompilerMissing, DialogGoesThroughTheRunner)
{
    InstallWidgetPrompts();
    const QStringList units = FormulaCompilerUnits;
    FormulaCompilerUnits = {"no-such-unit.pas"};

    ScriptedPrompts script; // scripts the runner the dialog goes through
    bool seen = false;
    script.dialog([&](QDialog &d) {
        auto *dlg = qobject_cast<TCompilerMissingDialog *>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return 0;
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), "Morvelle 2.02 ");
        EXPECT_EQ(dlg->size(), QSize(440, 266));
        EXPECT_EQ(dlg->closeButton()->text(), "&Close");
        EXPECT_EQ(dlg->closeButton()->geometry(), QRect((440 - 77) / 2, 266 - 6 - 23, 77, 23));
        EXPECT_TRUE(dlg->memo()->isReadOnly());
        EXPECT_TRUE(dlg->memo()->toPlainText().contains("One or more files not found !!!"));
        dlg->closeButton()->click();
        return dlg->result();
    });
    EXPECT_THROW(CheckFormulaCompiler("/"), SilentAbort);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(script.allAnswersUsed());
    FormulaCompilerUnits = units;
}

namespace {

// The lines of text wrapped at width pixels, as a message box's label wraps it.
QStringList WrappedLines(const QString &text, qreal width)
{
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

TEST(PromptBox, ClosingMarkNeverWrapsAlone)
{
    const QChar nbsp(0x00A0);
    const struct
    {
        const char *text, *shown;
    } cases[] = {
        {"Transformations was changed. Do you want to close without saving ?",
         "Transformations was changed. Do you want to close without saving\u00A0?"},
        {"Error in numeric !", "Error in numeric\u00A0!"},
        {"Overwrite a.frs ?\r\nIt will be lost !!", "Overwrite a.frs\u00A0?\r\nIt will be lost\u00A0!!"},
        {"Save  ?", "Save\u00A0\u00A0?"},
        {"What? Who?", "What? Who?"},          // no space: nothing to keep together
        {"Is a ?b the same", "Is a ?b the same"}, // a mark inside a word is no closing mark
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PromptBoxText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;

    // Wrapped where the plain text leaves the "?" alone, the shown text keeps it with its word.
    const QString question = QStringLiteral("Quaternion recovery spot was found. Do you want to load this spot ?");
    const qreal width = QFontMetricsF(QApplication::font()).horizontalAdvance(question.chopped(1)) + 1;
    ASSERT_EQ(WrappedLines(question, width).last(), QStringLiteral("?"));
    const QStringList shown = WrappedLines(PromptBoxText(question), width);
    EXPECT_NE(shown.last(), QStringLiteral("?"));
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("spot") + nbsp + QStringLiteral("?")));
}

// Enter in a real message box presses the button the question names as its default, or the
// box's first one; a default the box does not have is ignored.
TEST(PromptBox, EnterPressesTheDefaultButton)
{
    Prompts *previous = SetPrompts(nullptr);
    InstallWidgetPrompts();
    const struct
    {
        PromptButtons buttons;
        std::optional<PromptAnswer> requested;
        PromptAnswer expected;
    } cases[] = {
        {PromptButtons::YesNo, std::nullopt, PromptAnswer::Yes},
        {PromptButtons::YesNo, PromptAnswer::No, PromptAnswer::No},
        {PromptButtons::YesNo, PromptAnswer::Cancel, PromptAnswer::Yes},
        {PromptButtons::YesNoCancel, PromptAnswer::No, PromptAnswer::No},
        {PromptButtons::YesNoCancel, std::nullopt, PromptAnswer::Yes},
        {PromptButtons::OkCancel, PromptAnswer::Cancel, PromptAnswer::Cancel},
        {PromptButtons::Ok, std::nullopt, PromptAnswer::Ok},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(DefaultAnswer(c.buttons, c.requested), c.expected);
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            // The key goes where the window system sends it: the control with the focus.
            QWidget *focus = QApplication::focusWidget();
            DeliverKey(focus && focus->window() == box ? focus : box, Qt::Key_Return, Qt::NoModifier);
            pressed = true;
            if (box->isVisible()) // Enter did nothing: do not leave the test waiting
                box->close();
        });
        EXPECT_EQ(prompts().message(QStringLiteral("Morvelle"), QStringLiteral("Go on ?"), PromptIcon::Question,
                                    c.buttons, c.requested),
                  c.expected);
        EXPECT_TRUE(pressed);
    }
    SetPrompts(previous);
}

TEST(CaptionWidth, SmallWindowsWidenForTheirCaptions)
{
    EXPECT_GT(CaptionWidth(QStringLiteral("Fractal filters config")), CaptionWidth(QStringLiteral("Fractal")));

    // A window of little content is widened (and cannot be made narrower again) ...
    QDialog small;
    small.setWindowTitle(QStringLiteral("Rotation clip setup"));
    auto *layout = new QVBoxLayout(&small);
    layout->addWidget(new QPushButton(QStringLiteral("&Ok"), &small));
    small.resize(60, 80);
    KeepCaptionWhole(&small);
    const int caption = CaptionWidth(small.windowTitle());
    EXPECT_GE(small.width(), caption);
    small.resize(60, 80);
    EXPECT_GE(small.width(), caption);
    EXPECT_EQ(small.height(), 80);

    // ... a wide one keeps its width and the minimum its controls need.
    QDialog wide;
    wide.setWindowTitle(QStringLiteral("A"));
    auto *row = new QHBoxLayout(&wide);
    auto *edit = new QPlainTextEdit(&wide);
    edit->setMinimumWidth(600);
    row->addWidget(edit);
    wide.resize(700, 300);
    KeepCaptionWhole(&wide);
    EXPECT_EQ(wide.width(), 700);
    EXPECT_GE(wide.minimumWidth(), 600);

    TFltConfigForm filters;
    EXPECT_EQ(filters.windowTitle(), QStringLiteral("Fractal filters config"));
    EXPECT_GE(filters.width(), CaptionWidth(filters.windowTitle()));
}
