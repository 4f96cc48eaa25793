/*
 * Implements the part of every document that does not depend on the formula: a 24-bit bottom-up
 * image buffer and an optional float buffer, the palette, texture, colour levels and signature,
 * and the view rectangle with its home position. The render runs on a thread-manager slot held in
 * ThreadSlot. Every operation that changes what a render reads calls Stop first, and a parameter
 * change calls Calculate after. Spot files and document streams are read completely into local
 * values before any field changes, so a damaged input leaves the document as it was. The
 * document-class registry, the mapping from file names to document kinds, the error-report route
 * and a spot save that replaces the old file in one rename are also kept here.
 */
#include "engine/customfractal.h"

#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"
#include "engine/texture.h"
#include "engine/threadmanager.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numeric.h"
#include "platform/numtext.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryFile>
#include <cstdio>
#include <QtDebug>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kFractal = QStringLiteral("Fractal");
const QString kRendererName = QStringLiteral("Morvelle 2.02 ");

TCustomFractal::TErrorReport &ErrorReportHook()
{
    // A function-local static, so it exists on first use; SetErrorReport replaces it, and
    // ReportError calls it instead of the error box whenever it is set.
    static TCustomFractal::TErrorReport hook;
    return hook;
}


// A text field of the signature record: a length byte and 255 characters.
void WriteShortString(BinWriter &w, const QString &s)
{
    // The text becomes Windows-1252 bytes cut to 255; "abc" is written as length 3, three bytes
    // and 252 zeros, so the field is always 256 bytes.
    QByteArray b = ToWin1252(s).left(255);
    w.u8(static_cast<uint8_t>(b.size()));
    w.bytes(b.constData(), static_cast<size_t>(b.size()));
    w.zeros(255 - static_cast<size_t>(b.size()));
}

QString ReadShortString(BinReader &r)
{
    const uint8_t n = r.u8(); // at most 255: always inside the 255-byte field
    char buf[255];
    // All 255 bytes are read whatever the length byte says, so the reader ends at the end of the
    // field; only the first n become text.
    r.bytes(buf, sizeof buf);
    return FromWin1252(QByteArray(buf, n));
}

// The signature record of a new document when the program-wide one is disabled: all zero.
TSignOptions ZeroSign()
{
    // Every field is set explicitly, so the result does not depend on the defaults of
    // TSignOptions.
    TSignOptions s;
    s.Enabled = false;
    s.Text.clear();
    s.FontName.clear();
    s.FontSize = 0;
    s.Bold = s.Underline = s.Italic = false;
    s.FontColor = 0;
    s.BrushStyle = 0;
    s.BrushColor = 0;
    s.Position = 0;
    s.ImageWidth = 0;
    return s;
}

// Each level is one byte of the packed value (levels lie in 0..255).
int32_t PackLevels(int32_t low, int32_t mid, int32_t high)
{
    // Out-of-range levels are clamped first, so one level cannot spill into another's byte; low
    // 10, mid 128 and high 200 pack to 10<<16 | 128<<8 | 200 = 688328.
    const auto byte = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return static_cast<int32_t>(byte(low) << 16 | byte(mid) << 8 | byte(high));
}

} // namespace

// ---- signature record stream form --------------------------------------------------------

void WriteSignRecord(BinWriter &w, const TSignOptions &s)
{
    // A fixed layout of 1 + 256 + 256 + 3 + 4 + 3 + 1 + 5 x 4 = 544 bytes; the zero padding here
    // matches the skip calls in ReadSignRecord, so a change of field must be made in both.
    w.u8(s.Enabled ? 1 : 0);
    WriteShortString(w, s.Text);
    WriteShortString(w, s.FontName);
    w.zeros(3);
    w.i32(s.FontSize);
    w.u8(s.Bold ? 1 : 0);
    w.u8(s.Underline ? 1 : 0);
    w.u8(s.Italic ? 1 : 0);
    w.zeros(1);
    w.i32(s.FontColor);
    w.i32(s.BrushStyle);
    w.i32(s.BrushColor);
    w.i32(s.Position);
    w.i32(s.ImageWidth);
}

TSignOptions ReadSignRecord(BinReader &r)
{
    // The whole record's length is checked before any field is read, so a short stream throws
    // before s is filled.
    r.require(kSignRecordSize);
    TSignOptions s;
    s.Enabled = r.u8() != 0;
    s.Text = ReadShortString(r);
    s.FontName = ReadShortString(r);
    r.skip(3);
    s.FontSize = r.i32();
    s.Bold = r.u8() != 0;
    s.Underline = r.u8() != 0;
    s.Italic = r.u8() != 0;
    r.skip(1);
    s.FontColor = r.i32();
    s.BrushStyle = r.i32();
    s.BrushColor = r.i32();
    s.Position = r.i32();
    s.ImageWidth = r.i32();
    return s;
}

