/*
 * Holds the formula parameters, view, user-formula text and compiled-library reference of a
 * fractal document, and starts its renders. Calculate stops any running render, checks the plugin
 * or user formula, allocates the orbit buffer and the per-pixel float or colour data, then hands
 * the document to the thread manager. PrepareUserFormula moves the consent question and the
 * compile to the GUI thread, and agreed texts are kept in one locked set for the whole process.
 * Documents load from ini spot files and from binary streams. On failure, the ini loader puts back
 * a stream snapshot and the stream loader checks a copy of the reader first.
 */
#include "engine/basefractal.h"

#include <limits>

#include "engine/colornormalizator.h"
#include "engine/compilercheck.h"
#include "engine/fpal.h"
#include "engine/guicall.h"
#include "engine/prompts.h"
#include "engine/texture.h"
#include "engine/threadmanager.h"
#include "kernels/pluginlink.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"
#include "platform/numtext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>

namespace {

const QString kFractal = QStringLiteral("Fractal");
const QString kDrawSize = QStringLiteral("DrawSize");
const QString kUserFrm = QStringLiteral("UserFrm");

// Blanks of a formula line travel as the character of code 255, so that leading and trailing
// blanks survive the trimming of ini values.
const QChar kBlankMark(0xFF);

// The texts the user agreed to, shared by every document of the run. Documents of batch jobs
// may calculate on a worker thread, hence the lock.
std::mutex gApprovedLock;

// Function-local static, so it is built on first use; every caller holds gApprovedLock around it.
QSet<QString> &ApprovedTexts()
{
    static QSet<QString> texts;
    return texts;
}

// The whole text is the key, so two line lists with the same joined text count as one approval.
QString TextKey(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

// 3000 is the plain user formula and 4800 the quaternion one (see PrepareUserFormula).
bool IsUserFormula(int32_t n) { return n == 3000 || n == 4800; }


// Reads an i32-style count bounded by kMaxFormulaLines, then that many length-prefixed
// Windows-1252 strings of at most kMaxFormulaLineBytes each; the counterpart of the writes in
// SaveToStream.
QStringList ReadFormulaLines(BinReader &r)
{
    const uint32_t count = r.count(kMaxFormulaLines, 4);
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(count));
    for (uint32_t i = 0; i < count; ++i)
        lines.push_back(FromWin1252(r.lstring(kMaxFormulaLineBytes)));
    return lines;
}

} // namespace

// One set of callbacks for the whole process; any of them may be empty, so each caller tests the
// one it uses.
TFormulaLibraryLink &FormulaLibraryLink()
{
    static TFormulaLibraryLink link;
    return link;
}

bool UserFormulaTextApproved(const QStringList &lines)
{
    const std::lock_guard<std::mutex> hold(gApprovedLock);
    return ApprovedTexts().contains(TextKey(lines));
}

void ApproveUserFormulaText(const QStringList &lines)
{
    const std::lock_guard<std::mutex> hold(gApprovedLock);
    ApprovedTexts().insert(TextKey(lines));
}

void ForgetApprovedUserFormulaTexts()
{
    const std::lock_guard<std::mutex> hold(gApprovedLock);
    ApprovedTexts().clear();
}

QString UserFormulaQuestion()
{
    return QStringLiteral(
        "This fractal contains a user formula. A user formula is program code: it is compiled "
        "and run on this computer with your rights.\r\n\r\n"
        "Compile and run the user formula ?");
}

QString PluginMissingMessage()
{
    return QStringLiteral("Dravon formula library (%1) not found !").arg(QLatin1String(PluginLibraryFileName));
}

// A message box only on the GUI thread; elsewhere the text goes to the debug log as "caption:
// text".
void ReportMemoryError(const QString &text)
{
    const QString caption = QStringLiteral("MV memory manager");
    if (OnGuiThread())
        ShowError(text, caption);
    else
        qWarning().noquote() << caption + QStringLiteral(": ") + text;
}

