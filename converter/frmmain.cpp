/*
 * Builds the converter window: a formula line, three option boxes and a button that runs
 * ConvertExpression and puts the result on the clipboard. After a conversion with "Close on
 * conversion" checked, the window hides and a hand-over starts: a single-shot timer and a
 * dataChanged connection wait until another program owns the clipboard, and then Finish ends the
 * program through endProgram. Closing the window takes the same path while the clipboard still
 * shows heldText. BringToFront and each new conversion cancel a pending hand-over.
 */
#include "converter/frmmain.h"

#include "converter/formulaparser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

QString TfrmMain::Caption()
{
    return QStringLiteral("Formula Parser for MV");
}

QString TfrmMain::ErrorCaption()
{
    return QStringLiteral("Formaua parser for MV");
}

TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Caption());

    txtFormula = new QLineEdit(QStringLiteral("z*z+c"), this);
    txtFormula->setObjectName(QStringLiteral("txtFormula"));
    txtFormula->setToolTip(QStringLiteral("Enter expression here"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    txtFormula->setFont(font);

    chkModifyZ = new QCheckBox(QStringLiteral("Modify Z"), this);
    chkModifyZ->setObjectName(QStringLiteral("chkModifyZ"));
    chkModifyZ->setToolTip(QStringLiteral("If unchecked-returns value in T0"));
    chkModifyZ->setChecked(true);

    chkClose = new QCheckBox(QStringLiteral("Close on conversion"), this);
    chkClose->setObjectName(QStringLiteral("chkClose"));
    chkClose->setChecked(true);

    chkIndent = new QCheckBox(QStringLiteral("Indent Output"), this);
    chkIndent->setObjectName(QStringLiteral("chkIndent"));
    chkIndent->setChecked(true);

    cmdConvert = new QPushButton(QStringLiteral("Convert  -  output to clipboard"), this);
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    cmdConvert->setToolTip(QStringLiteral("OutPut to Clipboard"));

    auto *options = new QHBoxLayout;
    options->addWidget(chkModifyZ);
    options->addWidget(chkClose);
    options->addWidget(chkIndent);
    options->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtFormula);
    layout->addLayout(options);
    layout->addWidget(cmdConvert);

    connect(cmdConvert, &QPushButton::clicked, this, &TfrmMain::cmdConvertClick);

    // The default message is modal: it blocks until OK is pressed.
    showMessage = [this](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    // main turns off quitting on the last window closed, so this call is the only way the program
    // ends.
    endProgram = [] { QCoreApplication::quit(); };

    // When the timer fires, Finish ends the program even if the clipboard is still ours, so a
    // hidden converter lives at most HandOverTimeoutMs (30 minutes).
    handOverTimer.setSingleShot(true);
    handOverTimer.setInterval(HandOverTimeoutMs);
    connect(&handOverTimer, &QTimer::timeout, this, &TfrmMain::Finish);

    FormLoad();
}

void TfrmMain::FormLoad()
{
    chkIndent->setChecked(true);
    // The height passed is 0, so only the width is raised: the window is at least 420 pixels wide,
    // and the height stays as sizeHint gives it.
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

void TfrmMain::errh(int n)
{
    // For example, n = 3 shows "Bad Input: 3".
    showMessage(ErrorCaption(), QStringLiteral("Bad Input: ") + QString::number(n));
}

void TfrmMain::cmdConvertClick()
{
    ConvertOptions options;
    options.modifyZ = chkModifyZ->isChecked();
    options.indent = chkIndent->isChecked();
    const ConvertResult result = ConvertExpression(txtFormula->text(), options);
    switch (result.status) {
    case ConvertResult::Empty:
        // Nothing was converted: no message, and the clipboard is untouched.
        return;
    case ConvertResult::Failed:
        errh(result.error);
        if (result.error == 8)  // internal fault: the conversion cannot go on
            Finish();
        return;
    case ConvertResult::Ok:
        break;
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    // Ends an earlier hand-over, so its timer and connection stop before the new text is set; a
    // fresh hand-over starts only if the window hides.
    EndHandOver();
    clipboard->setText(result.text);
    // Kept so HoldsClipboard can tell later whether the clipboard still shows this text.
    heldText = result.text;
    if (chkClose->isChecked()) {
        hide();
        BeginHandOver();
    }
}

bool TfrmMain::HoldsClipboard() const
{
    if (heldText.isEmpty())
        return false;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Both must hold: another program that copies the same text owns the clipboard, so this
    // returns false.
    return clipboard->ownsClipboard() && clipboard->text() == heldText;
}

// The text on the clipboard belongs to this process: ending now would lose it
// on systems without a clipboard keeper. So the window goes away, the program
// stays until another program owns the clipboard, or the time-out passes.
void TfrmMain::BeginHandOver()
{
    // Clears any earlier connection first, so the slot is never connected twice and the timer
    // restarts from its full interval.
    EndHandOver();
    handingOver = true;
    clipboardConnection = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                  &TfrmMain::ClipboardChanged);
    handOverTimer.start();
}

void TfrmMain::EndHandOver()
{
    handingOver = false;
    handOverTimer.stop();
    if (clipboardConnection)
        disconnect(clipboardConnection);
    clipboardConnection = {};
}

void TfrmMain::ClipboardChanged()
{
    if (QGuiApplication::clipboard()->ownsClipboard())
        return;  // our own text still
    Finish();
}

void TfrmMain::Finish()
{
    EndHandOver();
    if (endProgram)
        endProgram();
}

void TfrmMain::BringToFront()
{
    // A window that is shown again stays until it is closed once more.
    EndHandOver();
    show();
    // Only the minimized bit is cleared; the other state bits are kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (HoldsClipboard()) {
        // The close is refused, so the process keeps the clipboard while hidden.
        event->ignore();
        hide();
        BeginHandOver();
        return;
    }
    event->accept();
    Finish();
}