// ---- construction ------------------------------------------------------------------------

TCustomFractal::TCustomFractal(IPaintPanel *panel)
{
    Panel = panel;
    ThreadSlot = -1;
    OnChange = nullptr;
    BitmapInfo = TBitmapInfoHeader{};
    Bits = nullptr;
    PixelCount = 0;
    // A new document takes the program-wide signature only when that one is enabled; otherwise
    // every field is zero or empty.
    Sign = DefaultSignOptions.Enabled ? DefaultSignOptions : ZeroSign();
    FileName = DefaultDocumentName();
    Comment = QStringLiteral("no comments");
    Renderer = kRendererName;
    Levels = std::make_unique<TColorNormalizator>();
    // Reset leaves Active false with levels 0, 128 and 255, so a new document is not
    // level-adjusted.
    Levels->Reset();
    Centering = 0;
    Settings = &DocumentSettings();
    JpegQualityOverride = -1;
    Palette = std::make_unique<TFPal>();
    Texture = std::make_unique<TTexture>();
    // Without a panel the document has no image until SetSize is called.
    if (Panel)
        SetSize(Panel->PanelWidth(), Panel->PanelHeight());
    NotifyWindow = 0;
}

TCustomFractal::~TCustomFractal()
{
    // Stop comes first, so no render is left running while the levels, texture and palette are
    // released.
    Stop();
    Levels.reset();
    Texture.reset();
    Palette.reset();
}

// ---- render control ----------------------------------------------------------------------

void TCustomFractal::Stop()
{
    // A ThreadSlot below 0 means no render was started; the slot is cleared even when no thread
    // manager exists.
    if (ThreadSlot >= 0) {
        if (TThreadManager *m = ThreadManager())
            m->StopThread(ThreadSlot);
        ThreadSlot = -1;
    }
}

bool TCustomFractal::IsRunning() const
{
    const TThreadManager *m = ThreadManager();
    // False without a slot or without a thread manager.
    return ThreadSlot >= 0 && m && m->IsRunning(ThreadSlot);
}

void TCustomFractal::SetThreadPriority(QThread::Priority priority)
{
    if (ThreadSlot < 0)
        return;
    if (TThreadManager *m = ThreadManager())
        m->SetPriority(ThreadSlot, priority);
}

// ---- size and drawing --------------------------------------------------------------------

void TCustomFractal::SetSize(int32_t width, int32_t height)
{
    // The same size, or a side below 2, is ignored without even a Stop; SetSize(1, 300) leaves
    // everything as it is.
    if ((width == Width && height == Height) || width < 2 || height < 2)
        return;
    Stop();
    try {
        SetFractalSize(width, height);
    } catch (const TImageAllocError &) {
        SetFractalSize(128, 128);
    }
}

void TCustomFractal::SetFractalSize(int32_t width, int32_t height)
{
    Stop();
    // The float buffer has the old stride: it goes, the next Calculate makes a new one.
    FreeFloatData();
    bitsStore_.reset();
    Bits = nullptr;

    Width = width;
    Height = height;
    // A non-positive side gives 0, and so no buffer and no error below.
    const int64_t sw = width > 0 ? StoredSize(width) : 0;
    const int64_t sh = height > 0 ? StoredSize(height) : 0;
    // Dimensions that do not fit int32 leave biWidth and biHeight 0 and lead to the allocation
    // error below.
    const bool fits = sw <= INT32_MAX && sh <= INT32_MAX;
    BitmapInfo.biWidth = fits ? static_cast<int32_t>(sw) : 0;
    BitmapInfo.biHeight = fits ? static_cast<int32_t>(sh) : 0;

    // 64-bit byte count: 30000 x 30000 pixels already exceed 32 bits.
    const unsigned __int128 wide = static_cast<unsigned __int128>(sw) * sh * 3;
    void *p = nullptr;
    // calloc zero-fills, so a new image starts black; the byte count must also fit PTRDIFF_MAX.
    if (fits && wide > 0 && wide <= static_cast<unsigned __int128>(PTRDIFF_MAX))
        p = std::calloc(static_cast<size_t>(wide), 1);
    // On failure Width and Height keep the new values while the header is zeroed and Bits stays
    // null; after the report TImageAllocError is thrown, so OnResize is not called.
    if (!p && wide > 0) {
        BitmapInfo.biWidth = 0;
        BitmapInfo.biHeight = 0;
        QString count;
        if (wide <= static_cast<unsigned __int128>(UINT64_MAX))
            count = QString::number(static_cast<uint64_t>(wide));
        else
            count = QStringLiteral("more than %1").arg(UINT64_MAX);
        const QString text =
            QStringLiteral("Exception raised in TCustomFractal.SetFractalSize (GetMem/StretchDIBits):\r\n"
                           "can not allocate ") + count + QStringLiteral(" bytes.");
        ReportError(text);
        throw TImageAllocError(text);
    }
    bitsStore_.reset(static_cast<uint8_t *>(p));
    Bits = bitsStore_.get();
    if (OnResize)
        OnResize(this);
}

