/*
 * Builds a fixed-size modal notice: a sunken panel holding a read-only, bold text box filled with
 * the lines from CompilerMissingLines, each one centred, and a Close button below it that accepts
 * the dialog. The children are placed by hand inside the 440 x 266 size rather than by a layout on
 * the dialog, and the finished dialog is moved to the centre of the primary screen.
 */
#include "app/compilermissingdialog.h"

#include "engine/compilercheck.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TCompilerMissingDialog::TCompilerMissingDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Morvelle 2.02 "));
    setFixedSize(440, 266);
    setModal(true);

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The panel covers all but the bottom 40 pixels, which are left for the Close button.
    panel->setGeometry(0, 0, width(), height() - 40);

    memo_ = new QPlainTextEdit(panel);
    memo_->setReadOnly(true);
    memo_->setFrameStyle(QFrame::NoFrame);
    QFont f = memo_->font();
    f.setBold(true);
    memo_->setFont(f);
    memo_->setPlainText(CompilerMissingLines().join(QLatin1Char('\n')));
    // Centre every line.
    QTextCursor c(memo_->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Merging the centred alignment into a selection of the whole document applies it to every
    // block, that is, to every line of the notice.
    c.mergeBlockFormat(centred);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(memo_);

    close_ = new QPushButton(QStringLiteral("&Close"), this);
    // Centred across the width and 6 pixels above the bottom edge: (440 - 77) / 2 = 181, and 266 -
    // 6 - 23 = 237.
    close_->setGeometry((width() - 77) / 2, height() - 6 - 23, 77, 23);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    close_->setDefault(true);
    close_->setFocus();

    // Without a primary screen, the dialog keeps its default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
