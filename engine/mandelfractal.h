#pragma once
// TMandelFractal: the escape-time document of the escape-time window - the built-in formulas,
// the constructor formula 1000, user formulas (3000) and plug-in formulas (3100), kept in
// ".frs" spot files. It adds the calculation precision and a free rotation of the view.
// TJuliaFractal is the same document rendered by the progressive Julia preview.
//
// Precision: 0 automatic, 1 single, 2 double, 3 extended. Choosing a precision selects the
// process-wide kernel pair (CurrentCalcFormula / CurrentApplyFilter) and, for this document's
// renders, the pair of its own precision: every render thread keeps the kernels of the
// document that started it, whatever another document selects meanwhile. Automatic precision
// is judged from the pixel size ViewW / (Width - 1) when the precision is set, and again when a
// render starts with another size or view width than the one judged: single, double below
// 1e-7, extended below 1e-16.
#include "engine/basefractal.h"

struct TEscapeRenderJob;

class TMandelFractal : public TBaseFractal
{
public:
    explicit TMandelFractal(IPaintPanel *panel);
    ~TMandelFractal() override;

    int32_t Precision = 0;  // 0 automatic, 1 single, 2 double, 3 extended (others kept as given)
    float Rotation = 0;     // degrees, counter-clockwise about the view centre

    // Nothing when value equals Precision; else stores it and selects the kernel pair (values
    // outside 0..3 are stored and select nothing). No calculation.
    void SetPrecision(int32_t value);
    // The index into FormulaEntries this document's renders use (0 single, 1 double,
    // 2 extended), or -1 when none was selected yet.
    int32_t EntryIndex() const { return entryIndex_; }
    // The index automatic precision chooses for a pixel size.
    static int32_t AutomaticEntryIndex(long double pixelSize);

    void SetFilter(int32_t n);
    int32_t GetFilter() const { return Params.Filter; }

    void SetParamByIndex(int32_t code, const QVariant &value) override;
    void PixelToPoint(long double px, long double py, long double &re, long double &im) const override;
    void Pan(long double dx, long double dy) override;
    // Colours the kept floats again (palette, levels, texture), paints, and sets the
    // supersampling mode to 0. Nothing without kept floats or image.
    void Recolor() override;
    void Assign(const TCustomFractal &source) override;
    void SaveToIni(IniFile &ini) override;
    void LoadFromIni(const IniFile &ini) override;
    void SaveToStream(BinWriter &stream) override;

    // The job a render of this document starts with (target, view, rotation, record, kernels
    // of this document's precision, palette snapshot, levels, texture).
    void FillJob(TEscapeRenderJob &job);

protected:
    void ReadClassStreamPart(BinReader &stream, bool apply) override;

private:
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
    void SelectEntries(); // the pair for Precision (nothing for values outside 0..3)
    int32_t entryIndex_ = -1;
    // The size and view automatic precision was last judged for: a render judges again when
    // they changed (a document is often made before it gets its size).
    int32_t judgedWidth_ = -1;
    long double judgedViewW_ = 0;
};

class TJuliaFractal : public TMandelFractal
{
public:
    explicit TJuliaFractal(IPaintPanel *panel);

protected:
    bool AlwaysKeepsFloats() const override { return true; }

private:
    static TCustomFractalThread *MakeThread(TCustomFractal *document);
};

// Registers TMandelFractal as the class of ".frs" spot files (also done when the program
// starts; calling it again is harmless).
void RegisterEscapeTimeDocuments();
