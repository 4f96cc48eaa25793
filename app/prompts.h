#pragma once
// The widget implementation of the prompts interface (engine/prompts.h): Qt message boxes,
// file dialogs and modal dialogs, with the topmost tool windows lowered while they are shown.
#include "engine/prompts.h"

class WidgetPrompts : public Prompts
{
public:
    PromptAnswer message(const QString &caption, const QString &text, PromptIcon icon, PromptButtons buttons,
                         std::optional<PromptAnswer> defaultButton = std::nullopt) override;
    QString openFileName(FileRequest &request) override;
    QStringList openFileNames(FileRequest &request) override;
    QString saveFileName(FileRequest &request) override;
    QString folderName(const QString &caption, const QString &folder) override;
    int runModal(QDialog &dialog) override;
};

// The text a message box shows for a message: the spaces before a closing "?" or "!" do not
// break, so the mark never wraps onto a line of its own.
QString PromptBoxText(const QString &text);

// Installs the one WidgetPrompts and the compiler-missing dialog; called once at start-up,
// right after the application object exists.
void InstallWidgetPrompts();