// ---- construction ------------------------------------------------------------------------

TBaseFractal::TBaseFractal(IPaintPanel *panel) : TCustomFractal(panel)
{
    // Defaults first; the orbit pointer in Params is detached so nothing points at a buffer this
    // document does not own.
    Reset();
    OnStart = nullptr;
    FreeFloatData();
    KeepFloatData = false;
    SetOrbitBuffer(Params, nullptr, 0);
    SetNumber(-1); // keeps Calculate idle until a formula is chosen
    LibKey = 0;
    FormulaText.clear();
}

// Stop comes first so no render thread still uses the buffers being freed; exceptions are caught
// because a destructor must not throw, and LibKey is cleared outside the try so it is zero even if
// ReleaseLibrary threw.
TBaseFractal::~TBaseFractal()
{
    try {
        Stop();
        FreeFloatData();
        FreeOrbitBuffer();
        FormulaText.clear();
        ReleaseLibrary();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("Clearing fractal's resources raised exception:\r\n") +
                    QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Clearing fractal's resources raised exception:\r\n"));
    }
    LibKey = 0;
}

// Restores default parameters and the four lights (lights 1 and 2 on at x = ±2, z = -4; lights 3
// and 4 off); the view and the formula number are left alone.
void TBaseFractal::Reset()
{
    TFormulaParams &P = Params;
    P.P1real = P.P1imag = P.P2real = P.P2imag = 0.5f;
    P.PJreal = P.PJimag = 0.5L;
    P.BailOut = 9.0f;
    P.MaxIter = 150;
    P.FMethod = P.JulieSet = P.Inverted = P.Smoothing = P.KeepBlk = P.NoOutside = P.FilterOnly = false;
    P.Function1 = P.Function2 = P.Transformer = P.Filter = 0;
    P.Strange = 0.01f;
    P.ST_Number = 1;
    P.ConstructorA1 = P.ConstructorC1 = 1.0f;
    P.ConstructorB1 = P.ConstructorD1 = P.ConstructorE1 = P.ConstructorF1 = P.ConstructorG1 =
        P.ConstructorH1 = P.ConstructorI1 = P.ConstructorJ1 = P.ConstructorK1 = P.ConstructorL1 =
            P.ConstructorM1 = 0.0f;
    P.IFSColorStyle = 0;
    P.IFSSolidBlue = P.IFSSolidGreen = P.IFSSolidRed = 255;
    P.IFSquick = true;
    AntialiasMode = 0;

    static const struct
    {
        uint8_t enabled;
        float x, y, z;
    } lights[4] = {{1, 2.0f, 0, -4.0f}, {1, -2.0f, 0, -4.0f}, {0, 0, 2.0f, -4.0f}, {0, 0, -2.0f, -4.0f}};
    for (int i = 0; i < 4; ++i) {
        TLightSource &l = Lights[i];
        l.Enabled = lights[i].enabled;
        l.X = lights[i].x;
        l.Y = lights[i].y;
        l.Z = lights[i].z;
        l.Intensity = 100;
        ColorToBGR(0x323232, l.Ambient);                        // R 50, G 50, B 50
        ColorToBGR(190 | (150 << 8), l.Diffuse);                // R 190, G 150, B 0
        ColorToBGR(0xFFFFFF, l.Specular);                       // R 255, G 255, B 255
    }
}

// ---- variants ----------------------------------------------------------------------------





void TBaseFractal::SanitizeCodes(TFormulaParams &P)
{
    // An out-of-range code becomes 0, e.g. Function1 = -1 or Function1 = kFunctionCount both give
    // 0.
    auto fit = [](int32_t &code, int32_t count) {
        if (code < 0 || code >= count)
            code = 0;
    };
    fit(P.Function1, kFunctionCount);
    fit(P.Function2, kFunctionCount);
    fit(P.Transformer, kTransformCount);
    fit(P.Filter, kFilterCount);
}

// ---- parameters --------------------------------------------------------------------------

