/*
 * Records every prompt request in calls_, then answers it from the front of its own scripted
 * queue. An empty queue counts as unanswered and gives a refusal, an empty value or 0. Open, save
 * and folder requests all draw from the one files_ queue, so their paths are used in the order of
 * those requests.
 */
#include "tests/support/scriptedprompts.h"

PromptAnswer ScriptedPrompts::message(const QString &caption, const QString &text, PromptIcon icon,
                                      PromptButtons buttons, std::optional<PromptAnswer> defaultButton)
{
    // Pushed before onMessage runs, so the callback's argument is the stored call.
    calls_.push_back({Call::Message, caption, text, icon, buttons, DefaultAnswer(buttons, defaultButton)});
    if (onMessage)
        onMessage(calls_.back());
    // Uses no scripted answer and never counts as unanswered.
    if (buttons == PromptButtons::Ok) // a plain message needs no scripted answer
        return PromptAnswer::Ok;
    if (answers_.empty()) {
        ++unanswered_;
        return RefusalAnswer(buttons);
    }
    const PromptAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

namespace {

// The next scripted answer from a queue; an empty answer (counted) when the script has none.
template <class T> T TakeNext(std::deque<T> &queue, int &unanswered)
{
    if (queue.empty()) {
        ++unanswered;
        return T();
    }
    T v = std::move(queue.front());
    queue.pop_front();
    return v;
}

} // namespace

QString ScriptedPrompts::openFileName(FileRequest &request)
{
    calls_.push_back({Call::OpenFile, request.caption, request.folder});
    return TakeNext(files_, unanswered_);
}

QStringList ScriptedPrompts::openFileNames(FileRequest &request)
{
    calls_.push_back({Call::OpenFiles, request.caption, request.folder});
    return TakeNext(fileLists_, unanswered_);
}

QString ScriptedPrompts::saveFileName(FileRequest &request)
{
    calls_.push_back({Call::SaveFile, request.caption, request.folder});
    proposedNames_.append(request.fileName);
    // The proposed name is kept even when no scripted path answers.
    return TakeNext(files_, unanswered_);
}

QString ScriptedPrompts::folderName(const QString &caption, const QString &folder)
{
    calls_.push_back({Call::Folder, caption, folder});
    return TakeNext(files_, unanswered_);
}

int ScriptedPrompts::runModal(QDialog &dialog)
{
    calls_.push_back({Call::Dialog, QString(), QString()});
    // With no handler left, the dialog is never run and 0 is returned.
    if (dialogs_.empty()) {
        ++unanswered_;
        return 0;
    }
    auto handler = std::move(dialogs_.front());
    dialogs_.pop_front();
    return handler(dialog);
}
