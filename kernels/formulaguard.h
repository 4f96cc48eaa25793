#pragma once
// The guard around one call into a compiled user-formula library. Integer division by zero in
// user code raises SIGFPE; inside the guard that ends the call (the caller gives the pixel 0)
// instead of the program. The guard is per thread and covers the call only: a SIGFPE anywhere
// else keeps its usual effect.
//
// The handler is installed once, process-wide, by the first guarded call (or by
// InstallFormulaFaultHandler). A handler that was there before is chained for faults outside
// a guard.

// Calls fn(context). Returns false when a SIGFPE ended the call.
bool CallWithFormulaFaultGuard(void (*fn)(void *context), void *context);

// Installs the SIGFPE handler now (idempotent). Call it again after anything may have replaced
// it (loading a library whose start-up code installs its own handlers).
void InstallFormulaFaultHandler();

template <class F> bool CallGuarded(F &&f)
{
    return CallWithFormulaFaultGuard([](void *p) { (*static_cast<F *>(p))(); }, &f);
}