void TBaseFractal::SetMaxIter(int32_t n)
{
    // The same value returns without a restart; otherwise the render stops, the clamped value is
    // stored, OnChange fires and the render starts again.
    if (n == Params.MaxIter)
        return;
    Stop();
    Params.MaxIter = ClampMaxIter(n);
    if (OnChange)
        OnChange(this);
    Calculate();
}

void TBaseFractal::SetParamByIndex(int32_t code, const QVariant &value)
{
    TFormulaParams &P = Params;
    // Unlisted codes are ignored; only code 1 goes through SetMaxIter and restarts the render, the
    // others store the value without Stop or Calculate.
    switch (code) {
    case 0: VariantFloat(value, P.BailOut); break;
    case 1: SetMaxIter(VariantInt(value)); break;
    case 2: VariantFloat(value, P.P1real); break;
    case 3: VariantFloat(value, P.P1imag); break;
    case 4: VariantFloat(value, P.P2real); break;
    case 5: VariantFloat(value, P.P2imag); break;
    case 6: VariantFloat(value, P.PJreal); break;
    case 7: VariantFloat(value, P.PJimag); break;
    case 8: P.JulieSet = VariantBool(value); break;
    case 9: P.Inverted = VariantBool(value); break;
    case 21: P.FMethod = VariantBool(value); break;
    case 23: VariantFloat(value, P.Strange); break;
    case 24: P.KeepBlk = VariantBool(value); break;
    case 28: P.FilterOnly = VariantBool(value); break;
    case 30: VariantFloat(value, P.P3real); break;
    case 31: VariantFloat(value, P.P3imag); break;
    case 34: P.Smoothing = VariantBool(value); break;
    case 40: P.Function1 = VariantInt(value); break;
    case 41: P.Function2 = VariantInt(value); break;
    case 64: P.NoOutside = VariantBool(value); break;
    case 65: VariantFloat(value, P.P4real); break;
    case 66: VariantFloat(value, P.P4imag); break;
    case 70: P.Transformer = VariantInt(value); break;
    default: break;
    }
}

void TBaseFractal::Assign(const TCustomFractal &source)
{
    // Self-assignment only stops the render.
    if (&source == this) {
        Stop();
        return;
    }
    TCustomFractal::Assign(source);
    const auto *src = dynamic_cast<const TBaseFractal *>(&source);
    // A source of another class gives only the part copied by TCustomFractal::Assign.
    if (!src)
        return;
    FreeOrbitBuffer();
    Params = src->Params;
    // Params came with the source's orbit pointer; it is detached so the two documents never share
    // a buffer.
    SetOrbitBuffer(Params, nullptr, 0);
    // The copied entry belongs to the source's library reference; it is taken again below only
    // through AddRef, which gives this document its own reference to release later.
    Params.UserFormulaEntry = nullptr;
    FormulaText = src->FormulaText;
    textRefused_ = src->textRefused_;
    // Drops this document's previous library; ReleaseLibrary also clears Params.UserFormulaEntry.
    ReleaseLibrary();
    TFormulaLibraryLink &link = FormulaLibraryLink();
    if (src->LibKey > 0 && link.AddRef) {
        LibKey = src->LibKey;
        void *entry = link.AddRef(LibKey);
        // The quaternion formula keeps its entry through SetQuatUserEntry rather than in Params.
        if (GetNumber() == 4800)
            SetQuatUserEntry(entry);
        else
            Params.UserFormulaEntry = entry;
    }
    if (OnChange)
        OnChange(this);
}

// A new text drops the compiled library so the next Calculate compiles it; the refusal flag is
// reset so the user is asked again, unless the text came from the user, which approves it at once.
void TBaseFractal::SetFormulaText(const QStringList &lines, TFormulaTextOrigin origin)
{
    Stop();
    ReleaseLibrary();
    FormulaText = lines;
    textRefused_ = false;
    if (origin == TFormulaTextOrigin::User)
        ApproveUserFormulaText(lines);
}

