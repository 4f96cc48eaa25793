/*
 * Implements the prompts interface with Qt widgets: message boxes, file dialogs, a folder picker
 * and modal runs, each parented to the active window. File dialogs take their caption, folder,
 * filters, suffix, file name and filter number from a FileRequest and write the chosen filter
 * number back into it. InstallWidgetPrompts registers one static instance together with the dialog
 * shown when no compiler is found.
 */
#include "app/prompts.h"

#include "app/compilermissingdialog.h"
#include "app/modaldialogs.h"
#include "engine/compilercheck.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

QWidget *DialogParent()
{
    // This may be null when no application window is active, in which case dialogs have no parent.
    return QApplication::activeWindow();
}

QStringList FilterList(const QString &filter)
{
    // Filters are separated by ";;" as QFileDialog expects. An empty filter gives no entries
    // rather than one empty entry.
    return filter.isEmpty() ? QStringList() : filter.split(QStringLiteral(";;"));
}

void PrepareFileDialog(QFileDialog &d, const FileRequest &r, const QStringList &filters)
{
    if (!r.defaultSuffix.isEmpty())
        d.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        d.selectFile(r.fileName);
    // filterIndex counts from 1; 0 or an index out of range leaves the dialog's own choice. For
    // example, "Images (*.png);;All (*)" with an index of 2 selects "All (*)".
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        d.selectNameFilter(filters[r.filterIndex - 1]);
}

QStringList RunFileDialog(FileRequest &r, QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode)
{
    const QStringList filters = FilterList(r.filter);
    QFileDialog d(DialogParent(), r.caption, r.folder, r.filter);
    d.setAcceptMode(mode);
    d.setFileMode(fileMode);
    // A save asks before it writes over a file itself, about the file it really writes.
    d.setOption(QFileDialog::DontConfirmOverwrite, mode == QFileDialog::AcceptSave);
    PrepareFileDialog(d, r, filters);
    if (ExecModal(d) != QDialog::Accepted)
        return QStringList();
    // indexOf gives -1 when the selected filter is not in the list, so filterIndex becomes 0;
    // otherwise it counts from 1 again.
    r.filterIndex = static_cast<int>(filters.indexOf(d.selectedNameFilter())) + 1;
    return d.selectedFiles();
}

} // namespace

QString PromptBoxText(const QString &text)
{
    // The messages put a space before their closing "?" or "!"; a wrapped line must not leave
    // the mark alone on the next line, so those spaces do not break.
    static const QRegularExpression spaces(QStringLiteral(" +(?=[?!]+(?:\\s|$))"));
    QString shown = text;
    QRegularExpressionMatchIterator it = spaces.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Each matched space is replaced in place by a no-break space, so the length and positions
        // stay the same as in text. For example, "Save changes ?" keeps the space before "?" as
        // U+00A0. The match needs the marks to be followed by whitespace or the end of the text.
        for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i)
            shown[i] = QChar(0x00A0);
    }
    return shown;
}

PromptAnswer WidgetPrompts::message(const QString &caption, const QString &text, PromptIcon icon,
                                    PromptButtons buttons, std::optional<PromptAnswer> defaultButton)
{
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
    case PromptIcon::Information: i = QMessageBox::Information; break;
    case PromptIcon::Warning: i = QMessageBox::Warning; break;
    case PromptIcon::Error: i = QMessageBox::Critical; break;
    case PromptIcon::Question: i = QMessageBox::Question; break;
    case PromptIcon::None: break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case PromptButtons::Ok: b = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(i, caption, PromptBoxText(text), b, DialogParent());
    // DefaultAnswer decides which button receives Enter, based on the buttons and the requested
    // default.
    switch (DefaultAnswer(buttons, defaultButton)) {
    case PromptAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case PromptAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case PromptAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case PromptAnswer::No: box.setDefaultButton(QMessageBox::No); break;
    }
    switch (ExecModal(box)) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    // Escape or closing the box counts as No for a Yes/No box, which has no Cancel button, and as
    // Cancel for every other box.
    default: return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
}

QString WidgetPrompts::openFileName(FileRequest &request)
{
    // mustExist requires an existing file; otherwise any name is accepted, whether or not the file
    // exists.
    const QStringList f = RunFileDialog(request, QFileDialog::AcceptOpen,
                                        request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return f.isEmpty() ? QString() : f.first();
}

QStringList WidgetPrompts::openFileNames(FileRequest &request)
{
    return RunFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

QString WidgetPrompts::saveFileName(FileRequest &request)
{
    const QStringList f = RunFileDialog(request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    return f.isEmpty() ? QString() : f.first();
}

QString WidgetPrompts::folderName(const QString &caption, const QString &folder)
{
    return QFileDialog::getExistingDirectory(DialogParent(), caption, folder);
}

int WidgetPrompts::runModal(QDialog &dialog)
{
    return ExecModal(dialog);
}

void InstallWidgetPrompts()
{
    // The static instance lives until the program ends, so the pointer handed to SetPrompts stays
    // valid.
    static WidgetPrompts widgets;
    SetPrompts(&widgets);
    // The notice builds and runs its dialog only when it is called.
    CompilerMissingNotice = [] {
        TCompilerMissingDialog dialog;
        RunModal(dialog);
    };
}
