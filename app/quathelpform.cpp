/*
 * Builds the quaternion help window: a stay-on-top dialog centred on the primary screen, holding a
 * read-only rich-text view filled with QuaternionHelpText. The text is fixed HTML describing the
 * quaternion type, the variables, the operators and the bailout test of the formula language. The
 * constructor only builds the window; the caller shows it.
 */
#include "app/quathelpform.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

QString QuaternionHelpText()
{
    // The string is parsed as HTML by setHtml, so entities such as &gt; and &sup2; display as ">"
    // and a superscript two.
    return QStringLiteral(
        "<h3>Formula Compiler (quaternions) quick help</h3>"
        "<p><b>4D complex numbers</b><br>"
        "TQuat = array[0..3] of Single; Q[0], Q[1], Q[2], Q[3] are the parts r, i, j and k.</p>"
        "<p><b>Parameters</b><br>"
        "Q - the value, and the result of the formula;<br>"
        "C - the Julia value, always used, set before every pixel;<br>"
        "P1, P2 - parameters (read-only);<br>"
        "Fn1, Fn2 - functions for FuncDisp (read-only);<br>"
        "qA1, qA2, qA3, qA4 - your own values, zero before the first iteration;<br>"
        "BailOut - the bailout value (read-only);<br>"
        "QPixel - the initial value of Q (read-only);<br>"
        "iter_number - the current iteration, at most MaxIter.</p>"
        "<p><b>Operators</b><br>"
        "FuncDisp(Fn1 or Fn2, Q) - the chosen function of Q;<br>"
        "QAdd, QSub, QSqr, QMul - sum, difference, square, product;<br>"
        "QRev - 1/q; QDiv - quotient;<br>"
        "QDivR, QSubR, QMulR - a quaternion and a real;<br>"
        "QExp, QLog, QPow, QSqrt, QSqrt3 (cube root);<br>"
        "QModule - r&sup2; + i&sup2; + j&sup2; + k&sup2;.</p>"
        "<p><b>Bailout test</b><br>"
        "The formula ends the loop itself. By default:<br>"
        "<tt>If QModule(Q) &gt; BailOut Then EndLoop:=True;</tt><br>"
        "Other examples:<br>"
        "<tt>If Abs(Q[0]) &gt; BailOut Then EndLoop:=True;</tt><br>"
        "<tt>If Q[0]*Q[0]+Q[1]*Q[1] &gt; BailOut Then EndLoop:=True;</tt></p>");
}

THelpForm::THelpForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Quaternion functions"));
    resize(551, 339);
    // rect() is the 551 x 339 set just before, so resize must come first for the centring to be
    // correct. Centring is skipped when there is no primary screen.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setReadOnly(true);
    // The text uses a monospaced font at 11 pixels. With NoWrap, long code lines scroll sideways
    // instead of breaking.
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(11);
    RichEdit1->setFont(f);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHtml(QuaternionHelpText());
    lay->addWidget(RichEdit1);
}
