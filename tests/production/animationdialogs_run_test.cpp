// From the dialogs to the files: a parameter clip and an IFS morph set up in their dialogs and
// written by the writer as numbered frames of small real renders.
#include "app/mainsettings.h"
#include "tests/support/scriptedprompts.h"
#include "app/profilefolder.h"
#include "engine/ifsfractal.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"
#include "production/aviifs.h"
#include "production/aviparamform.h"
#include "production/avisetup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DialogRuns : public ::testing::Test
{
protected:
    // Creates the shared thread manager only once per process, resets settings so each test starts
    // from defaults, and points the profile folder at the temporary directory so written frames
    // land in its ANIM subfolder.
    void SetUp() override
    {
        if (!ThreadManager())
            InitThreadManager();
        ResetMainSettings();
        ASSERT_TRUE(dir.isValid());
        ProfileFolder = dir.path() + QStringLiteral("/");
    }
    // Lists only anm*.png files; QDir sorts by name by default, so the zero-padded numbers come
    // out in frame order.
    QStringList Frames() const
    {
        return QDir(ProfileFolder + QStringLiteral("ANIM")).entryList({QStringLiteral("anm*.png")}, QDir::Files);
    }
    // The writer's part: numbered PNG frames, frameCount set when given.
    static std::function<int(QDialog &)> WriteFrames(int frameCount = -1)
    {
        return [frameCount](QDialog &d) {
            auto &s = dynamic_cast<TAVISetup &>(d);
            if (frameCount >= 0)
                s.FrameCountEdit()->setValue(frameCount);
            s.SetSaveSeparateFrames(true);
            for (int i = 0; i < 3; ++i)
                s.CycleFrameFormat(); // PNG
            s.StartRendering();
            return 0;
        };
    }
    // Removed with everything in it when the fixture is destroyed, which keeps frames from one
    // test out of the next.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DialogRuns, ParameterClipAsNumberedFrames)
{
    TMandelFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.Params.JulieSet = true;
    // The first render must finish before the form reads the document's parameters.
    WaitForRenderEnd(doc);
    TAVIparamForm form(&doc);
    form.Prepare();
    // EditExit commits each typed value; the test later expects PJreal to end at the 0.3 typed
    // into the second cell.
    form.Edit(9, 1)->setText(QStringLiteral("-0.8"));
    form.EditExit(form.Edit(9, 1));
    form.Edit(9, 2)->setText(QStringLiteral("0.3"));
    form.EditExit(form.Edit(9, 2));

    ScriptedPrompts p;
    // Queued before CreateAvi, so the setup dialog it opens gets this answer: 10 frames, which
    // gives 11 files numbered 0 to 10.
    p.dialog(WriteFrames(10));
    form.CreateAvi();
    // The parameter loop writes frames 0..N.
    const QStringList frames = Frames();
    ASSERT_EQ(frames.size(), 11);
    EXPECT_EQ(frames.front(), QStringLiteral("anm00000.png"));
    EXPECT_EQ(frames.back(), QStringLiteral("anm00010.png"));
    EXPECT_EQ(QImage(ProfileFolder + QStringLiteral("ANIM/anm00000.png")).size(), QSize(16, 16));
    // After the loop the document keeps the parameter's end value.
    EXPECT_DOUBLE_EQ(static_cast<double>(doc.Params.PJreal), 0.3);
    EXPECT_FALSE(doc.IsRunning());
}

TEST_F(DialogRuns, IFSMorphAsNumberedFrames)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.Count = 2;
    doc.Maps[0] = {0, 0.5, 0, 0, 0.5, 0, 0, 0.5};
    doc.Maps[1] = {0, 0.5, 0, 0, 0.5, 0.5, 0.5, 0.5};
    doc.SetMaxIter(20);
    WaitForRenderEnd(doc);
    const QString fri = dir.filePath(QStringLiteral("Three.fri"));
    {
        QFile f(fri);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Builds the node file as INI text with CRLF line ends; each of the three maps gets A, D,
        // E and P, with E = i*0.25, so 0, 0.25 and 0.5.
        QByteArray t = "[IFS]\r\nName=Three\r\nCount=3\r\n";
        for (int i = 0; i < 3; ++i)
            t += "Frm" + QByteArray::number(i) + "A=0.5\r\nFrm" + QByteArray::number(i) + "D=0.5\r\nFrm" +
                 QByteArray::number(i) + "E=" + QByteArray::number(i * 0.25) + "\r\nFrm" + QByteArray::number(i) +
                 "P=0.34\r\n";
        f.write(t);
    }
    std::unique_ptr<TAVIifs> setup(TAVIifs::CreateForWindow(nullptr, &doc));
    ScriptedPrompts p;
    // Answers the node dialog that AddNodeFile opens; returning 1 accepts it.
    p.dialog([](QDialog &d) {
        auto &n = dynamic_cast<TAVIifs2 &>(d);
        n.SpinEdit1->setValue(2);
        n.SpinEdit2->setValue(30);
        return 1;
    });
    ASSERT_TRUE(setup->AddNodeFile(fri));
    setup->Select(0);
    // EditNode opens the same dialog for the selected node and changes SpinEdit1 to 3, which
    // yields the three frames of the first interval.
    p.dialog([](QDialog &d) {
        dynamic_cast<TAVIifs2 &>(d).SpinEdit1->setValue(3);
        return 1;
    });
    setup->EditNode();
    // Editing the node may start a render, which must end before the movie is made.
    WaitForRenderEnd(doc);
    p.dialog(WriteFrames());
    setup->MakeMovie();
    // 3 frames of the first interval and the last node's frame.
    const QStringList frames = Frames();
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames.back(), QStringLiteral("anm00003.png"));
    // The document ends holding the last node's maps, so its third map's E is 2*0.25.
    EXPECT_EQ(doc.Count, 3);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(doc.Maps[2].E), 0.5);
    EXPECT_FALSE(doc.IsRunning());
}
