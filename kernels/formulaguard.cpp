#include "kernels/formulaguard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace {

// The jump target of the guarded call running on this thread; null outside a guard.
thread_local sigjmp_buf *tGuard = nullptr;

struct sigaction gPrevious {};
std::mutex gInstallLock;

void OnSigFpe(int sig, siginfo_t *info, void *uc)
{
    if (sigjmp_buf *target = tGuard) {
        tGuard = nullptr;
        siglongjmp(*target, 1);
    }
    // Not ours: what was there before, or the default action.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) {
            gPrevious.sa_sigaction(sig, info, uc);
            return;
        }
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void InstallFormulaFaultHandler()
{
    const std::lock_guard<std::mutex> hold(gInstallLock);
    struct sigaction current {};
    sigaction(SIGFPE, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnSigFpe)
        return;
    struct sigaction sa {};
    sa.sa_sigaction = &OnSigFpe;
    // Not blocked while the handler runs, so leaving it by a jump needs no mask restore.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    if (sigaction(SIGFPE, &sa, &old) == 0)
        gPrevious = old;
}

bool CallWithFormulaFaultGuard(void (*fn)(void *context), void *context)
{
    static const bool installed = [] {
        InstallFormulaFaultHandler();
        return true;
    }();
    (void)installed;
    sigjmp_buf target;
    sigjmp_buf *const outer = tGuard;
    if (sigsetjmp(target, 0) != 0) {
        tGuard = outer;
        return false;
    }
    tGuard = &target;
    fn(context);
    tGuard = outer;
    return true;
}
