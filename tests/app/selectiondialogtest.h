#pragma once
// The fixture of the selection dialog's tests: the dialog made on first use with its preview
// document (quick renders of few iterations), a recording host, and at the end the preview
// stopped and the dialog freed.
#include "app/selectform.h"
#include "engine/mandelfractal.h"
#include "tests/support/recordinghost.h"
#include "tests/support/windowtest.h"

#include <QCoreApplication>

class SelectionDialogTest : public FractalWindowTest
{
protected:
    // maxIter: the preview's iterations.
    void SetUpDialog(int maxIter)
    {
        dlg = SelectionDialog();
        ASSERT_NE(dlg->Preview, nullptr);
        d = dlg->Preview.get();
        d->Params.MaxIter = maxIter;
    }
    void TearDown() override
    {
        if (d)
            d->Stop();
        FreeSelectionDialog();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        FractalWindowTest::TearDown();
    }

    TRecordingHost host;
    TSelectForm *dlg = nullptr;
    TMandelFractal *d = nullptr;
};