void TCustomFractal::KeepViewCentre(int32_t oldWidth, int32_t oldHeight, int32_t newWidth,
                                    int32_t newHeight)
{
    Stop();
    if (oldWidth == 0 || newWidth == 0)
        return; // no aspect to keep
    // ViewY moves by half the change in view height, keeping the centre in place: ViewW 2.8 going
    // from 400 x 300 to 400 x 400 adds 2.8 x 0.5 x (1 - 0.75) = 0.35.
    ViewY = ViewY + ViewW * 0.5L *
                        (static_cast<long double>(newHeight) / newWidth -
                         static_cast<long double>(oldHeight) / oldWidth);
}

QImage TCustomFractal::BufferView() const
{
    if (!Bits || StoredWidth() <= 0 || StoredHeight() <= 0)
        return QImage();
    // QImage wraps Bits without copying, so the result is valid only while the buffer exists and
    // is not reallocated.
    return QImage(Bits, StoredWidth(), StoredHeight(), static_cast<qsizetype>(RowBytes()),
                  QImage::Format_BGR888);
}

void TCustomFractal::DrawToDC(QPainter *painter) const
{
    if (!painter || !Bits)
        return;
    const QImage view = BufferView();
    if (view.isNull())
        return;
    // The buffer is bottom-up: draw it mirrored, stored row 0 at the bottom.
    painter->save();
    painter->translate(0, StoredHeight());
    painter->scale(1, -1);
    painter->drawImage(QPoint(0, 0), view);
    painter->restore();
}

void TCustomFractal::DrawToCanvas(QPainter *painter, int32_t width, int32_t height) const
{
    if (!painter || !Bits || Width <= 0 || Height <= 0 || width <= 0 || height <= 0)
        return;
    // The rendered area is the top Height image rows: stored rows StoredHeight-Height up.
    const uint8_t *first = Bits + static_cast<int64_t>(StoredHeight() - Height) * RowBytes();
    const QImage area(first, Width, Height, static_cast<qsizetype>(RowBytes()),
                      QImage::Format_BGR888);
    painter->save();
    painter->translate(0, height);
    painter->scale(1, -1);
    // The area is stretched to width x height and mirrored, so the bottom-up rows appear upright.
    painter->drawImage(QRect(0, 0, width, height), area);
    painter->restore();
}

QImage TCustomFractal::ToImage() const
{
    if (!Bits || Width <= 0 || Height <= 0)
        return QImage();
    QImage img(Width, Height, QImage::Format_BGR888);
    if (img.isNull())
        return img;
    // A deep copy, top row first: image row y comes from stored row StoredHeight - 1 - y.
    for (int32_t y = 0; y < Height; ++y)
        std::memcpy(img.scanLine(y), Bits + static_cast<int64_t>(StoredHeight() - 1 - y) * RowBytes(),
                    static_cast<size_t>(Width) * 3);
    return img;
}

TBGR TCustomFractal::GetPixelColor(int32_t x, int32_t y) const
{
    if (!Bits || Width <= 0 || Height <= 0)
        return TBGR{};
    // Coordinates are clamped to the rendered area; y indexes stored rows from the start of the
    // buffer, with no flip.
    x = x < 0 ? 0 : (x > Width - 1 ? Width - 1 : x);
    y = y < 0 ? 0 : (y > Height - 1 ? Height - 1 : y);
    const uint8_t *p = Bits + static_cast<int64_t>(y) * RowBytes() + static_cast<int64_t>(x) * 3;
    // The bytes are in B, G, R order.
    return TBGR{p[0], p[1], p[2]};
}

