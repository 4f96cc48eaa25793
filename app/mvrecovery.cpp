/*
 * Builds the recovery rows from the window kinds and, at start-up, asks about each file an
 * abnormal end left in the recovery folder, opening the accepted ones through the file opener as
 * unsaved work. DeleteFiles hands the exit cleanup to DeleteRecoveryFiles.
 */
#include "app/mvrecovery.h"

#include "app/customfractalform.h"
#include "app/fractalformhost.h"
#include "app/mvfileopener.h"
#include "app/mvmainform.h"
#include "app/windowkinds.h"
#include "engine/prompts.h"

#include <QFileInfo>
#include <algorithm>

std::vector<TRecoveryRow> RecoveryRows()
{
    std::vector<const TWindowKind *> kinds = WindowKinds();
    // stable_sort keeps kinds with equal RecoveryOrder in the order WindowKinds lists them.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const TWindowKind *a, const TWindowKind *b) { return a->RecoveryOrder < b->RecoveryOrder; });
    std::vector<TRecoveryRow> rows;
    for (const TWindowKind *k : kinds) {
        // A kind without a recovery stem has no recovery files, so it gives no rows.
        if (k->RecoveryStem.isEmpty())
            continue;
        // Each kind gives two rows, stream first, then spot: kinds A (order 1) and B (order 2) are
        // asked as A stream, A spot, B stream, B spot.
        rows.push_back({k->RecoveryStreamName(), k->RecoveryQuestion, k->Kind, true});
        rows.push_back({k->RecoverySpotName(), k->RecoveryQuestion, k->Kind, false});
    }
    return rows;
}

TMVRecovery::TMVRecovery(TMVMainForm &main, TMVFileOpener &opener) : main_(main), opener_(opener) {}

void TMVRecovery::Offer()
{
    if (!FractalFormOptions().AutoRecovery)
        return;
    const QString folder = RecoveryFolder();
    // With no recovery folder nothing is offered, rather than looking for the bare file names.
    if (folder.isEmpty())
        return;
    for (const TRecoveryRow &row : RecoveryRows()) {
        const QString file = folder + row.FileName;
        if (!QFileInfo(file).isFile())
            continue;
        if (prompts().message(QStringLiteral("Morvelle"), row.Question, PromptIcon::Question,
                              PromptButtons::YesNo) != PromptAnswer::Yes)
            continue;
        RunGuarded([&] {
            if (row.Stream) {
                opener_.OpenRecoveryStream(file, row.Kind);
                return;
            }
            // A recovered spot is unsaved work, not the file in the temporary folder (which a
            // normal exit deletes): it gets the recovered name, so saving asks for a real one.
            if (TCustomFractalForm *form = opener_.OpenFile(file)) {
                // The temporary path is taken out of the recent files, so the list never points at
                // a file a normal exit deletes.
                main_.RemoveRecentFile(file);
                if (form->Fractal) {
                    form->Fractal->FileName = QStringLiteral("Recovered spot");
                    form->SetCaption(form->Fractal->FileName);
                }
                form->SetModified(true);
            }
        });
    }
}

void TMVRecovery::DeleteFiles()
{
    DeleteRecoveryFiles();
}
