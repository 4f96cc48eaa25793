#pragma once
// Files dropped on the animation windows from a file manager.
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;

// A drag that carries URLs is accepted; any other is refused.
void AcceptFileDrag(QDragEnterEvent *event);
// A drop that carries URLs is accepted and files gets its local files, in the drop's order
// (other URLs are passed over). Any other drop is refused: false, files untouched.
bool TakeDroppedFiles(QDropEvent *event, QStringList &files);
