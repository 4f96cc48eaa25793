#pragma once
// TQuatThread: the render of a quaternion document. For every pixel a ray goes through the
// rotated three-dimensional slice of the quaternion set; the ray marches in equal steps (with
// two adaptive skips over empty space) until the kernel says "inside", the depth is refined by
// bisection, two neighbouring rays give the surface normal, and up to four lights colour the
// point (their diffuse colours optionally merged by a blend mode).
//
// The colours as rendered go to the colour buffer (3 bytes a pixel, laid out like the image)
// so that levels and texture can be changed without a new render; the image gets them after
// levels and texture. Like every render thread it never waits for the GUI thread.
#include "engine/fractalthread.h"
#include "engine/lightsource.h"
#include "kernels/quatkernels.h"

#include <memory>

// Everything a quaternion render reads, taken from the document when the render starts.
struct TQuatRenderJob
{
    TRenderTarget Target;    // Target.FloatData is the colour buffer (3 bytes a pixel), may be nullptr
    TThreadOptions Options;
    TQuatBlock Block;        // the render writes the point fields of its own copy
    TQuatKernel Kernel = nullptr;
    TLightSource Lights[4];  // with their exponents already written
    long double ViewX = 0, ViewY = 0, ViewW = 0; // camera shift and width / distance
    int32_t AntialiasMode = 0;
    int32_t AntialiasingLevel = 50; // sample distance in hundredths of a pixel
    std::shared_ptr<const IRenderPalette> Palette;
    TColorNormalizator Levels;
    TTextureSnapshot Texture;
};

// The exponent of a light's fall-off with distance for an intensity in percent: about 0 at
// 100, 0.5 at 50, 1.666666 at 0.
float QuatLightExponent(int32_t intensity);

// Most kernel iterations a render lets a kernel do per point (a damaged file may ask for
// billions; the same limit as the escape-time documents).
constexpr int32_t kQuatMaxIterLimit = 100000;

class TQuatThread : public TCustomFractalThread
{
public:
    explicit TQuatThread(const TQuatRenderJob &job);
    ~TQuatThread() override { StopAndWait(); }

    // One pixel's colour (B low byte) as rendered, before levels and texture: the samples of
    // the supersampling mode around pixel position (px, py). Needs Prepare() first.
    uint32_t RenderPixel(float px, float py);
    // The per-render values; false when the view or the step count cannot be rendered (the
    // image is then filled with the infinity colour).
    bool Prepare();

    // The lit colour of a sample at pixel position (px, py) whose ray and neighbour rays hit
    // at depths d0, d1, d2; a fault in the lighting (a light on the surface point) gives light
    // 1's ambient colour. Needs Prepare() first.
    uint32_t LitColour(float px, float py, float d0, float d1, float d2) const;

    // Kernel calls made so far (counts the march and refinement calls).
    int64_t KernelCalls() const { return kernelCalls_; }

protected:
    void Compute() override;

private:
    struct Vec3
    {
        long double x = 0, y = 0, z = 0;
    };
    Vec3 Rot(double x, double y, double z) const;
    float CallKernel();
    // Marches from the block's point; true on a hit (k below StepBig).
    bool March(int64_t &k, int &n);
    void Refine(float &d);
    void SetPoint(const Vec3 &p);
    uint32_t Sample(float px, float py);
    // The depth search of one sample from its ray's start: d0 where the ray enters the set, d1
    // and d2 for the neighbouring rays (beyond the far end where they miss).
    void Depths(const float start[3], float &d0, float &d1, float &d2);
    uint32_t Shade(float px, float py, float d0, float d1, float d2) const;
    void StorePixel(int32_t column, int32_t row, uint32_t colour);

    TQuatRenderJob job_;
    TQuatBlock &B_ = job_.Block;
    bool testFaults_ = true;   // faults count (the "mask FPU exceptions" setting is off)
    bool testEachCall_ = false; // the slow pass: the flags are tested after every kernel call
    uint32_t infinityColour_ = 0;  // the background: the palette's colour of (0, 0, 0) with limit 1
    uint32_t paletteInfinity_ = 0; // the palette's infinity colour, for the texture
    uint32_t ambient1_ = 0;
    float bailout_ = 1;
    int32_t w4_ = 0, h4_ = 0;
    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0, zmin_ = 0, zmax_ = 0;
    double dx_ = 0, dy_ = 0, dz_ = 0;
    double cx_ = 0, cy_ = 0, cz_ = 0;
    double sinX_ = 0, cosX_ = 1, sinY_ = 0, cosY_ = 1, sinZ_ = 0, cosZ_ = 1;
    Vec3 A_, ux_, uy_, uz_;
    int64_t ox_ = 0, oy_ = 0;
    float delta_ = 0;
    int64_t kernelCalls_ = 0;
};
