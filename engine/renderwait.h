#pragma once
// Waiting on the GUI thread for a document's render to end without spinning: every render
// thread announces its end to one object on the GUI thread, and the wait runs a local event
// loop until the document no longer renders. Window events keep flowing meanwhile (progress,
// repaints, a "Stop" button), which is why the waiting code must expect the document's owner
// to go away: it passes a guard and checks the answer.
#include <QPointer>

class QObject;
class TCustomFractal;

// Pumps pending events once, then, while the document renders, waits in a local event loop
// for the render to end. With a guard, the wait also ends when the guarded object is
// destroyed (then the document may be gone too, and the result is false). True when the
// document is there and idle.
bool WaitForRenderEnd(TCustomFractal &document, const QPointer<QObject> &guard = {});

// Called by every render thread, from the thread, after it has marked itself finished.
// Safe from any thread; does nothing before a QCoreApplication exists.
void NotifyRenderEnded();
