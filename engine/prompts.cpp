#include "engine/prompts.h"

#include <atomic>
#include <cstdio>

namespace {

PromptAnswer Refusal(PromptButtons b)
{
    switch (b) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::YesNo: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

class HeadlessPrompts : public Prompts
{
public:
    PromptAnswer message(const QString &caption, const QString &text, PromptIcon, PromptButtons b) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        return Refusal(b);
    }
    QString openFileName(FileRequest &) override { return QString(); }
    QStringList openFileNames(FileRequest &) override { return QStringList(); }
    QString saveFileName(FileRequest &) override { return QString(); }
    QString folderName(const QString &, const QString &) override { return QString(); }
    int runModal(QDialog &) override { return 0; }
};

HeadlessPrompts g_headless;
std::atomic<Prompts *> g_prompts{nullptr};

} // namespace

Prompts &prompts()
{
    Prompts *p = g_prompts.load(std::memory_order_acquire);
    return p ? *p : g_headless;
}

Prompts *SetPrompts(Prompts *p)
{
    return g_prompts.exchange(p, std::memory_order_acq_rel);
}

void ShowError(const QString &text, const QString &caption)
{
    prompts().message(caption, text, PromptIcon::Error, PromptButtons::Ok);
}

void ShowMessage(const QString &text, const QString &caption)
{
    prompts().message(caption, text, PromptIcon::None, PromptButtons::Ok);
}

bool AskYesNo(const QString &text, const QString &caption)
{
    return prompts().message(caption, text, PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes;
}

int RunModal(QDialog &dialog)
{
    return prompts().runModal(dialog);
}

bool RunGuarded(const std::function<void()> &action, const QString &caption)
{
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()), caption);
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"), caption);
    }
    return false;
}

// ---- ScriptedPrompts ----

PromptAnswer ScriptedPrompts::message(const QString &caption, const QString &text, PromptIcon icon,
                                      PromptButtons buttons)
{
    calls_.push_back({Call::Message, caption, text, icon, buttons});
    if (buttons == PromptButtons::Ok) // a plain message needs no scripted answer
        return PromptAnswer::Ok;
    if (answers_.empty()) {
        ++unanswered_;
        return Refusal(buttons);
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
    if (dialogs_.empty()) {
        ++unanswered_;
        return 0;
    }
    auto handler = std::move(dialogs_.front());
    dialogs_.pop_front();
    return handler(dialog);
}
