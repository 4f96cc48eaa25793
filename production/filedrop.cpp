/*
 * Accepts drags and drops that carry URLs and turns a drop's local-file URLs into paths, checking
 * for missing mime data before asking for URLs.
 */
#include "production/filedrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

void AcceptFileDrag(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

bool TakeDroppedFiles(QDropEvent *event, QStringList &files)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return false;
    }
    // The drop is accepted even when none of its URLs is local, so true can come back with nothing
    // added to files.
    event->acceptProposedAction();
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return true;
}