bool TCustomFractal::ReplaceImage(const uint8_t *bits, int64_t size)
{
    // Refused while a render runs or when size differs from ImageBytes at all; nothing is copied
    // then.
    if (!Bits || !bits || size != ImageBytes() || IsRunning())
        return false;
    std::memcpy(Bits, bits, static_cast<size_t>(size));
    Paint();
    return true;
}

void TCustomFractal::Paint()
{
    // Only schedules a repaint of the panel; the drawing happens later.
    if (Panel && Bits)
        Panel->InvalidateImage();
}


// ---- parameter values -------------------------------------------------------------------
// One conversion for every parameter code: numbers as they are, number texts through the
// program's number reader; a fraction given for an integer rounds half to even ("12.5" is 12).

bool TCustomFractal::VariantFloat(const QVariant &v, long double &out)
{
    long double x;
    if (v.typeId() != QMetaType::QString || !TextToFloat(v.toString(), x))
        x = static_cast<long double>(v.toDouble());
    // Infinite or NaN values are refused and out keeps its value; SetParam relies on this to
    // change nothing for an unreadable value.
    if (!std::isfinite(x))
        return false;
    out = x;
    return true;
}

bool TCustomFractal::VariantFloat(const QVariant &v, double &out)
{
    long double x;
    return VariantFloat(v, x) && NarrowToDouble(x, out);
}

bool TCustomFractal::VariantFloat(const QVariant &v, float &out)
{
    long double x;
    return VariantFloat(v, x) && NarrowToSingle(x, out);
}

int32_t TCustomFractal::VariantInt(const QVariant &v)
{
    const int t = v.typeId();
    if (t == QMetaType::Double || t == QMetaType::Float)
        return RoundToInt32(v.toDouble());
    if (t == QMetaType::QString) {
        // Integer text is tried first, then any number text rounded; text that is neither gives 0.
        bool ok = false;
        const int i = v.toString().trimmed().toInt(&ok);
        if (ok)
            return i;
        long double x;
        if (TextToFloat(v.toString(), x))
            return RoundToInt32(static_cast<double>(x));
        return 0;
    }
    // Other types, booleans included, go through toInt.
    return v.toInt();
}

bool TCustomFractal::VariantBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Besides true and false in any case, integer text counts: "2" is true, while "yes" is
        // false because it is no integer.
        return s.toInt() != 0;
    }
    return v.toBool();
}

// ---- float buffer ------------------------------------------------------------------------

bool TCustomFractal::AllocateFloatData(int64_t floatCount, bool zero)
{
    // The old buffer always goes first, so a failed allocation leaves no float buffer at all; a
    // count of 0 or less succeeds with none.
    FreeFloatData();
    if (floatCount <= 0)
        return true;
    // The guard keeps the byte count from overflowing.
    if (floatCount > PTRDIFF_MAX / static_cast<int64_t>(sizeof(float)))
        return false;
    const size_t bytes = static_cast<size_t>(floatCount) * sizeof(float);
    void *p = zero ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p)
        return false;
    floatStore_.reset(static_cast<float *>(p));
    FloatData = floatStore_.get();
    FloatDataCount = floatCount;
    return true;
}

void TCustomFractal::FreeFloatData()
{
    floatStore_.reset();
    FloatData = nullptr;
    FloatDataCount = 0;
}

// ---- colours -----------------------------------------------------------------------------

void TCustomFractal::SetInfinityColor(uint32_t color)
{
    Palette->SetInfinityColor(color);
}

uint32_t TCustomFractal::GetInfinityColor() const
{
    return Palette->GetInfinityColor();
}

// ---- parameters --------------------------------------------------------------------------

