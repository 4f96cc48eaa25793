#pragma once
// Global calculation and output settings, kept in fractal.ini.
#include <QThread>

class IniFile;

class TFractalSettings
{
public:
    // Values after creation; LoadFromIni applies its own defaults for missing keys.
    int32_t PriorityClass = 0;      // 0 idle, 1 lowest, 2 below normal, 3 normal, 4 highest
    int32_t Precision = 0;          // new escape-time documents: 0 automatic, 1 single, 2 double, 3 extended
    bool AlwDefPrec = false;        // use Precision for every document, ignore the spot file's
    int32_t AntialiasingLevel = 50; // supersampling distance in hundredths of a pixel
    int32_t GIFdithering = 0;       // 0 nearest colour, 1..6 error diffusions
    int32_t GIFcolorreduction = 0;  // 0..9, see GetGIFColorReduction
    int32_t JpegQuality = 80;       // 1..100
    bool JpegProgressive = false;

    // Values -4..-1 become 3 (normal); every other value is stored as given.
    void SetPriorityClass(int32_t value);
    // Priority of a new render thread: 1 lowest, 2 low, 3 normal, 4 highest, anything else idle.
    QThread::Priority ThreadPriority() const;
    // GIFdithering when it is 1..6, else 0.
    int32_t GetGIFDithering() const;
    // GIFcolorreduction when it is 0..6 or 8, else 7 (optimal 2^n colours).
    int32_t GetGIFColorReduction() const;
    // AntialiasingLevel x 0.01 as a 32-bit float.
    float AntialiasFactor() const;

    // [System] PriorityClass; [Options] AntialiasingLevel, JpegQuality, JpegProgressive,
    // GIFdithering, GIFcolorreduction; [SystemForm] Precision, AlwDefPrec.
    void LoadFromIni(const IniFile &ini);
    // Writes the same keys in the same order; a failed write throws IniWriteError
    // ("Unable to write to <path>") and leaves the file as it was.
    void SaveToIni(IniFile &ini) const;
};

// The one process-wide instance (created with the values after creation on first use).
// Documents keep a reference to it; it changes only on the GUI thread (settings reader and
// the preferences dialog), render threads read it when they are created.
TFractalSettings &FractalSettings();

// The settings a document created on this thread points at: the process-wide instance, or
// the copy of a TThreadSettings alive on this thread. A thread other than the GUI thread that
// creates and renders documents (a batch job) keeps one for its whole run, so its documents
// never read the instance the GUI changes meanwhile.
TFractalSettings &DocumentSettings();

class TThreadSettings
{
public:
    // Takes the copy; call it on the GUI thread.
    TThreadSettings() : copy_(FractalSettings()) {}
    TThreadSettings(const TThreadSettings &) = delete;
    TThreadSettings &operator=(const TThreadSettings &) = delete;
    TFractalSettings &Copy() { return copy_; }

    // While a Use is alive, DocumentSettings on its thread gives the copy.
    class Use
    {
    public:
        explicit Use(TThreadSettings &settings);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        TFractalSettings *previous_;
    };

private:
    TFractalSettings copy_;
};