void TBaseFractal::ReleaseLibrary()
{
    // Release is called only for a positive key and only when that callback exists; key and entry
    // are cleared in every case.
    if (LibKey > 0) {
        if (const auto &release = FormulaLibraryLink().Release)
            release(LibKey);
    }
    LibKey = 0;
    Params.UserFormulaEntry = nullptr;
}

void TBaseFractal::SetJuliaPoint(long double re, long double im)
{
    // An exact match of both parts returns without a restart.
    if (re == Params.PJreal && im == Params.PJimag)
        return;
    Stop();
    Params.PJreal = re;
    Params.PJimag = im;
    Calculate();
}

void TBaseFractal::SetPValues(long double p1re, long double p1im, long double p2re, long double p2im,
                              long double p3re, long double p3im, long double p4re, long double p4im)
{
    TFormulaParams &P = Params;
    // All eight values must match for an early return; any single difference stops the render and
    // recalculates.
    if (p1re == P.P1real && p1im == P.P1imag && p2re == P.P2real && p2im == P.P2imag &&
        p3re == P.P3real && p3im == P.P3imag && p4re == P.P4real && p4im == P.P4imag)
        return;
    Stop();
    P.P1real = static_cast<float>(p1re);
    P.P1imag = static_cast<float>(p1im);
    P.P2real = static_cast<float>(p2re);
    P.P2imag = static_cast<float>(p2im);
    P.P3real = static_cast<float>(p3re);
    P.P3imag = static_cast<float>(p3im);
    P.P4real = static_cast<float>(p4re);
    P.P4imag = static_cast<float>(p4im);
    Calculate();
}

// ---- view --------------------------------------------------------------------------------

void TBaseFractal::SetView(int32_t number, long double x, long double y, long double w)
{
    // View and home are set together, so after this call the view is its own home.
    ViewX = HomeX = x;
    ViewY = HomeY = y;
    ViewW = HomeW = w;
    SetNumber(number);
    Calculate();
}

void TBaseFractal::SetCoords(long double x, long double y, long double w)
{
    // Unlike SetView, the home is kept.
    if (x == ViewX && y == ViewY && w == ViewW)
        return;
    ViewX = x;
    ViewY = y;
    ViewW = w;
    Calculate();
}

void TBaseFractal::PixelToPoint(long double px, long double py, long double &re, long double &im) const
{
    // Without a width there is no scale, so every pixel maps to the top-left corner.
    if (Width <= 0) {
        re = ViewX;
        im = ViewY;
        return;
    }
    // One scale ViewW / Width serves both axes, and im falls as py grows. Example: ViewX -2, ViewY
    // 1.5, ViewW 3, Width 300, pixel (150, 100) gives re -0.5, im 0.5.
    re = ViewX + px * ViewW / Width;
    im = ViewY - py * ViewW / Width;
}

void TBaseFractal::Pan(long double dx, long double dy)
{
    // dy is subtracted because screen y grows downward while ViewY is the top edge; there is no
    // equality check, so every call recalculates.
    ViewX = ViewX + dx;
    ViewY = ViewY - dy;
    Calculate();
}

// ---- calculation -------------------------------------------------------------------------

void TBaseFractal::FreeOrbitBuffer()
{
    // The pointer is detached before the buffer is freed, so Params never holds a freed address.
    SetOrbitBuffer(Params, nullptr, 0);
    orbit_.reset();
}

