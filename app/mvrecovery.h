#pragma once
// TMVRecovery: the recovery files an abnormal end left behind - offered at start-up row by
// row (a document stream or a spot file per kind, in each kind's order, with its question),
// and removed at a normal exit. The rows come from the window kinds' descriptors.
#include "engine/customfractal.h"

#include <QString>
#include <vector>

class TMVFileOpener;
class TMVMainForm;

// One row of the recovery offer: a file in the temporary folder, its question, and how it is
// opened (a document stream into a window of the kind, or a spot file through OpenFile).
struct TRecoveryRow
{
    QString FileName;
    QString Question;
    TDocumentKind Kind;
    bool Stream; // true: OpenRecoveryStream; false: OpenFile
};
// The rows in the order they are offered.
std::vector<TRecoveryRow> RecoveryRows();

class TMVRecovery
{
public:
    TMVRecovery(TMVMainForm &main, TMVFileOpener &opener);
    // Asks each row whose file exists in the temporary folder; Yes opens it as unsaved work.
    void Offer();
    // Removes every kind's recovery files (a normal exit).
    static void DeleteFiles();

private:
    TMVMainForm &main_;
    TMVFileOpener &opener_;
};
