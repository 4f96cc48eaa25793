// The animation dialogs on real fractal windows: the zoom editor and the IFS morph opened as the
// windows' tool windows, a zoom project opened into a window's editor, and the escape-time
// window's clip commands reaching their dialogs.
#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/profilefolder.h"
#include "app/selectform.h"
#include "app/services.h"
#include "engine/globals.h"
#include "engine/ifsfractal.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/threadmanager.h"
#include "kinds/ifsform.h"
#include "production/animationdialogs.h"
#include "production/aviifs.h"
#include "production/aviparamform.h"
#include "production/spotsform.h"

#include <QFile>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "tests/support/windowtest.h"

namespace {

class AnimationWindows : public FractalWindowTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base setup ends this SetUp before the profile folder and the
        // dialog services are set up.
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        // Windows opened by the tests get 32 x 32 images, which keeps their renders small.
        DefaultImageWidth = DefaultImageHeight = 32;
        ProfileFolder = dir.path() + QStringLiteral("/");
        RegisterSelectionDialog();
        // The windows reach the selection and animation dialogs through these registered services,
        // so the commands below find nothing without them.
        RegisterAnimationDialogs();
    }
};

} // namespace

TEST_F(AnimationWindows, ZoomProjectOpensIntoTheWindowsEditor)
{
    T_MandelForm *form = OpenWindow<T_MandelForm>();
    const QString file = dir.filePath(QStringLiteral("tour.fra"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A project of two frames with widths 2 and 1; the editor is expected to report a Count of
        // 2.
        f.write("[FrameCount]\r\nCount=2\r\n[Frame1]\r\nW_Coord=2\r\n[Frame2]\r\nW_Coord=1\r\n");
    }
    Service<IZoomProjectLoader>()->LoadZoomProject(form, file);
    TSpotsForm *editor = TSpotsForm::EditorOf(form);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(form->ZoomAnimationEditor.data(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Project().Count(), 2);
    EXPECT_EQ(editor->Document(), form->Fractal.get());

    // Another UM_ZOOM_ANIMATION raises the same editor; closing it tells the window.
    SendUmMessage(form->Handle(), UM_ZOOM_ANIMATION);
    EXPECT_EQ(TSpotsForm::EditorOf(form), editor);
    // Closing may delete the editor, so a QPointer is used and the check accepts either a deleted
    // or a hidden editor.
    QPointer<TSpotsForm> guard(editor);
    editor->close();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    // Closing the editor also clears the window's own pointer and the lookup by window.
    EXPECT_EQ(form->ZoomAnimationEditor.data(), nullptr);
    EXPECT_EQ(TSpotsForm::EditorOf(form), nullptr);
}

TEST_F(AnimationWindows, EscapeTimeClipCommandsOpenTheirDialogs)
{
    T_MandelForm *form = OpenWindow<T_MandelForm>();
    ScriptedPrompts p;
    bool iteration = false, params = false;
    // The hook only records whether the dialog shown is a TIterForm; returning 0 closes it
    // unaccepted.
    p.dialog([&](QDialog &d) {
        iteration = dynamic_cast<TIterForm *>(&d) != nullptr;
        return 0;
    });
    SendUmMessage(form->Handle(), UM_ITERATION_CLIP);
    form->Document()->Params.JulieSet = true;
    // The scripted dialog answers are used in order, so this second hook serves the dialog of the
    // parameter command.
    p.dialog([&](QDialog &d) {
        params = dynamic_cast<TAVIparamForm *>(&d) != nullptr;
        return 0;
    });
    SendUmMessage(form->Handle(), UM_PARAMS_ANIMATION);
    EXPECT_TRUE(iteration);
    EXPECT_TRUE(params);
}

TEST_F(AnimationWindows, IFSMorphIsTheIFSWindowsToolWindow)
{
    T_IFSForm *form = OpenWindow<T_IFSForm>();
    SendUmMessage(form->Handle(), UM_IFS_ANIMATION);
    auto *setup = qobject_cast<TAVIifs *>(form->IFSAnimation.data());
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isVisible());
    // The morph starts with a single node taken from the window's document, whose Count it copies.
    ASSERT_EQ(setup->Nodes().size(), 1u);
    EXPECT_EQ(setup->Nodes()[0].Count, form->Document()->Count);
    setup->close();
    // Closing the tool window clears the window's IFSAnimation pointer.
    EXPECT_EQ(form->IFSAnimation.data(), nullptr);
}