namespace {

// What the GUI thread made of a user-formula text.
struct TUserFormulaBuild
{
    // 0 means no library was built.
    int32_t Key = 0;
    void *Entry = nullptr;
    TRenderProblem Problem = TRenderProblem::None;
};

// The compiler check, the consent question for a text not yet agreed to (none when the user
// refused it before) and the compile. GUI thread only.
TUserFormulaBuild BuildUserFormula(const QStringList &text, bool quat, bool refusedBefore)
{
    // The result starts as NotCompiled and stays so when there is no compile callback, the text is
    // empty or the compile returns key 0.
    TUserFormulaBuild b;
    TFormulaLibraryLink &link = FormulaLibraryLink();
    const auto &compile = quat ? link.CompileQuatFormula : link.CompileFormula;
    // Without a formula-library manager there is nothing to compile with.
    b.Problem = TRenderProblem::NotCompiled;
    if (!compile)
        return b;
    try {
        // May throw SilentAbort, caught below.
        CheckFormulaCompiler();
        if (text.isEmpty())
            return b;
        bool allowed = UserFormulaTextApproved(text);
        // A text refused earlier is not asked about again and counts as refused.
        if (!allowed && !refusedBefore) {
            allowed = AskYesNo(UserFormulaQuestion());
            if (allowed)
                ApproveUserFormulaText(text);
        }
        if (!allowed) {
            b.Problem = TRenderProblem::FormulaRefused;
            return b;
        }
        const int32_t key = compile(text);
        // A negative key is a cancelled compile; a positive one takes its entry from GetEntry when
        // that callback exists.
        if (key < 0) {
            b.Problem = TRenderProblem::CompileCancelled;
        } else if (key > 0) {
            b.Key = key;
            b.Entry = link.GetEntry ? link.GetEntry(key) : nullptr;
            b.Problem = TRenderProblem::None;
        }
    } catch (const SilentAbort &) {
        // the missing compiler (or a compile step given up) was already reported to the user;
        // every other failure comes back as a key of 0 after its message
    }
    return b;
}

} // namespace

// Returns true when a library is ready or, for 4800, after falling back to 4000; false means
// Calculate renders nothing.
bool TBaseFractal::PrepareUserFormula()
{
    const bool quat = GetNumber() == 4800;
    TFormulaLibraryLink &link = FormulaLibraryLink();
    if (LibKey != 0) {
        // Already built: only the compiler check of every Calculate, where its notice can show.
        if (OnGuiThread() && (quat ? link.CompileQuatFormula : link.CompileFormula)) {
            try {
                CheckFormulaCompiler();
            } catch (const SilentAbort &) {
            }
        }
        return true;
    }
    // Asking and compiling belong to the GUI thread. A worker (a batch job) hands them over and
    // waits; the library it gets stays referenced by this document until it releases it. A
    // worker that is stopped meanwhile goes on at once, and the GUI thread gives back the library
    // it built for nobody.
    // The GUI thread fills `build`; a worker that was let go never touches it again.
    auto build = std::make_shared<TUserFormulaBuild>();
    // The lambda takes its own copies of the text and the refusal flag, and the shared result
    // outlives a worker that was let go.
    auto work = [build, text = FormulaText, quat, refusedBefore = textRefused_] {
        *build = BuildUserFormula(text, quat, refusedBefore);
    };
    TUserFormulaBuild result;
    if (OnGuiThread()) {
        work();
        result = *build;
    } else if (TGuiCallGate *gate = ThreadGuiCallGate()) {
        // Call reports whether the work ran for this caller; when it did not, the result is taken
        // as CompileCancelled.
        const bool ran = gate->Call(work, TGuiCallGate::TWait::UntilCancelled, [build] {
            if (build->Key > 0 && FormulaLibraryLink().Release)
                FormulaLibraryLink().Release(build->Key);
        });
        result = ran ? *build : TUserFormulaBuild{0, nullptr, TRenderProblem::CompileCancelled};
    } else {
        result.Problem = TRenderProblem::FormulaRefused; // nobody to ask from here
    }
    // The refusal is remembered so later Calculates do not ask again; SetFormulaText,
    // ReadFormulaLinesFromIni and LoadFromStream reset it.
    if (result.Problem == TRenderProblem::FormulaRefused)
        textRefused_ = true;
    // Entry is stored even when null, which clears an earlier one.
    LibKey = result.Key;
    if (quat)
        SetQuatUserEntry(result.Entry);
    else
        Params.UserFormulaEntry = result.Entry;
    if (LibKey != 0)
        return true;
    RenderProblem = result.Problem;
    if (!quat)
        return false; // no library: nothing renders, the old image stays
    // The quaternion render falls back to formula 4000 and still renders, with RenderProblem left
    // set.
    SetNumber(4000);
    return true;
}

