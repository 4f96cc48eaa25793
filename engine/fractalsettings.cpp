/*
 * Reads and writes the calculation and output settings in three ini sections, maps stored codes to
 * thread priorities, GIF options and an antialias factor, and chooses which settings object a
 * document sees. DocumentSettings returns the copy installed on the calling thread by a
 * TThreadSettings::Use, and the single static instance otherwise. Each Use saves the pointer it
 * replaces and restores it when destroyed, so Uses on one thread nest and must end in reverse
 * order of creation.
 */
#include "engine/fractalsettings.h"

#include "platform/inifile.h"

void TFractalSettings::SetPriorityClass(int32_t value)
{
    // For example -2 is stored as 3, while 7 is stored unchanged and ThreadPriority later turns it
    // into idle.
    PriorityClass = (value >= -4 && value <= -1) ? 3 : value;
}

QThread::Priority TFractalSettings::ThreadPriority() const
{
    switch (PriorityClass) {
    case 1: return QThread::LowestPriority;
    case 2: return QThread::LowPriority;
    case 3: return QThread::NormalPriority;
    case 4: return QThread::HighestPriority;
    default: return QThread::IdlePriority;
    }
}

int32_t TFractalSettings::GetGIFDithering() const
{
    // For example 7 or -1 gives 0, and 4 gives 4.
    return (GIFdithering >= 1 && GIFdithering <= 6) ? GIFdithering : 0;
}

int32_t TFractalSettings::GetGIFColorReduction() const
{
    const int32_t v = GIFcolorreduction;
    // 7 is the fallback, so 8 is kept but 9 or -1 gives 7.
    return ((v >= 0 && v <= 6) || v == 8) ? v : 7;
}

float TFractalSettings::AntialiasFactor() const
{
    // The product is formed in extended precision before narrowing, so the default level 50 gives
    // 0.5f.
    return static_cast<float>(static_cast<long double>(AntialiasingLevel) * 0.01L);
}

void TFractalSettings::LoadFromIni(const IniFile &ini)
{
    // These defaults differ from the member initialisers: a missing PriorityClass gives 3,
    // GIFcolorreduction 8, Precision 2 and JpegProgressive true. Going through SetPriorityClass
    // also maps stored values -4..-1 to 3.
    SetPriorityClass(ini.readInteger("System", "PriorityClass", 3));
    AntialiasingLevel = ini.readInteger("Options", "AntialiasingLevel", 50);
    JpegQuality = ini.readInteger("Options", "JpegQuality", 80);
    JpegProgressive = ini.readBool("Options", "JpegProgressive", true);
    GIFdithering = ini.readInteger("Options", "GIFdithering", 0);
    GIFcolorreduction = ini.readInteger("Options", "GIFcolorreduction", 8);
    Precision = ini.readInteger("SystemForm", "Precision", 2);
    AlwDefPrec = ini.readBool("SystemForm", "AlwDefPrec", false);
}

void TFractalSettings::SaveToIni(IniFile &ini) const
{
    ini.writeInteger("System", "PriorityClass", PriorityClass);
    ini.writeInteger("Options", "AntialiasingLevel", AntialiasingLevel);
    ini.writeInteger("Options", "JpegQuality", JpegQuality);
    ini.writeBool("Options", "JpegProgressive", JpegProgressive);
    ini.writeInteger("Options", "GIFdithering", GIFdithering);
    ini.writeInteger("Options", "GIFcolorreduction", GIFcolorreduction);
    ini.writeInteger("SystemForm", "Precision", Precision);
    ini.writeBool("SystemForm", "AlwDefPrec", AlwDefPrec);
}

TFractalSettings &FractalSettings()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static TFractalSettings instance;
    return instance;
}

namespace {
// Every thread starts with null here, so it sees the process-wide instance until a Use is alive on
// it.
thread_local TFractalSettings *threadSettings = nullptr;
}

TFractalSettings &DocumentSettings()
{
    return threadSettings ? *threadSettings : FractalSettings();
}

TThreadSettings::Use::Use(TThreadSettings &settings) : previous_(threadSettings)
{
    // The pointer targets the TThreadSettings' own copy, so that object must outlive this Use.
    threadSettings = &settings.copy_;
}

TThreadSettings::Use::~Use() { threadSettings = previous_; }
