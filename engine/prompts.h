#pragma once
// The one way the program asks the user anything: message boxes, questions, file choosers and
// modal dialogs all go through the installed Prompts object. The GUI installs the widget
// implementation at start-up (app/prompts.h); tests install a ScriptedPrompts and script the
// answers. Nothing here includes a window header, so documents may ask too. GUI thread only:
// render threads report through posted messages, never through prompts.
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class QDialog; // run only through Prompts::runModal

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// A file or folder request. filterIndex is 1-based in and out (0: the first filter).
struct FileRequest
{
    QString caption;
    QString folder;        // start folder
    QString fileName;      // proposed name (save) or selection
    QString filter;        // "Fractal palette files (*.frp);;All files (*)"
    QString defaultSuffix; // added to a typed name without extension (save)
    int filterIndex = 0;
    bool mustExist = true; // open: path and file must exist
};

// Ends the current operation without a message (the caller's guard swallows it).
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "aborted"; }
};

class Prompts
{
public:
    virtual ~Prompts() = default;
    // A message box; the answer is the button chosen (Cancel/No when closed otherwise).
    // defaultButton is the button Enter presses; without one, the first of the box (Ok or Yes,
    // DefaultAnswer). A button the box does not have is ignored.
    virtual PromptAnswer message(const QString &caption, const QString &text, PromptIcon icon,
                                 PromptButtons buttons, std::optional<PromptAnswer> defaultButton = std::nullopt) = 0;
    // The chosen path, or empty when cancelled; request.filterIndex is updated.
    virtual QString openFileName(FileRequest &request) = 0;
    virtual QStringList openFileNames(FileRequest &request) = 0;
    virtual QString saveFileName(FileRequest &request) = 0;
    virtual QString folderName(const QString &caption, const QString &folder) = 0;
    // Shows a dialog modally; returns its result (QDialog::Accepted 1, Rejected 0).
    virtual int runModal(QDialog &dialog) = 0;
};

// The installed implementation; without one, a headless stand-in that writes messages to
// standard error, answers No / Cancel, chooses no file and rejects every dialog.
Prompts &prompts();
// Installs p (not owned); nullptr goes back to the headless stand-in. Returns the previous one.
Prompts *SetPrompts(Prompts *p);

// What a question nobody answers gets: Ok for a plain message, No for Yes/No, else Cancel.
PromptAnswer RefusalAnswer(PromptButtons buttons);
// The button Enter presses in a box with these buttons: the requested one when the box has it,
// else the box's first button (Ok, or Yes for the questions).
PromptAnswer DefaultAnswer(PromptButtons buttons, std::optional<PromptAnswer> requested = std::nullopt);

// Shortcuts with the program's conventions.
void ShowError(const QString &text, const QString &caption = QStringLiteral("Morvelle"));
void ShowMessage(const QString &text, const QString &caption = QStringLiteral("Morvelle"));
// A question with the question icon and Yes and No; true on Yes.
bool AskYesNo(const QString &text, const QString &caption = QStringLiteral("Morvelle"));
// Before a save writes file: when it exists, "Overwrite <file> ?" (Yes and No). True when the
// file may be written. The save dialogs leave this question to the program, which knows the
// file it will really write (a spot of its own kind, an image of the chosen type).
bool MayWriteOver(const QString &file);
int RunModal(QDialog &dialog);

// Runs action; an exception is shown in the standard error box (SilentAbort shows nothing).
// Returns false when the action ended by an exception. Every event handler that can throw
// runs inside this guard, so no exception crosses the event dispatch.
bool RunGuarded(const std::function<void()> &action, const QString &caption = QStringLiteral("Morvelle"));