void TBaseFractal::Calculate()
{
    // No formula chosen, no width or no bits means nothing to render.
    if (GetNumber() < 0 || Width <= 0 || !Bits)
        return;
    Stop();

    // Without the plugin, formula 3100 becomes 0 and the render goes on with it, with the problem
    // recorded.
    if (GetNumber() == 3100 && !PluginFormulaProc.load(std::memory_order_relaxed)) {
        ReportError(PluginMissingMessage());
        SetNumber(0);
        RenderProblem = TRenderProblem::NoPluginLibrary;
    }
    if (IsUserFormula(GetNumber()) && !PrepareUserFormula()) {
        if (OnNoRender)
            OnNoRender(this);
        return;
    }

    // The orbit buffer is allocated again on every Calculate, sized from the clamped MaxIter.
    FreeOrbitBuffer();
    const int32_t orbitCount = OrbitBufferSizeFor(ClampMaxIter(Params.MaxIter));
    orbit_.reset(new (std::nothrow) TComplex[static_cast<size_t>(orbitCount)]);
    if (!orbit_) {
        const int64_t bytes = static_cast<int64_t>(orbitCount) * static_cast<int64_t>(sizeof(TComplex));
        ReportMemoryError(QStringLiteral("Unable to get %1 bytes: out of memory").arg(bytes, 10));
        RenderProblem = TRenderProblem::OutOfMemory;
        return;
    }
    SetOrbitBuffer(Params, orbit_.get(), orbitCount);

    FreeFloatData();
    const int32_t n = GetNumber();
    const int64_t pixels = static_cast<int64_t>(StoredWidth()) * StoredHeight();
    bool ok = true;
    int64_t bytes = 0;
    // Three bytes a pixel packed into floats: a 10 x 10 stored image needs 300 bytes, giving (300
    // + 3) / 4 = 75 floats.
    if (n >= 4000 && n <= 4999) {
        // The rendered colours of a quaternion render; cleared, so that recolouring after a
        // stopped render shows black where nothing was rendered yet.
        bytes = pixels * 3;
        ok = AllocateFloatData((bytes + 3) / 4, true);
    } else if ((KeepFloatData && Width <= 1024 && Height <= 1024) || AlwaysKeepsFloats() ||
               (n >= 500 && n <= 999) || n == 1001) {
        // Three floats, 12 bytes, a pixel, kept for the listed cases.
        bytes = pixels * 12;
        ok = AllocateFloatData(pixels * 3, true);
    }
    // Unlike an orbit failure, this one throws after its message; LoadFromFile catches it and
    // restores the document.
    if (!ok) {
        const QString text = QStringLiteral("Unable to get %1 bytes: out of memory").arg(bytes, 12);
        ReportMemoryError(text);
        RenderProblem = TRenderProblem::OutOfMemory;
        throw std::runtime_error(text.toStdString());
    }

    // Counted over Width × Height, not the stored size.
    PixelCount = Width * Height;
    // Without a thread manager nothing starts, but OnStart is still called.
    if (TThreadManager *m = ThreadManager())
        ThreadSlot = m->StartThread(this);
    if (OnStart)
        OnStart(this);
}

// ---- kept values -------------------------------------------------------------------------

float TBaseFractal::GetPixelValue(int32_t x, int32_t y) const
{
    // The mean of the pixel's three floats; coordinates outside the stored image are clamped to
    // its edge, and 0 comes back when no floats are kept.
    if (!HoldsFloatsPerPixel(3) || StoredWidth() <= 0 || StoredHeight() <= 0)
        return 0;
    x = std::clamp(x, 0, StoredWidth() - 1);
    y = std::clamp(y, 0, StoredHeight() - 1);
    const float *f = FloatData + (static_cast<int64_t>(y) * StoredWidth() + x) * 3;
    return (f[0] + f[1] + f[2]) / 3;
}

