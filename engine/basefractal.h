#pragma once
// TBaseFractal: the common base of the escape-time documents (and of the IFS, orbit and
// quaternion documents). It owns the calculation record with its defaults, the formula number
// and iteration limit, the text of a user formula and the key of its compiled library. It
// starts a calculation (plug-in check, user-formula compile, buffers, render thread), writes and
// reads spot files with their [UserFrm] section, streams its part of the document, sets
// parameters by control code and moves the view in the plane.
//
// User formulas are program code. A formula text that arrives inside a spot file or a document
// stream is compiled only after the user agreed to it once (one question; the answer Yes is
// remembered for that text for the rest of the run). Refused, the document behaves as if no
// library could be built: formula 3000 renders nothing, 4800 falls back to 4000.
#include "engine/customfractal.h"
#include "kernels/formulaparams.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// The formula-library manager as the documents use it (compile a text into a library and hand
// out its entry, count references, unload on the last release). Empty until the manager is
// bound; without CompileFormula / CompileQuatFormula every user formula takes the "no library"
// road.
struct TFormulaLibraryLink
{
    std::function<int32_t(const QStringList &lines)> CompileFormula;     // key, 0 on failure, -1 when cancelled
    std::function<int32_t(const QStringList &lines)> CompileQuatFormula; // key, 0 on failure, -1 when cancelled
    std::function<void *(int32_t key)> GetEntry;
    std::function<void *(int32_t key)> AddRef; // adds a reference; returns the entry
    std::function<void(int32_t key)> Release;
};
TFormulaLibraryLink &FormulaLibraryLink();

// User-formula texts the user agreed to run during this session.
bool UserFormulaTextApproved(const QStringList &lines);
void ApproveUserFormulaText(const QStringList &lines);
void ForgetApprovedUserFormulaTexts(); // for tests

// The question asked before a user formula from a file or stream is compiled.
QString UserFormulaQuestion();

// The message of formula 3100 without the plug-in library.
QString PluginMissingMessage();

// Most lines a user-formula text may bring from a spot file or stream.
constexpr int32_t kMaxFormulaLines = 10000;
// Longest line (bytes) a user-formula text may bring from a stream.
constexpr int32_t kMaxFormulaLineBytes = 65536;

// Parameter codes of SetParam / SetParamByIndex that the windows use by name.
enum : int32_t { kParamSmoothing = 34 };

class TBaseFractal : public TCustomFractal
{
public:
    // Where the user-formula text came from: typed or chosen by the user, or read from a file
    // or stream (then it needs the user's consent before it is compiled).
    enum class TFormulaTextOrigin { User, Outside };

    explicit TBaseFractal(IPaintPanel *panel);
    ~TBaseFractal() override;

    // ---- fields --------------------------------------------------------------------------
    int32_t LibKey = 0;            // compiled user-formula library; 0 = none
    QStringList FormulaText;       // lines of the user formula (formulas 3000 and 4800)
    TDocumentEvent OnStart;        // after Calculate has started the render thread
    TDocumentEvent OnNoRender;     // after a Calculate that started none: RenderProblem says why
    int32_t ShownParamCount = 0;   // written and read by the selection dialog; not stored
    int32_t ShownFnCount = 0;
    TFormulaParams Params;         // the calculation record

    // Defaults of the record, the lights and the supersampling mode.
    void Reset();

    // ---- virtual operations ------------------------------------------------------------
    int32_t GetNumber() const override { return Params.Number; }
    void SetNumber(int32_t number) override { Params.Number = number; }
    int32_t GetMaxIter() const override { return Params.MaxIter; }
    // Nothing when n equals the stored value; else Stop, store n clamped to 0..100000
    // (negative values become 100), OnChange, Calculate.
    void SetMaxIter(int32_t n) override;
    void SetParamByIndex(int32_t code, const QVariant &value) override;
    // Assigning a document to itself changes nothing.
    void Assign(const TCustomFractal &source) override;
    void SetView(int32_t number, long double x, long double y, long double w) override;
    void SetCoords(long double x, long double y, long double w) override;
    void PixelToPoint(long double px, long double py, long double &re, long double &im) const override;
    void Pan(long double dx, long double dy) override;
    void Calculate() override;
    void SaveToFile(const QString &fileName, int32_t width, int32_t height) override;
    void LoadFromFile(const QString &fileName) override;
    void SaveToStream(BinWriter &stream) override;
    // Reads the base part, this part and the class part (ReadClassStreamPart); the whole
    // stream is checked before anything changes. Then Calculate.
    void LoadFromStream(BinReader &stream) override;

    // ---- other operations ------------------------------------------------------------------
    // Stops the render and replaces the user-formula text (releases the compiled library; the
    // next Calculate compiles). Text the user typed or chose counts as approved; text from
    // elsewhere (Outside) needs the user's consent before it is compiled.
    void SetFormulaText(const QStringList &lines,
                        TFormulaTextOrigin origin = TFormulaTextOrigin::User);
    void SetJuliaPoint(long double re, long double im);
    void SetPValues(long double p1re, long double p1im, long double p2re, long double p2im,
                    long double p3re, long double p3im, long double p4re, long double p4im);
    // Mean of the three kept floats of the pixel (clamped to the stored size); 0 without them.
    float GetPixelValue(int32_t x, int32_t y) const;
    // Shows the kept image as if the limit were lower: pixels whose mean value exceeds the
    // limit turn black. Nothing without kept floats or image.
    void RecolorToIterLimit(int32_t limit);

    // The orbit buffer of the last Calculate (MaxIter + 10 elements), or nullptr.
    const TComplex *OrbitBuffer() const { return orbit_.get(); }

protected:
    // Colours every stored pixel from its kept values: the palette (pixels whose mean value
    // exceeds a finite limit turn black), the colour levels when asked, then the texture.
    // False, doing nothing, without kept floats or image.
    bool ColorFromFloats(float limit, bool applyLevels);

    // Whether this document keeps three floats per pixel (Julia preview documents always do).
    virtual bool AlwaysKeepsFloats() const { return false; }
    // The quaternion document takes the entry of its user formula here.
    virtual void SetQuatUserEntry(void *) {}
    // The class's own stream part after this one: read (and checked) into the document when
    // apply is set, only checked when not. Called before Calculate.
    virtual void ReadClassStreamPart(BinReader &, bool /*apply*/) {}
    // Checks a spot file before LoadFromFile changes anything; throws (std::exception) when the
    // file is damaged, which LoadFromFile reports as a failed load.
    virtual void CheckSpotFile(const IniFile &) {}
    // Brings codes read from a file or stream into their tables: function selectors 0..41,
    // transforms 0..15, filters 0..117; anything else becomes 0.
    static void SanitizeCodes(TFormulaParams &P);

    // Releases the compiled library (when there is one).
    void ReleaseLibrary();

private:
    // The user-formula step of Calculate; false when Calculate ends here (no library for 3000).
    bool PrepareUserFormula();
    void FreeOrbitBuffer();
    void ReadFormulaLinesFromIni(const IniFile &ini);

    std::unique_ptr<TComplex[]> orbit_;
    bool textRefused_ = false; // the user said No to this text: no further question
};

// Reports an out-of-memory condition in the memory manager's box.
void ReportMemoryError(const QString &text);
