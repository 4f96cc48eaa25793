#pragma once
// The render of a 3D attractor: the orbit of one point under the document's map, seen
// through three rotations, kept in a depth buffer, smoothed, then shaded by depth or lit by
// the document's four lights.
//
// Stages (the lParam of the progress messages): 0 centring (only with compensation), 1 the
// plot of N + 1 points, 2 smoothing, 3 shading. Leaving early keeps what was drawn so far.
#include "engine/attractormaps.h"
#include "engine/colornormalizator.h"
#include "engine/fractalthread.h"
#include "engine/lightsource.h"
#include "engine/texture.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// Everything an attractor render reads, filled by the document when it starts the render.
struct TAttrRenderJob
{
    TRenderTarget Target;
    TThreadOptions Options;

    // The document's coefficient record: the render reads the coefficients and routines and
    // writes the point, S and SStep. Nothing is drawn without it or without a map.
    T3dFracData *Data = nullptr;
    // The colours of the render before levels and texture, 3 bytes (B, G, R) a pixel, laid
    // out as the image buffer (stored size, bottom row first); nullptr = none.
    uint8_t *ColorBuffer = nullptr;

    int32_t PointCount = 0;       // N: the render plots N + 1 points; below 1 nothing
    double ViewX = 0, ViewY = 0, ViewW = 0; // left edge, top edge, width
    float PointSize = 0;          // 0: one pixel a point, else seven marks PointSize pixels apart
    float A1 = 0, A2 = 0, A3 = 0; // rotations about the y, x and z axes (radians)
    bool Centering = false;       // centre the attractor on the view's origin first
    TLightSource Lights[4];
    uint32_t InfinityColor = 0;   // B low byte
    TColorNormalizator Levels;
    TTextureSnapshot Texture;
    uint64_t Seed = 0x5DEECE66DULL; // the render's own random numbers (map 1)
};

// The diffuse and specular factors of one light for one pixel.
struct TAttractorLightResult
{
    double D = 0, S = 0;
};

// One light's contribution to the pixel at column c, image row r of the shading pass:
// v its smoothed depth, n its unit normal, a and b the depths left of and above it, ps the
// pixel step, (viewX, viewY) the view's top-left corner. A mirrored light is seen from
// below the view (light 2).
TAttractorLightResult AttractorLight(const TLightSource &light, bool mirrored, int32_t c, int32_t r,
                                     float v, const double n[3], float a, float b, double ps,
                                     double viewX, double viewY);

// Buffers of the attractor kind (the document's colour buffer, the render's depth buffers)
// come from here; std::malloc unless a test puts a failing allocator in its place.
using TAttractorAlloc = void *(*)(size_t bytes);
extern TAttractorAlloc AttractorBufferAlloc;

// The text of a buffer that could not be had.
QString AttractorMemoryMessage(int64_t bytes);

class TAttrThread : public TCustomFractalThread
{
public:
    explicit TAttrThread(const TAttrRenderJob &job);
    ~TAttrThread() override { StopAndWait(); }

    // The progress interval of a render of n points (at least 1).
    static int64_t ProgressInterval(int64_t n);

    // The seven point marks (x, y, z offsets in pixel steps).
    static const int kPointMarks[7][3];

protected:
    void Compute() override;

private:
    void PutPixel(int32_t c, int32_t r, uint32_t colour);
    void PutColor(int32_t c, int32_t r, uint32_t colour);
    void ReportMemory(int64_t bytes);

    TAttrRenderJob job_;
    TAttractorRandom random_;
};