void TCustomFractal::SetParam(int32_t code, const QVariant &value)
{
    // Light coordinates: codes 58..63 are lights 1 and 2, and 83..88 are lights 3 and 4, each as
    // X, Y, Z in turn.
    float *coord = nullptr;
    switch (code) {
    case 58: coord = &Lights[0].X; break;
    case 59: coord = &Lights[0].Y; break;
    case 60: coord = &Lights[0].Z; break;
    case 61: coord = &Lights[1].X; break;
    case 62: coord = &Lights[1].Y; break;
    case 63: coord = &Lights[1].Z; break;
    case 83: coord = &Lights[2].X; break;
    case 84: coord = &Lights[2].Y; break;
    case 85: coord = &Lights[2].Z; break;
    case 86: coord = &Lights[3].X; break;
    case 87: coord = &Lights[3].Y; break;
    case 88: coord = &Lights[3].Z; break;
    default: break;
    }
    if (coord) {
        float v = *coord;
        // The render stops and restarts only when the value converts and differs from the stored
        // one.
        if (VariantFloat(value, v) && v != *coord) {
            Stop();
            *coord = v;
            Calculate();
        }
        return;
    }
    if (code >= 90 && code <= 92) { // Enabled of lights 2, 3, 4
        // code - 89 maps 90, 91 and 92 to Lights[1], [2] and [3]; the first light has no switch
        // code here.
        TLightSource &l = Lights[code - 89];
        const bool on = value.toBool();
        if (on != (l.Enabled != 0)) {
            Stop();
            l.Enabled = on ? 1 : 0;
            Calculate();
        }
        return;
    }
    if (code >= 93 && code <= 96) { // Intensity of lights 1..4
        // 93..96 map to Lights[0]..[3].
        TLightSource &l = Lights[code - 93];
        const int32_t v = VariantInt(value);
        if (v != l.Intensity) {
            Stop();
            l.Intensity = v;
            Calculate();
        }
        return;
    }
    // Any other code always restarts the render, even when SetParamByIndex changes nothing.
    Stop();
    SetParamByIndex(code, value);
    Calculate();
}

void TCustomFractal::Rotate(float, float)
{
}

void TCustomFractal::Assign(const TCustomFractal &source)
{
    Stop();
    // The Stop happens even when source is this document.
    if (&source == this)
        return;
    // Only the view, home, lights, signature, comment, levels and palette are copied here;
    // Centering, the texture and the image stay as they are.
    ViewX = source.ViewX;
    ViewY = source.ViewY;
    ViewW = source.ViewW;
    HomeX = source.HomeX;
    HomeY = source.HomeY;
    HomeW = source.HomeW;
    for (int i = 0; i < 4; ++i)
        Lights[i] = source.Lights[i];
    Sign = source.Sign;
    Comment = source.Comment;
    Levels->Assign(*source.Levels);
    Palette->Assign(*source.Palette);
}

void TCustomFractal::SetAutoLevels(bool on)
{
    // Nothing happens while a render runs, without an image, or when the state is already the one
    // asked for.
    if (on == Levels->Active || IsRunning() || !Bits)
        return;
    // Reset comes first because AutoLevels keeps the old levels of a channel with no qualifying
    // value. Switching off leaves Active false, so AutoLevels does nothing and the neutral levels
    // remain.
    Levels->Reset();
    Levels->Active = on;
    Levels->AutoLevels(StoredWidth(), StoredHeight(), Bits);
    Recolor();
}

// ---- spot file ---------------------------------------------------------------------------

