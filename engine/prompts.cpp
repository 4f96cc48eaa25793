/*
 * Routes every question to the user through one installed Prompts object and supplies the answers
 * used when none is installed. prompts() reads the atomically stored pointer and falls back to a
 * headless object that prints to standard error and refuses. ShowError, ShowMessage, AskYesNo,
 * MayWriteOver and RunModal all go through prompts(), and RunGuarded turns an exception from an
 * action into an error box.
 */
#include "engine/prompts.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>

PromptAnswer RefusalAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    // A refused Yes/No question answers No; OkCancel and YesNoCancel fall to Cancel.
    case PromptButtons::YesNo: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

PromptAnswer DefaultAnswer(PromptButtons buttons, std::optional<PromptAnswer> requested)
{
    auto has = [buttons](PromptAnswer a) {
        switch (buttons) {
        case PromptButtons::Ok: return a == PromptAnswer::Ok;
        case PromptButtons::OkCancel: return a == PromptAnswer::Ok || a == PromptAnswer::Cancel;
        case PromptButtons::YesNo: return a == PromptAnswer::Yes || a == PromptAnswer::No;
        // YesNoCancel has every answer except Ok.
        case PromptButtons::YesNoCancel: return a != PromptAnswer::Ok;
        }
        return false;
    };
    if (requested && has(*requested))
        return *requested;
    // No usable request: the box's first button, so Ok for OkCancel and Yes for YesNo or
    // YesNoCancel, even when Cancel was requested for YesNo.
    return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok : PromptAnswer::Yes;
}

namespace {

class HeadlessPrompts : public Prompts
{
public:
    PromptAnswer message(const QString &caption, const QString &text, PromptIcon, PromptButtons b,
                         std::optional<PromptAnswer> = std::nullopt) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        // With nobody to ask, the answer is a refusal: Ok for a plain box, No for Yes/No, Cancel
        // otherwise.
        return RefusalAnswer(b);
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
    // The acquire load pairs with the exchange in SetPrompts, so an installed object is seen fully
    // built.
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

bool MayWriteOver(const QString &file)
{
    // The question is asked only when the file already exists.
    return !QFileInfo::exists(file) || AskYesNo(QStringLiteral("Overwrite ") + file + QStringLiteral(" ?"));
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
    // Each caught exception, SilentAbort included, ends here with false.
    return false;
}
