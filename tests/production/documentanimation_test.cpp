// The frame loops on real documents of each kind (16 x 16 renders, waited for in an event loop).
#include "production/frameloops.h"

#include "engine/3dfractal.h"
#include "engine/ifsfractal.h"
#include "engine/mandelfractal.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Writes nothing, waits for every render for real.
struct WaitingHost : IFrameLoopHost
{
    explicit WaitingHost(TCustomFractal &d) : doc(d) {}
    TCustomFractal &doc;
    int frames = 0;
    // The loop's frame count: the escape-time test expects 11 frames written from the default of
    // 10, while the rotation test sets 4 and expects 4.
    int32_t frameCount = 10;
    // Never reports a stop, so each loop runs through all its frames.
    bool Running() const override { return true; }
    bool WriteFrame(int64_t) override
    {
        EXPECT_FALSE(doc.IsRunning()); // every frame is written from a finished render
        ++frames;
        return true;
    }
    int AviErrorCode() const override { return 0; }
    int32_t FrameCount() const override { return frameCount; }
    int32_t TimeOfFrame() const override { return 1; }
    void SetProgressMax(int32_t) override {}
    void SetProgress(int32_t) override {}
    void ShowFrameNumber(int32_t) override {}
    // Each frame's render is waited for here, which lets WriteFrame check that the document has
    // stopped.
    bool WaitForRender() override { return WaitForRenderEnd(doc); }
    void PumpOnce() override {}
};

class DocumentAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread manager lives for the whole process and is made only by the first test that
        // needs it.
        if (!ThreadManager())
            InitThreadManager();
    }
};

} // namespace

TEST_F(DocumentAnimation, ParamsReachTheToValuesOfAnEscapeTimeDocument)
{
    TMandelFractal doc(nullptr);
    doc.SetSize(16, 16);
    // Waits out any render the resize started, so the loop begins from an idle document.
    WaitForRenderEnd(doc);
    TDocumentAnimation target(doc);
    WaitingHost host(doc);
    TAnimationInputs in;
    // Rows 0 and 9 each hold a from and a to value; after the loop P1real must carry row 0's to
    // value (0.5) and PJreal row 9's (-0.25).
    in.ParamTable[0] = {0.0, 0.5, 0, 0};
    in.ParamTable[9] = {0.0, -0.25, 0, 0};
    RunFrameLoop(akParams, target, host, in);
    EXPECT_EQ(host.frames, 11);
    EXPECT_FLOAT_EQ(doc.Params.P1real, 0.5f);
    EXPECT_NEAR(static_cast<double>(doc.Params.PJreal), -0.25, 1e-12);
}

TEST_F(DocumentAnimation, IFSMorphEndsOnTheLastNode)
{
    TIFSFractal doc(nullptr);
    doc.SetSize(16, 16);
    WaitForRenderEnd(doc);
    TDocumentAnimation target(doc);
    WaitingHost host(doc);
    TAnimationInputs in;
    in.IFSNodes.resize(2);
    for (TIFSList &n : in.IFSNodes) {
        n.Count = 2;
        n.Frames = 2;
        n.Iterations = 20;
        // Both nodes start with the same two half-scale maps; only the second node's first map
        // differs (A = 0.3), so ending on it shows the morph reached the last node.
        n.Maps[0] = {0, 0.5, 0, 0, 0.5, 0, 0, 0.5};
        n.Maps[1] = {0, 0.5, 0, 0, 0.5, 0.5, 0.5, 0.5};
    }
    in.IFSNodes[1].Maps[0].A = 0.3;
    RunFrameLoop(akIFS, target, host, in);
    // Two nodes of two frames each give three written frames.
    EXPECT_EQ(host.frames, 3);
    EXPECT_EQ(doc.GetNumber(), kIFSFormulaNumber);
    EXPECT_EQ(doc.Count, 2);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(doc.Maps[0].A), 0.3);
}

TEST_F(DocumentAnimation, AttractorMorphAndRotation)
{
    T3dFractal doc(nullptr);
    doc.SetSize(16, 16);
    doc.SetMaxIter(10000);
    WaitForRenderEnd(doc);
    TDocumentAnimation target(doc);
    WaitingHost host(doc);
    TAnimationInputs in;
    in.MorphFrames = 2;
    // Morphs from the document's own coefficients to half of them, keeping its attractor type.
    in.MorphTypeFrom = doc.FracData->AttractorType;
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 12; ++k) {
            in.MorphFrom[r][k] = doc.FracData->Rows[r].A[k];
            in.MorphTo[r][k] = doc.FracData->Rows[r].A[k] * 0.5f;
        }
    RunFrameLoop(akAttractor, target, host, in);
    EXPECT_EQ(host.frames, 3);
    EXPECT_EQ(doc.GetNumber(), 2000);
    EXPECT_FLOAT_EQ(doc.FracData->Rows[0].A[0], in.MorphTo[0][0]);

    host.frames = 0;
    host.frameCount = 4;
    in.Direction = 3; // right: (0, a)
    // Rotation then starts from wherever the morph left the view angle.
    const float before = doc.A1;
    RunFrameLoop(akRotation, target, host, in);
    EXPECT_EQ(host.frames, 4);
    // Four quarter turns bring the view round again.
    EXPECT_NEAR(std::cos(doc.A1), std::cos(before), 1e-5);
    // Sine and cosine are compared so a full turn that adds 2π to A1 still matches.
    EXPECT_NEAR(std::sin(doc.A1), std::sin(before), 1e-5);
}

TEST_F(DocumentAnimation, AnOperationOfAnotherKindIsAnError)
{
    // No size is set and nothing is rendered: the wrong-kind operation must throw before any frame
    // is written.
    T3dFractal doc(nullptr);
    TDocumentAnimation target(doc);
    WaitingHost host(doc);
    TAnimationInputs in;
    EXPECT_THROW(RunFrameLoop(akParams, target, host, in), std::runtime_error);
    EXPECT_EQ(host.frames, 0);
}