void TBaseFractal::RecolorToIterLimit(int32_t limit)
{
    // Paints only when a recolour took place.
    if (ColorFromFloats(static_cast<float>(limit), false))
        Paint();
}

bool TBaseFractal::ColorFromFloats(float limit, bool applyLevels)
{
    if (!HoldsFloatsPerPixel(3) || !Bits)
        return false;
    const int32_t sw = StoredWidth(), sh = StoredHeight();
    // Palette, levels and texture are read once, so a change during the loop does not mix two
    // colourings in one image.
    const std::shared_ptr<const TFPal> pal = Palette->Snapshot();
    const TColorNormalizator levels = *Levels;
    const TTextureSnapshot tex = Texture->Snapshot();
    const uint32_t infinity = pal->InfinityPixel();
    const float maxIter = static_cast<float>(GetMaxIter());
    const bool limited = limit < std::numeric_limits<float>::infinity();
    for (int32_t y = 0; y < sh; ++y) {
        const float *f = FloatData + static_cast<int64_t>(y) * sw * 3;
        // Float rows run top first while Bits rows run bottom first, hence sh - 1 - y.
        uint8_t *row = Bits + static_cast<int64_t>(sh - 1 - y) * RowBytes();
        for (int32_t x = 0; x < sw; ++x, f += 3) {
            // A mean above the limit, or a NaN mean (the negated <= is true for NaN), is drawn
            // black before levels and texture; an infinite limit turns the test off.
            const bool hidden = limited && !((f[0] + f[1] + f[2]) / 3 <= limit);
            uint32_t c = hidden ? 0u : pal->GetColorPixel(f[0], f[1], f[2], maxIter);
            if (applyLevels)
                c = levels.ApplyLevels(c);
            c = tex.MergePixel(x, y, c, infinity);
            // Stored as B, G, R.
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return true;
}

// ---- spot files --------------------------------------------------------------------------

void TBaseFractal::SaveToFile(const QString &fileName, int32_t width, int32_t height)
{
    IniFile ini(fileName);
    // Keys are held and written once by updateFile at the end.
    ini.setAutoFlush(false);
    ini.writeInteger(kDrawSize, QStringLiteral("X_Size"), width);
    ini.writeInteger(kDrawSize, QStringLiteral("Y_Size"), height);
    SaveToIni(ini);
    ini.writeInteger(kFractal, QStringLiteral("Number"), GetNumber());
    ini.writeInteger(kFractal, QStringLiteral("MaxIter"), GetMaxIter());
    // Written as 2 or 0; LoadFromFile reads any value above 0 as on.
    ini.writeInteger(kFractal, QStringLiteral("Smoothing"), Params.Smoothing ? 2 : 0);
    // Lines are saved only for a user formula number with text; blanks become kBlankMark.
    if (IsUserFormula(GetNumber()) && !FormulaText.isEmpty()) {
        ini.writeInteger(kUserFrm, QStringLiteral("StringCount"), static_cast<int>(FormulaText.size()));
        for (qsizetype i = 0; i < FormulaText.size(); ++i) {
            QString line = FormulaText[i];
            line.replace(QLatin1Char(' '), kBlankMark);
            ini.writeString(kUserFrm, QStringLiteral("Str") + QString::number(i), line);
        }
    }
    Palette->SaveToIni(ini);
    ini.updateFile();
    if (OnSaved)
        OnSaved(this);
}

// Also drops any compiled library and the refusal. The count is clamped to [0, kMaxFormulaLines],
// and missing lines come back empty.
void TBaseFractal::ReadFormulaLinesFromIni(const IniFile &ini)
{
    ReleaseLibrary();
    FormulaText.clear();
    textRefused_ = false;
    int count = ini.readInteger(kUserFrm, QStringLiteral("StringCount"), 0);
    if (count < 0)
        count = 0;
    if (count > kMaxFormulaLines)
        count = kMaxFormulaLines;
    for (int i = 0; i < count; ++i) {
        QString line = ini.readString(kUserFrm, QStringLiteral("Str") + QString::number(i), QString());
        line.replace(kBlankMark, QLatin1Char(' '));
        FormulaText.push_back(line);
    }
}

void TBaseFractal::LoadFromFile(const QString &fileName)
{
    // Stopped before the snapshot so it does not change while being taken.
    Stop();
    // Keys are applied as they are read (the palette, the number and the limit before the
    // class's own keys); a file that fails part-way puts the document back as it was.
    const QByteArray before = SaveStreamBytes();
    LoadFailed = false;
    try {
        const IniFile ini(fileName);
        CheckSpotFile(ini);
        Palette->LoadFromIni(ini);
        // 200 when the key is missing.
        Params.MaxIter = ClampMaxIter(ini.readInteger(kFractal, QStringLiteral("MaxIter"), 200));
        int32_t number = ini.readInteger(kFractal, QStringLiteral("Number"), 0);
        // Only the file's own name counts, as for the choice of the document class.
        if (QFileInfo(fileName).fileName().toUpper().contains(QLatin1String(".FRI")))
            number = 1001;
        SetNumber(number);
        LoadFromIni(ini);
        Params.Smoothing = ini.readInteger(kFractal, QStringLiteral("Smoothing"), 0) > 0;
        if (IsUserFormula(GetNumber()))
            ReadFormulaLinesFromIni(ini);
        FileName = fileName;
        if (OnChange)
            OnChange(this);
        Calculate();
    } catch (const std::exception &e) {
        try {
            // A restore that throws itself is ignored; LoadFailed is still set and the error
            // shown.
            LoadStreamBytes(before);
        } catch (const std::exception &) {
            // the state was written by this document a moment ago; nothing better to go back to
        }
        LoadFailed = true;
        ReportError(QStringLiteral("Application raised exception with message:\r\n\r\n") +
                    QString::fromLocal8Bit(e.what()) +
                    QStringLiteral("\r\n\r\nUnable to load the project !"));
    }
}

// ---- document stream ---------------------------------------------------------------------

void TBaseFractal::SaveToStream(BinWriter &w)
{
    TCustomFractal::SaveToStream(w);
    WriteFormulaParams(w, Params);
    // Count as i32, then each line as a length-prefixed Windows-1252 string, read back by
    // ReadFormulaLines.
    w.i32(static_cast<int32_t>(FormulaText.size()));
    for (const QString &line : FormulaText)
        w.lstring(ToWin1252(line));
}

void TBaseFractal::LoadFromStream(BinReader &r)
{
    Stop();
    // Everything is checked on a copy of the reader first: a short or damaged stream throws
    // StreamError and leaves the document as it was.
    {
        // The probe loads into a throwaway TNullFractal and parameter record, so a StreamError
        // thrown here comes before anything in this document changes.
        BinReader probe = r;
        TNullFractal base;
        base.LoadFromStream(probe);
        TFormulaParams p;
        ReadFormulaParams(probe, p);
        ReadFormulaLines(probe);
        ReadClassStreamPart(probe, false);
    }
    TCustomFractal::LoadFromStream(r);
    FreeOrbitBuffer();
    TFormulaParams p;
    ReadFormulaParams(r, p);
    // Function, transform and filter codes out of range in the stream become 0.
    SanitizeCodes(p);
    const QStringList lines = ReadFormulaLines(r);
    ReleaseLibrary();
    Params = p;
    SetOrbitBuffer(Params, nullptr, 0);
    FormulaText = lines;
    // New text is asked about afresh by the Calculate below.
    textRefused_ = false;
    ReadClassStreamPart(r, true);
    Calculate();
}
