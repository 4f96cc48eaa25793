#pragma once
// TOrbitFractal: the document of an orbit fractal. One point is iterated millions of times by
// one of ten built-in maps of the plane and every pixel counts the visits (formula numbers
// 500 to 999, ".fro" spot files; a ".frs" file with such a number opens as one too). The
// document keeps the chosen map's record from OrbitFormulaTable. TOrbitThread renders it.
//
// The orbit point (OrbitPointX/Y) and the Atriatix map's running value (the first of the
// FilterValues) live in the calculation record. A render works on its own copy and hands the
// final values back when it ends or is stopped; the document takes them over on the GUI thread
// (Stop, Calculate, saving, assigning), so nothing reads the record while a render writes it.
#include "engine/basefractal.h"
#include "engine/pointplot.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// One orbit map: the next orbit point (and, for Atriatix, the next running value) from the
// record. With testFaults a map that absorbs its own faults tests the fault flags itself.
using TOrbitMapFunc = void (*)(TFormulaParams &P, TRenderRandom &random, bool testFaults);

// A row of the orbit formula table; its stream form is 192 bytes. Texts are a length byte and
// the characters (Windows-1252).
struct TOrbitFormula
{
    int32_t Number = 0;
    TOrbitMapFunc Map = nullptr;   // never streamed: found by Number
    std::array<uint8_t, 36> Name{};        // length byte and up to 35 characters
    float X = 0, Y = 0, W = 0;             // default view: left, top, width
    int32_t Pairs = 1;                     // parameter pairs the map uses (1 or 2)
    uint8_t Seed = 0;                      // 1 when the start point is offered for editing
    std::array<uint8_t, 131> Description{}; // length byte and up to 130 characters

    QString NameText() const;
    QString DescriptionText() const;
    bool operator==(const TOrbitFormula &) const = default;
};

constexpr int kOrbitFormulaCount = 10;
constexpr size_t kOrbitRecordSize = 192;

// The ten maps in the order of the selection list.
extern const std::array<TOrbitFormula, kOrbitFormulaCount> OrbitFormulaTable;

// The table row with this number, or nullptr.
const TOrbitFormula *OrbitFormulaOf(int32_t number);

// How many parameter pairs a formula number uses: an orbit map's from the orbit table, 4 for a
// user formula (3000), an escape-time formula's from the formula table.
int ParamPairsOfFormula(int32_t number);

// The 192-byte stream form: the map slot is written as 0 and ignored on reading, where the map
// comes from the table by number (none for a number the table does not carry). A text length
// beyond its field is a stream error.
void WriteOrbitFormula(BinWriter &w, const TOrbitFormula &f);
TOrbitFormula ReadOrbitFormula(BinReader &r);

// The maps, each a step on the record.
namespace OrbitMaps {
void Hopalong1(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Hopalong2(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Hopalong3(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Hopalong4(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Hopalong5(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Hopalong6(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Pickover(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Feather(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Atriatix(TFormulaParams &P, TRenderRandom &random, bool testFaults);
void Henon(TFormulaParams &P, TRenderRandom &random, bool testFaults);
// The Atriatix case of a parameter a: a x 10 truncated toward zero.
int32_t AtriatixCase(float a);
} // namespace OrbitMaps

// Where a render leaves its final orbit point and running value for the document.
struct TOrbitHandOver
{
    struct State
    {
        long double X = 0, Y = 0;
        double F = 0;
    };
    std::mutex Lock;
    std::optional<State> Final;
};

struct TOrbitRenderJob;

class TOrbitFractal : public TBaseFractal
{
public:
    explicit TOrbitFractal(IPaintPanel *panel);
    ~TOrbitFractal() override;

    TOrbitFormula Formula; // the current formula record

    // Copies a table record into the document; no recalculation.
    void SetOrbitFormula(const TOrbitFormula &formula);

    // Also takes over the orbit point and running value of the stopped render.
    void Stop() override;
    void SaveToIni(IniFile &ini) override;
    // The base keys, then BailOut, Inverted, the parameters and the seed; then the table
    // record of the document's number (the record stays when the table has none). A value
    // that is not a number throws before anything changes.
    void LoadFromIni(const IniFile &ini) override;
    void Assign(const TCustomFractal &source) override;
    // Colours the kept counts again with limit MaxIter (levels, texture), paints and sets the
    // supersampling mode to 0.
    void Recolor() override;
    void SaveToStream(BinWriter &stream) override;

    // The orbit point and running value as they stand, those of an ended render included.
    TOrbitHandOver::State OrbitState() const;

    // The job a render of this document starts with.
    void FillJob(TOrbitRenderJob &job);

protected:
    void ReadClassStreamPart(BinReader &stream, bool apply) override;
    void CheckSpotFile(const IniFile &ini) override;

private:
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
    void TakeOrbitState();
    std::shared_ptr<TOrbitHandOver> handOver_ = std::make_shared<TOrbitHandOver>();
};

struct TOrbitRenderJob : TPointRenderJob
{
    TFormulaParams Params;                  // the render's own copy of the record
    TOrbitMapFunc Map = nullptr;            // nullptr: the point stays
    std::shared_ptr<TOrbitHandOver> HandOver; // receives the final point and running value
};

class TOrbitThread : public TPointPlotThread
{
public:
    explicit TOrbitThread(const TOrbitRenderJob &job);
    ~TOrbitThread() override { StopAndWait(); }

protected:
    void Compute() override;

private:
    TFormulaParams params_;
    TOrbitMapFunc map_;
    std::shared_ptr<TOrbitHandOver> handOver_;
};

// Registers TOrbitFractal as the class of ".fro" spot files and of ".frs" files with a number
// in 500 to 999 (also done when the program starts; calling it again is harmless).
void RegisterOrbitDocuments();
