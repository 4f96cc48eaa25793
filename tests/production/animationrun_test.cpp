// A zoom of an escape-time fractal written for real: numbered PNG frames and an AVI file that
// ffprobe reads back. The renders are small (40 x 30) and waited for without spinning.
#include "production/avisetup.h"
#include "tests/support/scriptedprompts.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class AnimationRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread manager is shared by the whole process, so it is made only when no earlier
        // test has made one; SetUp runs once per test.
        if (!ThreadManager())
            InitThreadManager();
        ResetMainSettings();
        // Frame files are written under ProfileFolder + "ANIM", so pointing the profile folder
        // into the temporary directory keeps each test's frames apart and removes them with it.
        ProfileFolder = dir.path() + QStringLiteral("/");
        doc = std::make_unique<TMandelFractal>(nullptr);
        doc->SetSize(40, 30);
        // The first render of the 40 x 30 image is waited for before any animation starts, so a
        // run never begins while the document is still busy.
        WaitForRenderEnd(*doc);
    }
    void TearDown() override
    {
        // The document is stopped before it is destroyed, so no render is left running on a freed
        // document.
        doc->Stop();
        doc.reset();
    }
    std::unique_ptr<TAVISetup> ThreeNodeZoom()
    {
        // The third value of a node is the view width (the run ends at 0.1, as the PNG test
        // checks) and the fourth the frames towards the next node. The counts 3 + 3, plus the last
        // node's own view, give 7 frames: anm00000 to anm00006.
        const std::vector<TZoomNode> nodes = {{-2.5L, 1.5L, 4.0L, 3}, {-1.0L, 0.5L, 1.0L, 3}, {-0.8L, 0.2L, 0.1L, 0}};
        std::unique_ptr<TAVISetup> s(TAVISetup::CreateForNodes(&owner, 1, nodes, doc.get()));
        s->AnimationKind = akZoom;
        // With mask 1 the frame-count edit stays disabled, as the setup tests show, so the node
        // counts alone set the length of the run.
        s->EnableMask = 1;
        s->show();
        return s;
    }

    QTemporaryDir dir;
    QWidget owner;
    std::unique_ptr<TMandelFractal> doc;
};

} // namespace

TEST_F(AnimationRun, ZoomAsNumberedPngFrames)
{
    ScriptedPrompts p;
    auto s = ThreeNodeZoom();
    s->SetSaveSeparateFrames(true);
    // The format caption cycles BMP, JPG, GIF, PNG, so three presses from the starting BMP reach
    // PNG.
    for (int i = 0; i < 3; ++i)
        s->CycleFrameFormat(); // PNG
    // StartRendering returns when the run has ended, so the files and the document can be checked
    // straight after it.
    s->StartRendering();
    EXPECT_TRUE(p.calls().empty());
    const QDir anim(ProfileFolder + QStringLiteral("ANIM"));
    const QStringList files = anim.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 7);
    EXPECT_EQ(files.front(), QStringLiteral("anm00000.png"));
    EXPECT_EQ(files.back(), QStringLiteral("anm00006.png"));
    const QImage first(anim.filePath(files.front())), last(anim.filePath(files.back()));
    EXPECT_EQ(first.size(), QSize(40, 30));
    EXPECT_NE(first, last); // the view moved
    EXPECT_FALSE(doc->IsRunning());
    // The document is left at the view of the last node, width 0.1.
    EXPECT_EQ(doc->ViewW, 0.1L);
}

TEST_F(AnimationRun, ZoomAsAnAviThatFfprobeReads)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const QString file = dir.filePath(QStringLiteral("zoom.avi"));
    ScriptedPrompts p;
    // The first scripted answer is the save dialog's file name. The dialog hook accepts the codec
    // chooser with msvideo1 and returns 0 for any other dialog.
    p.file(file).dialog([](QDialog &d) {
        auto *chooser = dynamic_cast<TAviCodecChooser *>(&d);
        if (!chooser)
            return 0;
        chooser->SelectCodec(QStringLiteral("msvideo1"));
        chooser->accept();
        return 1;
    });
    auto s = ThreeNodeZoom();
    // A time of 2 per frame spaces the written frames two positions apart.
    s->TimeOfFrameBar()->setValue(2);
    s->StartRendering();
    EXPECT_EQ(s->AviError(), 0);
    EXPECT_EQ(p.calls().size(), 2u); // the save dialog and the chooser, no message

    QProcess probe;
    probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("v:0"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=codec_name,width,height,nb_frames,r_frame_rate"),
                          QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), file});
    // The probe is given up to 60 seconds; a timeout fails the test here rather than reading
    // partial output.
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("codec_name=msvideo1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("width=40"))) << out.toStdString();
    // The test expects 32 rows for the 30-row image, while the 40 columns stay 40.
    EXPECT_TRUE(out.contains(QStringLiteral("height=32"))) << out.toStdString();
    // 15 is the frame-rate edit's starting value, left untouched here.
    EXPECT_TRUE(out.contains(QStringLiteral("r_frame_rate=15/1"))) << out.toStdString();
    // 7 frames at positions 0, 2, ..., 12: 13 frames in the stream.
    EXPECT_TRUE(out.contains(QStringLiteral("nb_frames=13"))) << out.toStdString();
}
