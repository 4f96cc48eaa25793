/*
 * Builds HTML descriptions of the attractor formula types and shows them in a small tool window
 * that keeps its place between sessions. AttractorInfoText turns a resource name such as
 * "attinfo07" into a type number, and Build puts together a heading, the equations and a note for
 * that type. TAttractorInfoForm::LoadResource puts that HTML into a read-only, unwrapped rich
 * edit, then FitText grows the window so the text fits on the screen. The place is read from the
 * "AttrInfoForm" section of fractal.ini in the profile folder when the window is built, and
 * written back there when it is closed.
 */
#include "kinds/attractorinfo.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/topmostmanager.h"
#include "engine/attractormaps.h"
#include "platform/inifile.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <stdexcept>

namespace {

const char *const kSection = "AttrInfoForm";

QString SettingsFile()
{
    // With no profile folder the result is an empty string, and both the constructor and
    // closeEvent then skip the ini file. The file name is added straight after the folder text.
    return ProfileFolder.isEmpty() ? QString() : ProfileFolder + QStringLiteral("fractal.ini");
}

// The names in an equation in red bold; the equation itself in a fixed-pitch font.
QString Equation(const QString &text)
{
    // Matches the parameter names the equations use, for example A[i,01], A[3,12], P[i] and A07.
    // The capture group is what \1 puts back inside the bold red markup.
    static const QRegularExpression names(QStringLiteral(R"((A\[[1-5ik],\d\d\]|P\[[1-5ik]\]|A\d\d))"));
    // Escaping comes before the markup is added, so only the tags added here act as HTML. Escaping
    // leaves letters, digits and brackets as they are, so the names still match afterwards.
    QString html = text.toHtmlEscaped();
    html.replace(names, QStringLiteral("<b><font color=\"#ff0000\">\\1</font></b>"));
    // A pre block keeps the equation lines apart and the columns lined up.
    return QStringLiteral("<pre style=\"font-family: monospace\">") + html + QStringLiteral("</pre>");
}

} // namespace

// The type's name as the Attractor menu shows it, without the menu's "NN. " number, except
// where the menu's short name says something else than the equations below it: the heading
// names what the equations compute.
QString AttractorInfoTitle(int type)
{
    if (type == 4)
        return QStringLiteral("X + Y + Z + (X*X + Y*Y + Z*Z)"); // the menu: X*X * Y*Y * Z*Z
    const TAttractorMapEntry *entry = AttractorMapEntry(type);
    // For a type with no map entry the title is empty, and Heading then shows "Formula N ():".
    QString title = entry ? QString::fromLatin1(entry->Caption) : QString();
    // Drops a leading number and its dot and spaces, so a caption like "12. Name" becomes "Name".
    title.remove(QRegularExpression(QStringLiteral(R"(^\d+\.\s*)")));
    return title;
}

