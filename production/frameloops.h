#pragma once
// The frame loops of the animation writer: one per animation kind. Each loop reads its input
// from one record (TAnimationInputs), changes the document frame by frame through its own
// operations, waits for the render and hands every frame to the writer. The loops talk to
// the document and to the writer through two small interfaces, so they run alike against a
// real document in the AVI setup dialog and against a recording stand-in in the tests.
#include "engine/ifsfractal.h"

#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

class TCustomFractal;

// Which loop a run executes.
enum TAnimationKind : int32_t {
    akZoom = 2,
    akIterations = 3,
    akParams = 5,
    akIFS = 6,
    akAttractor = 7,
    akEmpty = 9,
    akRotation = 10,    // attractor documents, radians
    akRotationDeg = 11, // quaternion documents, degrees
};

// One key node of a zoom animation: the view (left edge, top edge, width) and the frames of
// the interval to the next node (the last node's Frames is not used).
struct TZoomNode
{
    long double X = 0, Y = 0, W = 0;
    int32_t Frames = 0;
};
constexpr int kMaxZoomNodes = 120;

// One record of the parameter animation: from, to, and the step and current value that the
// loop writes.
struct TParamAnimationRecord
{
    double From = 0, To = 0, Step = 0, Current = 0;
};
// Records 0..7 are P1 re, P1 im ... P4 im; 9 and 10 the Julia seed; 8 is not used.
using TParamAnimationTable = std::array<TParamAnimationRecord, 11>;

// One node of an IFS morph.
struct TIFSList
{
    TIFSTransform Maps[kMaxIFSMaps] = {};
    int32_t Count = 0;      // maps used
    QString Name;
    QString FileName;
    int32_t Frames = 0;     // frames of the interval to the next node
    int32_t Iterations = 0; // the document's iteration value at this node
};

// One block of the attractor morph: five rows of coefficients 1..12, two unused values and
// the row's probability.
using TAttractorMorphBlock = std::array<std::array<float, 15>, 5>;

// Everything the animation dialogs prepare for the loops.
struct TAnimationInputs
{
    // kind 2
    std::vector<TZoomNode> ZoomNodes;
    int32_t SplineMode = 0; // 0 line, 1 square, 2 cube
    // kind 3: iteration limits (largest first), the play position and direction
    std::vector<int32_t> IterationLimits;
    int32_t PlayPosition = 0;
    bool PlayForward = true;
    // kind 5
    TParamAnimationTable ParamTable{};
    // kind 6
    std::vector<TIFSList> IFSNodes;
    // kind 7
    TAttractorMorphBlock MorphFrom{}, MorphTo{};
    int32_t MorphTypeFrom = 1, MorphTypeTo = 1;
    int32_t MorphFrames = 10;
    bool MorphPingPong = false;
    TAttractorMorphBlock MorphSteps{}; // written by the loop
    // kinds 10 and 11
    int32_t Direction = 0; // 0..7
};

// What the loops do to a document.
class IAnimationDocument
{
public:
    virtual ~IAnimationDocument() = default;
    virtual void SetCoords(long double x, long double y, long double w) = 0;
    virtual void SetPValues(const long double p[8]) = 0;
    virtual void SetJuliaPoint(long double re, long double im) = 0;
    virtual void RecolorToIterLimit(int32_t limit) = 0;
    virtual int32_t GetMaxIter() = 0;
    virtual void SetMaxIter(int32_t n) = 0;
    virtual void Calculate() = 0;
    virtual void Rotate(float a, float b) = 0;
    // IFS: orbit point 0, formula 1001, the map count and the iteration value 1000 (set
    // directly, without a render).
    virtual void PrepareIFS(int32_t mapCount) = 0;
    // IFS map m (0-based): its seven values A..F, p.
    virtual void SetIFSMap(int m, const double values[7]) = 0;
    virtual void SetIFSMaps(const TIFSTransform maps[kMaxIFSMaps]) = 0;
    // Attractor: start point 0.001, formula 2000, the type.
    virtual void PrepareAttractor(int32_t type) = 0;
    // The used values (coefficients 1..12 and the probability of each row) and the start point.
    virtual void SetAttractorValues(const TAttractorMorphBlock &values) = 0;
};

// What the loops ask of the writer.
class IFrameLoopHost
{
public:
    virtual ~IFrameLoopHost() = default;
    virtual bool Running() const = 0;
    // Writes the document's current image as a frame at the position; false when it failed.
    virtual bool WriteFrame(int64_t position) = 0;
    virtual int AviErrorCode() const = 0;
    virtual int32_t FrameCount() const = 0;  // the frame count field
    virtual int32_t TimeOfFrame() const = 0; // 1..20
    virtual void SetProgressMax(int32_t max) = 0;
    virtual void SetProgress(int32_t position) = 0;
    virtual void ShowFrameNumber(int32_t k) = 0;
    // Waits for the document's render; false when the document went away (the loop ends).
    virtual bool WaitForRender() = 0;
    // Lets pending events through once.
    virtual void PumpOnce() = 0;
};

// A loop that would divide by a zero count stops with this error.
class TAnimationCountError : public std::runtime_error
{
public:
    TAnimationCountError() : std::runtime_error("Floating point division by zero") {}
};

// Runs the loop of the kind; kinds without a loop write nothing. Exceptions of the document
// and TAnimationCountError pass to the caller.
void RunFrameLoop(int32_t kind, IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);

void AnimateZoom(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateIterations(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateParams(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateIFS(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateAttractor(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateRotation(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);
void AnimateRotationDeg(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in);

// The width of frame j of a zoom interval of n frames from W0 to W1 in the spline mode (the
// square spline's j successive multiplications included).
long double ZoomWidth(int mode, long double w0, long double w1, int32_t n, int32_t j);

// The rotation pair of a direction (0..7) for kind 10 (angle a) or 11 (angle d).
void RotationPair(int32_t kind, int32_t direction, float angle, float &first, float &second);

// The real-document side: the operations mapped onto the document's class. An operation the
// document's kind does not have throws std::runtime_error with a message for the user.
class TDocumentAnimation : public IAnimationDocument
{
public:
    explicit TDocumentAnimation(TCustomFractal &doc) : doc_(doc) {}
    void SetCoords(long double x, long double y, long double w) override;
    void SetPValues(const long double p[8]) override;
    void SetJuliaPoint(long double re, long double im) override;
    void RecolorToIterLimit(int32_t limit) override;
    int32_t GetMaxIter() override;
    void SetMaxIter(int32_t n) override;
    void Calculate() override;
    void Rotate(float a, float b) override;
    void PrepareIFS(int32_t mapCount) override;
    void SetIFSMap(int m, const double values[7]) override;
    void SetIFSMaps(const TIFSTransform maps[kMaxIFSMaps]) override;
    void PrepareAttractor(int32_t type) override;
    void SetAttractorValues(const TAttractorMorphBlock &values) override;

private:
    TCustomFractal &doc_;
};