void TCustomFractal::SaveToIni(IniFile &ini)
{
    // The date of saving, as day/month/year, is appended to the renderer name.
    ini.writeString(kMain, QStringLiteral("Renderer"),
                    kRendererName + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    ini.writeString(kMain, QStringLiteral("Comment"), Comment);
    // The template is kept as written: "%year%" must stay a template, not the year of saving.
    ini.writeString(kMain, QStringLiteral("SignText"), Sign.Text);
    ini.writeString(kMain, QStringLiteral("FontName"), Sign.FontName);
    ini.writeInteger(kMain, QStringLiteral("FontSize"), Sign.FontSize);
    ini.writeBool(kMain, QStringLiteral("FontBold"), Sign.Bold);
    ini.writeBool(kMain, QStringLiteral("FontUnderl"), Sign.Underline);
    ini.writeBool(kMain, QStringLiteral("FontItalic"), Sign.Italic);
    ini.writeInteger(kMain, QStringLiteral("FontColor"), Sign.FontColor);
    ini.writeInteger(kMain, QStringLiteral("BrushStyle"), Sign.BrushStyle);
    ini.writeInteger(kMain, QStringLiteral("BrushColor"), Sign.BrushColor);
    ini.writeInteger(kMain, QStringLiteral("Position"), Sign.Position);

    const TColorNormalizator &l = *Levels;
    // Mid is stored with the others, although Level uses only low, high and the scale.
    ini.writeInteger(kFractal, QStringLiteral("LayerRed"), PackLevels(l.LowR, l.MidR, l.HighR));
    ini.writeInteger(kFractal, QStringLiteral("LayerGreen"), PackLevels(l.LowG, l.MidG, l.HighG));
    ini.writeInteger(kFractal, QStringLiteral("LayerBlue"), PackLevels(l.LowB, l.MidB, l.HighB));
    ini.writeFloat(kFractal, QStringLiteral("X_Coord"), ViewX);
    ini.writeFloat(kFractal, QStringLiteral("Y_Coord"), ViewY);
    ini.writeFloat(kFractal, QStringLiteral("W_Coord"), ViewW);
    ini.writeFloat(kFractal, QStringLiteral("X0_Coord"), HomeX);
    ini.writeFloat(kFractal, QStringLiteral("Y0_Coord"), HomeY);
    ini.writeFloat(kFractal, QStringLiteral("W0_Coord"), HomeW);
}

void TCustomFractal::LoadFromIni(const IniFile &ini)
{
    // Everything is read first, so that an unreadable number changes nothing.
    const TSignOptions &def = DefaultSignOptions;
    // Missing keys give empty text for comment, renderer and sign text, and DefaultSignOptions for
    // font and brush; Enabled and ImageWidth are kept from the current Sign.
    const QString comment = ini.readString(kMain, QStringLiteral("Comment"), QString());
    const QString renderer = ini.readString(kMain, QStringLiteral("Renderer"), QString());
    TSignOptions sign = Sign;
    // Cut to 255 characters, the length the stream field holds.
    sign.Text = ini.readString(kMain, QStringLiteral("SignText"), QString()).left(255);
    sign.FontName = ini.readString(kMain, QStringLiteral("FontName"), def.FontName).left(255);
    sign.FontSize = ini.readInteger(kMain, QStringLiteral("FontSize"), def.FontSize);
    sign.Bold = ini.readBool(kMain, QStringLiteral("FontBold"), def.Bold);
    sign.Underline = ini.readBool(kMain, QStringLiteral("FontUnderl"), def.Underline);
    sign.Italic = ini.readBool(kMain, QStringLiteral("FontItalic"), def.Italic);
    sign.FontColor = ini.readInteger(kMain, QStringLiteral("FontColor"), def.FontColor);
    sign.BrushStyle = ini.readInteger(kMain, QStringLiteral("BrushStyle"), def.BrushStyle);
    sign.BrushColor = ini.readInteger(kMain, QStringLiteral("BrushColor"), def.BrushColor);
    sign.Position = ini.readInteger(kMain, QStringLiteral("Position"), def.Position);

    const uint32_t red = static_cast<uint32_t>(ini.readInteger(kFractal, QStringLiteral("LayerRed"), 33023));
    const uint32_t green = static_cast<uint32_t>(ini.readInteger(kFractal, QStringLiteral("LayerGreen"), 33023));
    const uint32_t blue = static_cast<uint32_t>(ini.readInteger(kFractal, QStringLiteral("LayerBlue"), 33023));

    const long double x = ini.readFloatStrict(kFractal, QStringLiteral("X_Coord"), -2.2L);
    const long double y = ini.readFloatStrict(kFractal, QStringLiteral("Y_Coord"), -1.4L);
    const long double w = ini.readFloatStrict(kFractal, QStringLiteral("W_Coord"), 2.8L);
    const long double x0 = ini.readFloatStrict(kFractal, QStringLiteral("X0_Coord"), -2.2L);
    const long double y0 = ini.readFloatStrict(kFractal, QStringLiteral("Y0_Coord"), -1.4L);
    const long double w0 = ini.readFloatStrict(kFractal, QStringLiteral("W0_Coord"), 2.8L);

    Comment = comment;
    Renderer = renderer;
    Sign = sign;
    TColorNormalizator &l = *Levels;
    l.LowR = (red >> 16) & 0xFF;
    l.MidR = (red >> 8) & 0xFF;
    l.HighR = red & 0xFF;
    l.LowG = (green >> 16) & 0xFF;
    l.MidG = (green >> 8) & 0xFF;
    l.HighG = green & 0xFF;
    l.LowB = (blue >> 16) & 0xFF;
    l.MidB = (blue >> 8) & 0xFF;
    l.HighB = blue & 0xFF;
    // The levels count as active when any low is above 0 or any high is below 255; a red low of 10
    // makes Active true.
    l.Active = l.LowR + l.LowG + l.LowB > 0 || l.HighR + l.HighG + l.HighB < 765;
    // The scales are recomputed from the levels read, since the file stores no scales.
    l.UpdateScales();
    ViewX = x;
    ViewY = y;
    ViewW = w;
    HomeX = x0;
    HomeY = y0;
    HomeW = w0;
}

// ---- document stream ---------------------------------------------------------------------

void TCustomFractal::SaveToStream(BinWriter &w)
{
    // Order: palette, six 80-bit view and home values, four lights, the 544-byte signature record,
    // the centering byte, the 49-byte levels, then the comment; TBaseStreamPart::Read and
    // LoadFromStream must follow the same order.
    Palette->SaveToStream(w);
    w.f80(ViewX);
    w.f80(ViewY);
    w.f80(ViewW);
    w.f80(HomeX);
    w.f80(HomeY);
    w.f80(HomeW);
    for (const TLightSource &l : Lights)
        l.SaveToStream(w);
    WriteSignRecord(w, Sign);
    w.u8(Centering);
    Levels->SaveToStream(w);
    w.lstring(ToWin1252(Comment));
}

namespace {

// The base part after the palette, read into a record first so that a damaged stream
// changes none of these fields.
struct TBaseStreamPart
{
    long double view[6] = {};
    TLightSource lights[4];
    TSignOptions sign;
    uint8_t centering = 0;
    TColorNormalizator levels;
    QString comment;

    void Read(BinReader &r)
    {
        static const char *const names[6] = {"X_Coord", "Y_Coord", "W_Coord", "X0_Coord", "Y0_Coord", "W0_Coord"};
        for (int i = 0; i < 6; ++i)
            view[i] = r.finiteF80(names[i]);
        for (TLightSource &l : lights)
            l.LoadFromStream(r);
        sign = ReadSignRecord(r);
        centering = r.u8();
        levels.LoadFromStream(r);
        comment = FromWin1252(r.lstring(r.remaining()));
    }
};

} // namespace

void TCustomFractal::LoadFromStream(BinReader &r)
{
    Stop();
    // A trial run on a copy of the reader checks the whole base part before anything changes.
    {
        // The probe is a copy, so its reads do not move r; if any of them throws, only the Stop
        // above has happened.
        BinReader probe = r;
        TFPal pal;
        pal.LoadFromStream(probe);
        TBaseStreamPart part;
        part.Read(probe);
    }
    // The real read repeats what the probe proved readable, and the fields are assigned only after
    // part.Read has finished.
    Palette->LoadFromStream(r);
    TBaseStreamPart part;
    part.Read(r);
    ViewX = part.view[0];
    ViewY = part.view[1];
    ViewW = part.view[2];
    HomeX = part.view[3];
    HomeY = part.view[4];
    HomeW = part.view[5];
    for (int i = 0; i < 4; ++i)
        Lights[i] = part.lights[i];
    Sign = part.sign;
    Centering = part.centering;
    *Levels = part.levels;
    Comment = part.comment;
}

QByteArray TCustomFractal::SaveStreamBytes()
{
    QByteArray data;
    BinWriter w(&data);
    // SaveToStream is virtual, so the bytes include the derived document's parts.
    SaveToStream(w);
    return data;
}

void TCustomFractal::LoadStreamBytes(const QByteArray &data)
{
    BinReader r(data);
    LoadFromStream(r);
}

// ---- height-field exports ----------------------------------------------------------------

// The image output writes the files; errors reach the caller.
void TCustomFractal::ExportTerragen(const QString &fileName)
{
    const TExportResult r = ::ExportTerragen(ImageViewOf(*this), fileName);
    // A failed export becomes a std::runtime_error that carries the output's message.
    if (!r.Ok)
        throw std::runtime_error(r.Message.toStdString());
}

void TCustomFractal::ExportPGM(const QString &fileName)
{
    const TExportResult r = ::ExportPGM(ImageViewOf(*this), fileName);
    if (!r.Ok)
        throw std::runtime_error(r.Message.toStdString());
}

// ---- error reports -----------------------------------------------------------------------

void TCustomFractal::SetErrorReport(TErrorReport report)
{
    ErrorReportHook() = std::move(report);
}

QString RenderProblemText(TRenderProblem p)
{
    switch (p) {
    // None, and any value not listed, gives an empty text.
    case TRenderProblem::None: break;
    case TRenderProblem::FormulaRefused: return QStringLiteral("formula refused");
    case TRenderProblem::NotCompiled: return QStringLiteral("not compiled");
    case TRenderProblem::CompileCancelled: return QStringLiteral("compile cancelled");
    case TRenderProblem::NoPluginLibrary: return QStringLiteral("no plug-in library");
    case TRenderProblem::OutOfMemory: return QStringLiteral("out of memory");
    }
    return QString();
}

void TCustomFractal::ReportError(const QString &text)
{
    const QString caption = QStringLiteral("Morvelle");
    // A hook that is set takes every report; the box and the log are used only without one.
    if (ErrorReportHook()) {
        ErrorReportHook()(caption, text);
        return;
    }
    // The standard error box, from the GUI thread only; a document of a worker thread (batch
    // rendering) leaves the text in the log.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        ShowError(text, caption);
    else
        qWarning().noquote() << caption + QStringLiteral(": ") + text;
}

// ---- document classes --------------------------------------------------------------------

namespace {

std::map<TDocumentKind, TDocumentClass> &DocumentClasses()
{
    // A function-local static, created on the first registration or lookup.
    static std::map<TDocumentKind, TDocumentClass> classes;
    return classes;
}

} // namespace

void RegisterDocumentClass(TDocumentKind kind, const char *className,
                           std::function<std::unique_ptr<TCustomFractal>(IPaintPanel *)> create)
{
    if (kind == TDocumentKind::None)
        return;
    // A second registration of a kind replaces the first; None is never stored.
    DocumentClasses()[kind] = TDocumentClass{kind, className, std::move(create)};
}

const TDocumentClass *DocumentClassOfKind(TDocumentKind kind)
{
    const auto &classes = DocumentClasses();
    const auto it = classes.find(kind);
    // A kind registered without a create function counts as absent; the pointer stays valid while
    // the map lives, since std::map does not move its elements.
    return it == classes.end() || !it->second.Create ? nullptr : &it->second;
}

TDocumentKind DocumentKindForFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isDir())
        return TDocumentKind::None;
    // Only the file's own name counts: a folder called "spots.frs" says nothing about a file
    // inside it.
    const QString name = info.fileName().toUpper();
    struct Probe
    {
        const char *ext;
        TDocumentKind kind;
    };
    static const Probe probes[] = {
        {".FRS", TDocumentKind::Mandel}, {".FRI", TDocumentKind::IFS},
        {".FRO", TDocumentKind::Orbit},  {".FR3", TDocumentKind::Attractor},
        {".FR4", TDocumentKind::Quat},
    };
    TDocumentKind kind = TDocumentKind::None;
    // contains, not endsWith: the extension may appear anywhere in the name, and when several
    // match, the last in probes wins, so "a.frs.fr4" becomes Quat.
    for (const Probe &p : probes)
        if (name.contains(QLatin1String(p.ext)))
            kind = p.kind;
    // An .FRS file whose [Fractal] Number lies in 500..999 is an orbit document; "spot.frs" with
    // Number 600 gives Orbit.
    if (kind == TDocumentKind::Mandel) {
        const IniFile ini(fileName);
        const int number = ini.readInteger(kFractal, QStringLiteral("Number"), 0);
        if (number >= 500 && number <= 999)
            kind = TDocumentKind::Orbit;
    }
    return kind;
}

