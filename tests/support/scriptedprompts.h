#pragma once
// The prompts of the tests: answers from scripts in order and records every request.
#include "engine/prompts.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// A test double: answers from scripts in order, records every request.
class ScriptedPrompts : public Prompts
{
public:
    struct Call
    {
        enum Kind { Message, OpenFile, OpenFiles, SaveFile, Folder, Dialog } kind;
        QString caption;
        QString text; // message text, or the request's folder
        PromptIcon icon = PromptIcon::None;
        PromptButtons buttons = PromptButtons::Ok;
        // The button Enter would press (DefaultAnswer of the request).
        PromptAnswer defaultButton = PromptAnswer::Ok;
    };

    ScriptedPrompts() : previous_(SetPrompts(this)) {}
    ~ScriptedPrompts() override { SetPrompts(previous_); }
    ScriptedPrompts(const ScriptedPrompts &) = delete;
    ScriptedPrompts &operator=(const ScriptedPrompts &) = delete;

    ScriptedPrompts &answer(PromptAnswer a) { answers_.push_back(a); return *this; }
    ScriptedPrompts &file(const QString &path) { files_.push_back(path); return *this; }
    ScriptedPrompts &files(const QStringList &paths) { fileLists_.push_back(paths); return *this; }
    // The next modal dialog goes to handler, which may fill it in and returns its result.
    ScriptedPrompts &dialog(std::function<int(QDialog &)> handler)
    {
        dialogs_.push_back(std::move(handler));
        return *this;
    }

    // Called with every message as it is asked, while the asker waits for the answer.
    std::function<void(const Call &)> onMessage;

    const std::vector<Call> &calls() const { return calls_; }
    // The names the save requests proposed, in order.
    const QStringList &proposedNames() const { return proposedNames_; }
    // Requests that found no scripted answer (they got No / Cancel / nothing / Rejected).
    int unanswered() const { return unanswered_; }
    bool allAnswersUsed() const
    {
        return answers_.empty() && files_.empty() && fileLists_.empty() && dialogs_.empty();
    }

    PromptAnswer message(const QString &caption, const QString &text, PromptIcon icon, PromptButtons buttons,
                         std::optional<PromptAnswer> defaultButton = std::nullopt) override;
    QString openFileName(FileRequest &request) override;
    QStringList openFileNames(FileRequest &request) override;
    QString saveFileName(FileRequest &request) override;
    QString folderName(const QString &caption, const QString &folder) override;
    int runModal(QDialog &dialog) override;

private:
    Prompts *previous_;
    std::deque<PromptAnswer> answers_;
    std::deque<QString> files_;
    std::deque<QStringList> fileLists_;
    std::deque<std::function<int(QDialog &)>> dialogs_;
    std::vector<Call> calls_;
    QStringList proposedNames_;
    int unanswered_ = 0;
};
