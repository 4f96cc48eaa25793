#pragma once
// Hand-overs through Qt's event queue (an object built on one thread, used on the GUI thread
// after a posted event): Qt's own locks order them, but ThreadSanitizer cannot see those locks
// (Qt is not built with it), so the hand-over is stated to it here. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define MV_HANDOVER_RELEASE(p) __tsan_release(p)
#define MV_HANDOVER_ACQUIRE(p) __tsan_acquire(p)
#else
#define MV_HANDOVER_RELEASE(p) ((void)(p))
#define MV_HANDOVER_ACQUIRE(p) ((void)(p))
#endif