const TDocumentClass *DocumentClassForFile(const QString &fileName)
{
    const TDocumentKind kind = DocumentKindForFile(fileName);
    return kind == TDocumentKind::None ? nullptr : DocumentClassOfKind(kind);
}

void SaveSpotReplacing(const QString &path, TCustomFractal &document, const std::function<void(IniFile &)> &more)
{
    const auto fail = [&path] { throw std::runtime_error(UnableToWriteText(path).toStdString()); };
    // The temporary file is made in the target's folder, so the final rename stays within one file
    // system.
    QTemporaryFile part(QFileInfo(path).absolutePath() + QStringLiteral("/.part-XXXXXX"));
    if (!part.open())
        fail();
    const QString partName = part.fileName();
    // Closed so that SaveToFile can write it by name; the QTemporaryFile object still removes the
    // file until autoRemove is cleared.
    part.close();
    try {
        document.SaveToFile(partName, document.Width, document.Height);
        if (more) {
            IniFile ini(partName);
            // The extra keys are collected in memory and written once by updateFile.
            ini.setAutoFlush(false);
            more(ini);
            ini.updateFile();
        }
    } catch (const IniWriteError &) {
        // Only ini write errors become the unable-to-write error; other exceptions pass to the
        // caller, and the temporary file is removed as part goes out of scope.
        fail();
    }
    // Replaces the old file in one step.
    if (std::rename(QFile::encodeName(partName).constData(), QFile::encodeName(path).constData()) != 0)
        fail();
    // Turned off only after the rename succeeded, so every failure above leaves no temporary file
    // behind.
    part.setAutoRemove(false);
    // The saved file gets owner read-write and read for group and others, in place of the
    // temporary file's owner-only permissions.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
}
