#pragma once
// TCustomFractal: the base of every fractal document. A document holds one fractal's
// parameters, its view of the plane, palette, texture, colour levels, signature record and
// four light sources, and the rendered image in a 24-bit buffer that the render thread writes
// and the window draws at 1:1. It starts and stops its render thread through the thread
// manager, writes and reads its part of spot files and of the binary document stream, and
// tells its window about changes through callbacks and posted events.
#include "engine/lightsource.h"
#include "engine/paintpanel.h"
#include "engine/signoptions.h"

#include <QImage>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

class BinReader;
class BinWriter;
class IniFile;
class QPainter;
class TColorNormalizator;
class TCustomFractal;
class TCustomFractalThread;
class TFPal;
class TFractalSettings;
class TTexture;

// The render-thread "class" of a document: makes a new, not yet started render thread for
// the document. The thread manager calls it in StartThread.
using TFractalThreadClass = TCustomFractalThread *(*)(TCustomFractal *document);

// Callbacks bound to an object, called with the document.
using TDocumentEvent = std::function<void(TCustomFractal *)>;

// A window handle in the GUI-thread registry of windows (0 = none). Render threads post their
// events to it; they never hold a window pointer.
using TWindowHandle = qintptr;

// Raised by SetFractalSize when the image buffer cannot be had.
class TImageAllocError : public std::runtime_error
{
public:
    explicit TImageAllocError(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// The 40-byte header that describes the image buffer: a bottom-up 24-bit bitmap of the
// stored (rounded-up) size.
// Why a Calculate rendered nothing, or something other than what the document holds.
enum class TRenderProblem : int {
    None = 0,
    FormulaRefused,   // a user formula the user did not agree to run
    NotCompiled,      // a user formula that could not be built (or no compiler)
    CompileCancelled, // the user cancelled the compile of a user formula
    NoPluginLibrary,  // a plug-in formula without the plug-in library (formula 0 rendered)
    OutOfMemory
};
// The short text a batch job's row shows for it ("" for None and unknown codes).
QString RenderProblemText(TRenderProblem p);

struct TBitmapInfoHeader
{
    uint32_t biSize = 40;
    int32_t biWidth = 0;  // stored width
    int32_t biHeight = 0; // stored height (positive: bottom-up)
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40, "bitmap header keeps its 40-byte layout");

// Bytes of one pixel of the image buffer.
struct TBGR
{
    uint8_t B = 0, G = 0, R = 0;
    bool operator==(const TBGR &) const = default;
};

class TCustomFractal
{
public:
    // Creates the document on a paint panel (nullptr for batch and preview documents); with a
    // panel the image takes the panel's size. The view, lights, ThreadClass and Extension
    // are left to the subclass constructors.
    explicit TCustomFractal(IPaintPanel *panel);
    // Stops the render and frees levels, texture and palette. Subclasses stop the render in
    // their own destructor first, as the thread reads their fields too.
    virtual ~TCustomFractal();
    TCustomFractal(const TCustomFractal &) = delete;
    TCustomFractal &operator=(const TCustomFractal &) = delete;

    // ---- fields, in declaration order --------------------------------------------------
    IPaintPanel *Panel = nullptr;         // may be nullptr (batch and preview documents)
    int32_t ThreadSlot = -1;              // slot in the thread manager, -1 when none
    int32_t JpegQualityOverride = -1;     // below 1: the global JPEG quality is taken
    TFractalThreadClass ThreadClass = nullptr; // set by each subclass constructor
    QString Extension;                    // default spot-file extension without dot
    int32_t AntialiasMode = 0;            // supersampling mode 0..3 read by the render threads
    uint8_t Centering = 0;                // kind-specific flag, streamed here
    QString FileName;                     // spot file path once loaded or saved, else default name
    QString Renderer;                     // text of the spot key Renderer
    QString Comment;                      // project comment
    // Whether the last LoadFromFile refused its file: it reported the error and the document
    // is as it was before (a spot file is read whole or not at all).
    bool LoadFailed = false;
    bool KeepFloatData = false;           // keep three floats per pixel for recolouring
    float *FloatData = nullptr;           // three floats per pixel, stride = stored width; top row first
    int64_t FloatDataCount = 0;           // floats FloatData holds (fewer for a quaternion image)
    // Whether FloatData holds n bytes (floats) for every stored pixel.
    bool HoldsBytesPerPixel(int n) const
    {
        return FloatData && FloatDataCount * static_cast<int64_t>(sizeof(float)) >=
                                static_cast<int64_t>(StoredWidth()) * StoredHeight() * n;
    }
    bool HoldsFloatsPerPixel(int n) const { return HoldsBytesPerPixel(n * static_cast<int>(sizeof(float))); }
    uint8_t *Bits = nullptr;              // 24-bit pixels B,G,R, bottom-up, stride = stored width x 3
    int32_t PixelCount = 0;               // width x height, set by each Calculate
    int32_t Width = 0;                    // image size as requested
    int32_t Height = 0;
    TDocumentEvent OnResize;              // after the image buffer was replaced
    TDocumentEvent OnChange;              // after loading, assigning, a change of the iteration limit
    TDocumentEvent OnSaved;               // after a spot file was written
    TWindowHandle NotifyWindow = 0;       // receives the render events; 0 = none
    std::unique_ptr<TFPal> Palette;       // owned
    std::unique_ptr<TTexture> Texture;    // owned
    TBitmapInfoHeader BitmapInfo;         // describes the image buffer (stored sizes)
    std::unique_ptr<TColorNormalizator> Levels; // owned colour levels
    TSignOptions Sign;                    // the document's own signature record
    TLightSource Lights[4];               // light sources 1 to 4
    long double ViewX = 0, ViewY = 0, ViewW = 0; // view: left edge, top edge, width
    long double HomeX = 0, HomeY = 0, HomeW = 0; // home view
    TFractalSettings *Settings = nullptr; // the settings it renders with (DocumentSettings at creation)
    // Why a Calculate rendered nothing or fell back to another formula; kept until its reader
    // clears it.
    TRenderProblem RenderProblem = TRenderProblem::None;
    std::atomic<int32_t> RenderTicks{0};  // start tick of the running render, then its elapsed ms (set by the render thread)

    // Stored sizes: Width and Height rounded up to multiples of 4.
    int32_t StoredWidth() const { return BitmapInfo.biWidth; }
    int32_t StoredHeight() const { return BitmapInfo.biHeight; }
    // Bytes of one stored row (stored width x 3, a multiple of 4).
    int64_t RowBytes() const { return static_cast<int64_t>(StoredWidth()) * 3; }
    // Size of the image buffer in bytes (64-bit: large images overflow 32 bits).
    int64_t ImageBytes() const { return RowBytes() * StoredHeight(); }
    // Rounds an image size up to the stored size (a multiple of 4), in 64 bits.
    static int64_t StoredSize(int64_t size) { return (size + 3) / 4 * 4; }

    // ---- virtual operations, in slot order ---------------------------------------------
    virtual int32_t GetNumber() const = 0;                                       // 0
    virtual void SetNumber(int32_t number) = 0;                                  // 1
    virtual int32_t GetMaxIter() const = 0;                                      // 2
    virtual void SetMaxIter(int32_t maxIter) = 0;                                // 3
    virtual void SaveToIni(IniFile &ini);                                        // 4
    virtual void LoadFromIni(const IniFile &ini);                                // 5
    virtual void SetParamByIndex(int32_t code, const QVariant &value) = 0;       // 6
    // 7: the constructor; documents are created through TDocumentClass::Create.
    virtual void Assign(const TCustomFractal &source);                           // 8
    // Asks the panel (when there is one and an image) to show the buffer again; the panel's
    // paint handler draws it with DrawToDC.
    virtual void Paint();                                                        // 9
    virtual void Recolor() = 0;                                                  // 10
    virtual void SetView(int32_t number, long double x, long double y, long double w) = 0; // 11
    virtual void SetParam(int32_t code, const QVariant &value);                  // 12
    virtual void SetCoords(long double x, long double y, long double w) = 0;     // 13
    virtual void PixelToPoint(long double px, long double py, long double &re,
                              long double &im) const = 0;                        // 14
    virtual void Rotate(float a, float b);                                       // 15
    virtual void Pan(long double dx, long double dy) = 0;                        // 16
    virtual void SetAutoLevels(bool on);                                         // 17
    virtual void Calculate() = 0;                                                // 18
    virtual void SaveToFile(const QString &fileName, int32_t width, int32_t height) = 0; // 19
    virtual void LoadFromFile(const QString &fileName) = 0;                      // 20
    // The base part of the document stream, written at the writer's end; every class
    // appends its own part after calling the base.
    virtual void SaveToStream(BinWriter &stream);                                // 21
    // Stops the render, then reads the base part from the reader's position (a fresh reader
    // over the whole stream starts at 0, as LoadStreamBytes does). Every length is checked; a
    // short or malformed stream throws StreamError and leaves the base fields (palette
    // included) as they were.
    virtual void LoadFromStream(BinReader &stream);                              // 22
    virtual void ExportTerragen(const QString &fileName);                        // 23
    virtual void ExportPGM(const QString &fileName);                             // 24
    virtual void Stop();                                                         // 25

    // The whole document stream in memory (undo snapshots, recovery, resets), from 0.
    QByteArray SaveStreamBytes();
    void LoadStreamBytes(const QByteArray &data);

    // ---- render control ------------------------------------------------------------------
    bool IsRunning() const;
    // Passes a priority to the running render thread (batch rendering).
    void SetThreadPriority(QThread::Priority priority);

    // ---- size and drawing ----------------------------------------------------------------
    // Nothing when the size is unchanged or either value is below 2; else Stop and
    // SetFractalSize, falling back to 128 x 128 when the buffer cannot be had.
    void SetSize(int32_t width, int32_t height);
    void SetSizeFrom(const QSize &size) { SetSize(size.width(), size.height()); }
    // Stores the sizes and replaces the image buffer (zero-filled); the float buffer of the old
    // size is freed (the next Calculate makes a new one). Then OnResize. When the memory cannot
    // be had, the error is reported (ReportError) and TImageAllocError is thrown, leaving the
    // document without image (SetSize then falls back to 128 x 128).
    void SetFractalSize(int32_t width, int32_t height);
    // Keeps the vertical centre of the view when the image aspect changes.
    void KeepViewCentre(int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight);
    // Draws the whole stored image at (0, 0), 1:1, top row up. Nothing without image.
    void DrawToDC(QPainter *painter) const;
    // Draws the rendered area (the top-left Width x Height) stretched to width x height at
    // (0, 0). Nothing when the painter is nullptr or there is no image.
    void DrawToCanvas(QPainter *painter, int32_t width, int32_t height) const;
    // A QImage sharing the buffer (stored size, rows bottom-up as stored; Format_BGR888), or a
    // null image. Valid while the buffer lives.
    QImage BufferView() const;
    // A top-down copy of the rendered area (Width x Height), Format_RGB888; null without image.
    QImage ToImage() const;
    // The pixel at column x and stored row y (counted from the bottom row), x clamped to
    // 0..Width-1 and y to 0..Height-1. Black without image.
    TBGR GetPixelColor(int32_t x, int32_t y) const;
    // Replaces the whole image buffer by size bytes in its own layout (ImageBytes()) and
    // repaints. False, with the image as it was, while a render runs (it writes the same
    // buffer) or when size is not the buffer's size.
    bool ReplaceImage(const uint8_t *bits, int64_t size);

    // Supersampling mode of the next render (0..3).
    void SetAntialiasMode(int32_t mode) { AntialiasMode = mode; }

    // ---- colours of the lights and the infinity colour (red in the low byte) ------------
    void SetLight1Ambient(uint32_t c) { ColorToBGR(c, Lights[0].Ambient); }
    void SetLight1Diffuse(uint32_t c) { ColorToBGR(c, Lights[0].Diffuse); }
    void SetLight1Specular(uint32_t c) { ColorToBGR(c, Lights[0].Specular); }
    void SetLight2Ambient(uint32_t c) { ColorToBGR(c, Lights[1].Ambient); }
    void SetLight2Diffuse(uint32_t c) { ColorToBGR(c, Lights[1].Diffuse); }
    void SetLight2Specular(uint32_t c) { ColorToBGR(c, Lights[1].Specular); }
    void SetLight3Ambient(uint32_t c) { ColorToBGR(c, Lights[2].Ambient); }
    void SetLight3Diffuse(uint32_t c) { ColorToBGR(c, Lights[2].Diffuse); }
    void SetLight3Specular(uint32_t c) { ColorToBGR(c, Lights[2].Specular); }
    void SetLight4Ambient(uint32_t c) { ColorToBGR(c, Lights[3].Ambient); }
    void SetLight4Diffuse(uint32_t c) { ColorToBGR(c, Lights[3].Diffuse); }
    void SetLight4Specular(uint32_t c) { ColorToBGR(c, Lights[3].Specular); }
    uint32_t GetLight1Ambient() const { return BGRToColor(Lights[0].Ambient); }
    uint32_t GetLight1Diffuse() const { return BGRToColor(Lights[0].Diffuse); }
    uint32_t GetLight1Specular() const { return BGRToColor(Lights[0].Specular); }
    uint32_t GetLight2Ambient() const { return BGRToColor(Lights[1].Ambient); }
    uint32_t GetLight2Diffuse() const { return BGRToColor(Lights[1].Diffuse); }
    uint32_t GetLight2Specular() const { return BGRToColor(Lights[1].Specular); }
    uint32_t GetLight3Ambient() const { return BGRToColor(Lights[2].Ambient); }
    uint32_t GetLight3Diffuse() const { return BGRToColor(Lights[2].Diffuse); }
    uint32_t GetLight3Specular() const { return BGRToColor(Lights[2].Specular); }
    uint32_t GetLight4Ambient() const { return BGRToColor(Lights[3].Ambient); }
    uint32_t GetLight4Diffuse() const { return BGRToColor(Lights[3].Diffuse); }
    uint32_t GetLight4Specular() const { return BGRToColor(Lights[3].Specular); }
    void SetInfinityColor(uint32_t color);
    uint32_t GetInfinityColor() const;

    // ---- float buffer (sized by the subclasses' Calculate) -------------------------------
    // Replaces FloatData by a buffer of floatCount floats (zero-filled when zero is set);
    // false, with FloatData nullptr, when the memory cannot be had.
    bool AllocateFloatData(int64_t floatCount, bool zero);
    void FreeFloatData();

    // ---- error reports -----------------------------------------------------------------
    // Errors meant for the user (caption "Morvelle"). Without an installed callback they go
    // to the prompts interface's error box when raised on the GUI thread, else to the log.
    using TErrorReport = std::function<void(const QString &caption, const QString &text)>;
    static void SetErrorReport(TErrorReport report);
    static void ReportError(const QString &text);

    // The one conversion of parameter values (numbers or number texts) for every document:
    // a number text is read with the program's number reader; an integer given a fraction
    // rounds half to even ("12.5" gives 12); anything else gives 0. VariantFloat stores the
    // value in out, a number of out's type; NaN, infinities and values beyond the type's range
    // give false and leave out as it was, so that a parameter never holds a number its files
    // cannot keep.
    static bool VariantFloat(const QVariant &v, float &out);
    static bool VariantFloat(const QVariant &v, double &out);
    static bool VariantFloat(const QVariant &v, long double &out);
    static int32_t VariantInt(const QVariant &v);
    static bool VariantBool(const QVariant &v);

private:
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeDeleter> bitsStore_;
    std::unique_ptr<float, FreeDeleter> floatStore_;
};

// A document with nothing of its own: every kind-specific operation does nothing. Checks the
// base part of a stream before a real document changes, and serves where only the base
// document's buffers, sizes and settings matter.
class TNullFractal : public TCustomFractal
{
public:
    TNullFractal() : TCustomFractal(nullptr) {}
    int32_t GetNumber() const override { return 0; }
    void SetNumber(int32_t) override {}
    int32_t GetMaxIter() const override { return 0; }
    void SetMaxIter(int32_t) override {}
    void SetParamByIndex(int32_t, const QVariant &) override {}
    void Recolor() override {}
    void SetView(int32_t, long double, long double, long double) override {}
    void SetCoords(long double, long double, long double) override {}
    void PixelToPoint(long double, long double, long double &re, long double &im) const override
    {
        re = im = 0;
    }
    void Pan(long double, long double) override {}
    void Calculate() override {}
    void SaveToFile(const QString &, int32_t, int32_t) override {}
    void LoadFromFile(const QString &) override {}
};

// The 544-byte stream form of a signature record (text and font name as a length byte and
// up to 255 Windows-1252 characters). Reading checks every length byte.
void WriteSignRecord(BinWriter &stream, const TSignOptions &sign);
TSignOptions ReadSignRecord(BinReader &stream);
constexpr int kSignRecordSize = 544;

// ---- document classes ----------------------------------------------------------------
// In place of class references: every document class registers a factory under its kind;
// DocumentClassForFile maps a spot file name to one.
enum class TDocumentKind { None, Mandel, IFS, Orbit, Attractor, Quat };

struct TDocumentClass
{
    TDocumentKind Kind = TDocumentKind::None;
    const char *ClassName = "";
    std::function<std::unique_ptr<TCustomFractal>(IPaintPanel *panel)> Create;
};

// Registers (or replaces) the factory of a kind.
void RegisterDocumentClass(TDocumentKind kind, const char *className,
                           std::function<std::unique_ptr<TCustomFractal>(IPaintPanel *)> create);
// The registered class of a kind, or nullptr.
const TDocumentClass *DocumentClassOfKind(TDocumentKind kind);
// The kind for a spot file: the upper-cased file name (the folders of the path are not
// looked at) is searched for ".FRS", ".FRI", ".FRO", ".FR3", ".FR4" in this order, a later
// match replacing an earlier one; a ".FRS" file whose [Fractal] Number is 500..999 is an
// orbit file. None when nothing matches.
TDocumentKind DocumentKindForFile(const QString &fileName);
// The registered class for DocumentKindForFile, or nullptr.
const TDocumentClass *DocumentClassForFile(const QString &fileName);

// Saves the document as a spot into a new file beside path that then takes path's place: no
// key of an older file at path stays behind, and a save that fails leaves that file as it was.
// more, when given, adds its keys to the new file before it is put in place. A failure throws
// "Unable to write to <path>".
void SaveSpotReplacing(const QString &path, TCustomFractal &document,
                       const std::function<void(IniFile &)> &more = {});