namespace {

QString Heading(int type)
{
    // The title is escaped because it is placed inside HTML here.
    return QStringLiteral("<p><b><u>Formula %1 (%2):</u></b></p>").arg(type).arg(AttractorInfoTitle(type).toHtmlEscaped());
}

QString Text(const QString &s)
{
    return QStringLiteral("<p>") + s.toHtmlEscaped() + QStringLiteral("</p>");
}

// newX, newY, newZ over the rows k = 1..rows of a term list whose coefficients are A[k,01] ..
QString RowFormula(int rows, const QStringList &terms, const QString &constant)
{
    // There are only three axis names, so rows must be 1 to 3. Every caller passes 3.
    const char *axes[3] = {"newX", "newY", "newZ"};
    QString lines;
    for (int k = 1; k <= rows; ++k) {
        QString line = QString::fromLatin1(axes[k - 1]) + QStringLiteral(" = ") + constant;
        for (int c = 0; c < terms.size(); ++c) {
            // The " + " is left out only before the first term when the constant is empty. With
            // type 3 this gives "newX = A[1,01] + A[1,02]X"; with type 11 it gives "newX = 0.0001
            // + A[1,01]X".
            if (!line.endsWith(QStringLiteral("= ")))
                line += QStringLiteral(" + ");
            // The coefficient number is the term's place plus one, padded to two digits, so c = 9
            // gives "A[1,10]".
            line += QStringLiteral("A[%1,%2]").arg(k).arg(c + 1, 2, 10, QLatin1Char('0')) + terms[c];
        }
        lines += line + QLatin1Char('\n');
    }
    return Equation(lines);
}

// newX, newY, newZ with the coefficient numbers of each axis (A01 ..) and an extra term.
QString AxisFormula(const QString &constant, const std::array<std::array<int, 4>, 3> &numbers,
                    const QStringList &parts, int count, const std::array<QString, 3> &extra)
{
    const char *axes[3] = {"newX", "newY", "newZ"};
    QString lines;
    for (int a = 0; a < 3; ++a) {
        QString line = QString::fromLatin1(axes[a]) + QStringLiteral(" = ") + constant;
        // count must not be more than 4, the width of each row of numbers. Type 2 gives "newX =
        // 0.0001 + A01X + A04Y + A07Z + XYZ". The parts of type 9 start with a space, which gives
        // "A01 Sin(X)".
        for (int i = 0; i < count; ++i)
            line += QStringLiteral(" + A%1").arg(numbers[a][i], 2, 10, QLatin1Char('0')) + parts[i];
        // Types 4 and 9 pass {}, which is three empty strings, so those lines get no extra term.
        line += extra[a];
        lines += line + QLatin1Char('\n');
    }
    return Equation(lines);
}

QString Build(int type)
{
    // This note closes every formula text that is built.
    const QString where = Text(QStringLiteral("X, Y, Z are the coordinates of the current point; the names in red "
                                              "are the parameters that the parameter editor changes."));
    switch (type) {
    case 1: {
        QString s = Heading(1) +
                    Text(QStringLiteral("Five sets of coefficients, i = 1..5; each step chooses set i with the "
                                        "probability P[i]:"));
        s += Equation(QStringLiteral("P[i]\n"
                                     "newX = A[i,01]X + A[i,02]Y + A[i,03]Z + A[i,04]\n"
                                     "newY = A[i,05]X + A[i,06]Y + A[i,07]Z + A[i,08]\n"
                                     "newZ = A[i,09]X + A[i,10]Y + A[i,11]Z + A[i,12]\n"));
        return s + where;
    }
    case 2:
        return Heading(2) +
               AxisFormula(QStringLiteral("0.0001"), {{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
                           {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, 3,
                           {QStringLiteral(" + XYZ"), QStringLiteral(" + XYZ"), QStringLiteral(" + XYZ")}) +
               where;
    case 3:
        return Heading(3) +
               RowFormula(3,
                          {QString(), QStringLiteral("X"), QStringLiteral("XX"), QStringLiteral("XY"),
                           QStringLiteral("XZ"), QStringLiteral("Y"), QStringLiteral("YY"), QStringLiteral("YZ"),
                           QStringLiteral("Z"), QStringLiteral("ZZ")},
                          QString()) +
               where;
    case 4:
        return Heading(4) +
               AxisFormula(QStringLiteral("0.001"), {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
                           {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                            QStringLiteral("(XX + YY + ZZ)")},
                           4, {}) +
               where;
    case 5:
        return Heading(5) +
               Equation(QStringLiteral("newX = Sin(A01 t)Cos(A02 t) + A03 A04 + Sin(A05 t)Cos(A06 t)\n"
                                       "newY = Sin(A07 t)Cos(A08 t) + A09 A10 + Sin(A11 t)Cos(A12 t)\n"
                                       "newZ = Sin(A13 t)Cos(A14 t) + A15 A16 + Sin(A17 t)Cos(A18 t)\n")) +
               Text(QStringLiteral("t is the iteration number.")) + where;
    case 6:
        return Heading(6) +
               AxisFormula(QStringLiteral("0.001"), {{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
                           {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, 3,
                           {QStringLiteral(" + XY + YZ"), QStringLiteral(" + XY + YZ"),
                            QStringLiteral(" + XY + YZ")}) +
               where;
    case 7:
        return Heading(7) +
               RowFormula(3,
                          {QString(), QStringLiteral("X"), QStringLiteral("XY"), QStringLiteral("XZ"),
                           QStringLiteral("Y"), QStringLiteral("YX"), QStringLiteral("YZ"), QStringLiteral("Z"),
                           QStringLiteral("ZX"), QStringLiteral("ZY")},
                          QString()) +
               where;
    case 8:
        return Heading(8) +
               AxisFormula(QStringLiteral("0.0001"), {{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
                           {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, 3,
                           {QStringLiteral(" + Sin(X)Cos(X)"), QStringLiteral(" + Sin(Y)Cos(Y)"),
                            QStringLiteral(" + Sin(Z)Cos(Z)")}) +
               where;
    case 9:
        return Heading(9) +
               AxisFormula(QStringLiteral("0.0001"), {{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
                           {QStringLiteral(" Sin(X)"), QStringLiteral(" Cos(Y)"), QStringLiteral(" Z")}, 3,
                           {}) +
               where;
    case 10:
        return Heading(10) +
               Equation(QStringLiteral("newX = 0.0001 + A01 X Sin(X) + A04 Y Sin(Y) + A07 Z Sin(Z)\n"
                                       "newY = 0.0001 + A02 X Cos(X) + A05 Y Cos(Y) + A08 Z Cos(Z)\n"
                                       "newZ = 0.0001 + A03X + A06Y + A09Z\n")) +
               where;
    case 11:
        return Heading(11) +
               RowFormula(3,
                          {QStringLiteral("X"), QStringLiteral("XX"), QStringLiteral("XY"), QStringLiteral("XZ"),
                           QStringLiteral("Y"), QStringLiteral("YY"), QStringLiteral("YZ"), QStringLiteral("Z"),
                           QStringLiteral("ZZ")},
                          QStringLiteral("0.0001")) +
               where;
    case 12:
        return Heading(12) +
               AxisFormula(QStringLiteral("0.001"), {{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
                           {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, 3,
                           {QStringLiteral(" + XY + YZ + Sin(X)Cos(X)"), QStringLiteral(" + XY + YZ + Sin(Y)Cos(Y)"),
                            QStringLiteral(" + XY + YZ + Sin(Z)Cos(Z)")}) +
               where;
    case 13:
        return Heading(13) +
               Equation(QStringLiteral("newX = 0.0001 + A01 X Cos(X) + A02 Y Cos(X) + A03 Z Cos(X) + A04 XYZ\n"
                                       "newY = 0.0001 + A05 X Cos(Y) + A06 Y Cos(Y) + A07 Z Cos(Y) + A08 XYZ\n"
                                       "newZ = 0.0001 + A09 X Cos(Z) + A10 Y Cos(Z) + A11 Z Cos(Z) + A12 XYZ\n")) +
               where;
    // Types outside 1..13 give an empty text, which LoadResource turns into an exception.
    default:
        return QString();
    }
}

} // namespace

QString AttractorInfoText(const QString &name)
{
    // The name must be "attinfo" followed by exactly two digits, in any case. "AttInfo07" gives 7,
    // while "attinfo7" gives no match.
    static const QRegularExpression pattern(QStringLiteral("^attinfo(\\d\\d)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return QString();
    // Names such as "attinfo00" or "attinfo14" match the pattern but still give an empty text from
    // Build.
    return Build(m.captured(1).toInt());
}

TAttractorInfoForm::TAttractorInfoForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Formula info"));
    setMinimumSize(420, 128);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(1, 1, 1, 1);
    RichEdit1 = new QTextEdit(Panel1);
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    // Equation lines are never broken. That is why FitText sizes the window from the document's
    // ideal width.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    // Both scroll bars are always shown, so FitText can always count their sizes into the space
    // around the text, whether or not the text overflows.
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inner->addWidget(RichEdit1);
    layout->addWidget(Panel1);

    // These defaults apply when there is no profile folder or a key is missing.
    int left = 32, top = 32, width = 420, height = 128;
    if (const QString file = SettingsFile(); !file.isEmpty()) {
        const IniFile ini(file);
        left = ini.readInteger(QString::fromLatin1(kSection), QStringLiteral("Left"), left);
        top = ini.readInteger(QString::fromLatin1(kSection), QStringLiteral("Top"), top);
        width = ini.readInteger(QString::fromLatin1(kSection), QStringLiteral("Width"), width);
        height = ini.readInteger(QString::fromLatin1(kSection), QStringLiteral("Height"), height);
    }
    // Paired with TopMostRemove in the destructor.
    TopMostAdd(this);
    // A stored size below 420 x 128 is raised to that minimum.
    RestorePlace(this, QPoint(left, top), QSize(std::max(width, 420), std::max(height, 128)));
}

TAttractorInfoForm::~TAttractorInfoForm()
{
    TopMostRemove(this);
}

void TAttractorInfoForm::LoadResource(const QString &name)
{
    // Clearing first means an unknown name leaves the edit empty before the exception is thrown.
    // Callers must catch std::runtime_error.
    RichEdit1->clear();
    const QString html = AttractorInfoText(name);
    if (html.isEmpty())
        throw std::runtime_error(QStringLiteral("Resource %1 not found").arg(name).toStdString());
    RichEdit1->setHtml(html);
    // Runs after setHtml, so the document's sizes are those of the new text.
    FitText();
}

void TAttractorInfoForm::FitText()
{
    // The stored size is the least the window opens with; it grows until the whole text shows
    // (equations are not wrapped), as far as the screen's working area from its place allows.
    // What the window adds around the text: the frames and margins the layout puts around the
    // rich edit (its geometry is set even while the window is hidden), and inside it its frame
    // and its two scroll bars.
    layout()->activate();
    Panel1->layout()->activate();
    // The frame is counted on both sides of the edit.
    const int frame = 2 * RichEdit1->frameWidth();
    // The window size minus the edit size gives the panel frame and the layout margins.
    const QSize chrome = size() - RichEdit1->size() +
                         QSize(frame + RichEdit1->verticalScrollBar()->sizeHint().width(),
                               frame + RichEdit1->horizontalScrollBar()->sizeHint().height());
    QTextDocument *text = RichEdit1->document();
    // The width is the ideal line width plus the document margin on both sides. The height is the
    // height of the laid-out document.
    const QSize wanted = QSize(static_cast<int>(std::ceil(text->idealWidth() + 2 * text->documentMargin())),
                               static_cast<int>(std::ceil(text->size().height()))) +
                         chrome;
    // Without a screen, the window may grow to the full wanted size.
    QSize room = wanted;
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        const QRect frame = frameGeometry();
        const QSize decoration = frame.size() - size();
        // The room runs from the window's outer left and top edges, or the area's edges if those
        // are further in, to the area's right and bottom. The decoration is then taken off to get
        // client size. For example, an area from 0 to 1919 with the frame at x = 1500 and a
        // decoration width of 16 gives a room width of 404.
        room = QSize(area.right() + 1 - std::max(frame.left(), area.left()),
                     area.bottom() + 1 - std::max(frame.top(), area.top())) -
               decoration;
    }
    // The window never shrinks here. For example, when wanted is 700 but room is 404 and the
    // window is already 420 wide, the width stays 420. It also never goes below the minimum size.
    resize(size().expandedTo(wanted.boundedTo(room)).expandedTo(minimumSize()));
}

void TAttractorInfoForm::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; it keeps its text for the next time.
    event->ignore();
    // Ignoring the event and hiding keeps the widget and its members alive, so LoadResource can be
    // called again later.
    hide();
    const TMainSettings &s = MainSettings();
    const QString file = SettingsFile();
    // The place is written only when KeepPosition is set, there is a profile folder, and both
    // autosave and save-last-position are on.
    if (!KeepPosition || file.isEmpty() || !s.Autosave || !s.SaveLastPos)
        return;
    try {
        IniFile ini(file);
        // The four writes are collected and then written together by updateFile.
        ini.setAutoFlush(false);
        const QString section = QString::fromLatin1(kSection);
        // The stored place comes from StoredPlace, while the size is the client width and height,
        // which the constructor reads back as the size.
        const QPoint place = StoredPlace(this);
        ini.writeInteger(section, QStringLiteral("Left"), place.x());
        ini.writeInteger(section, QStringLiteral("Top"), place.y());
        ini.writeInteger(section, QStringLiteral("Width"), width());
        ini.writeInteger(section, QStringLiteral("Height"), height());
        ini.updateFile();
    } catch (const std::exception &) {
        // The place is not worth an error box when fractal.ini cannot be written.
    }
}
