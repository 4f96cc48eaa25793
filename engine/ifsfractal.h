#pragma once
// TIFSFractal: the document of an IFS fractal, up to 100 affine maps of the plane with a
// probability each, drawn by the chaos game (formula number 1001, ".fri" spot files). The
// iteration limit holds the point count in hundreds; the colour style, solid colour and quick
// flag live in the calculation record. TIFSThread renders it: random points counted per pixel
// and coloured as they land.
#include "engine/basefractal.h"
#include "engine/pointplot.h"

#include <QString>
#include <cstdint>
#include <vector>

// One affine map: (x, y) -> (A x + B y + E, C x + D y + F), chosen with probability P. The
// same 60 bytes in memory, in the document stream and in the IFS animation's node lists.
#pragma pack(push, 1)
struct TIFSTransform
{
    int32_t Reserved = 0; // not used by the engine
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
    double P = 0;
};
#pragma pack(pop)
static_assert(sizeof(TIFSTransform) == 60, "an IFS map is a 60-byte record");

constexpr int32_t kIFSFormulaNumber = 1001;
constexpr int32_t kMaxIFSMaps = 100;
// Longest IFS name (bytes) a stream may bring.
constexpr int32_t kMaxIFSNameBytes = 65536;

// Field k of a map: 0 A, 1 B, 2 C, 3 D, 4 E, 5 F, anything else p. The record is packed, so
// its fields are read and written as values, never through references or pointers.
double TransformField(const TIFSTransform &t, int k);
void SetTransformField(TIFSTransform &t, int k, double v);

// The stream form of a map (60 bytes).
void WriteIFSTransform(BinWriter &w, const TIFSTransform &t);
TIFSTransform ReadIFSTransform(BinReader &r);

struct TIFSRenderJob;

class TIFSFractal : public TBaseFractal
{
public:
    explicit TIFSFractal(IPaintPanel *panel);
    ~TIFSFractal() override;

    int32_t Count = 0;                  // maps in use: Maps[0] to Maps[Count - 1]
    TIFSTransform Maps[kMaxIFSMaps];    // Maps[0] is map 1
    QString Name;

    // Values below 10 and the current value are ignored; otherwise stop, store the value
    // (at most 100000), OnChange, calculate.
    void SetMaxIter(int32_t n) override;
    void SaveToIni(IniFile &ini) override;
    // Reads the base keys and the IFS keys; a value that is not a number throws before
    // anything changes. A count outside 0..100 is brought into that range.
    void LoadFromIni(const IniFile &ini) override;
    // The escape-time codes, then 36 colour style, 37 solid colour (a value with R, G and B
    // by name: a map or a colour), 38 quick flag.
    void SetParamByIndex(int32_t code, const QVariant &value) override;
    void Assign(const TCustomFractal &source) override;
    // Colours the kept counts again (infinity colour for 0, the solid colour or the palette
    // with limit MaxIter), paints and sets the supersampling mode to 0.
    void Recolor() override;
    void SaveToStream(BinWriter &stream) override;

    // The job a render of this document starts with.
    void FillJob(TIFSRenderJob &job);

protected:
    void ReadClassStreamPart(BinReader &stream, bool apply) override;
    void CheckSpotFile(const IniFile &ini) override;

private:
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
};

struct TIFSRenderJob : TPointRenderJob
{
    std::vector<TIFSTransform> Maps; // the maps in use
    bool Centering = false;          // run the centring pre-pass
};

class TIFSThread : public TPointPlotThread
{
public:
    explicit TIFSThread(const TIFSRenderJob &job);
    ~TIFSThread() override { StopAndWait(); }

    // One chaos-game step from (x, y): a random number picks the first map whose running
    // probability sum reaches it; no map when it exceeds them all. A step whose result is not
    // finite leaves the point where it was and returns false.
    static bool Step(const TIFSTransform *maps, int32_t count, float r, float &x, float &y);

protected:
    void Compute() override;

private:
    std::vector<TIFSTransform> maps_;
    bool centering_ = false;
};

// Registers TIFSFractal as the class of ".fri" spot files (also done when the program starts;
// calling it again is harmless).
void RegisterIFSDocuments();
