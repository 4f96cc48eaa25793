// The fractal document base: image buffer, drawing, light parameters, spot keys, the base
// part of the document stream and the document classes by file name.
#include "engine/colornormalizator.h"
#include "tests/support/scriptedprompts.h"
#include "engine/customfractal.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/fractalthread.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "engine/texture.h"
#include "engine/threadmanager.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "platform/numtext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

#include <atomic>
#include <thread>

namespace {

// A document with the abstract operations filled in; it counts what the base asks of it.
class TestDoc : public TCustomFractal
{
public:
    // Kind records the class name a factory passed in, so the file-name tests can see which
    // registration built the document.
    explicit TestDoc(IPaintPanel *panel = nullptr, const char *kind = "TestDoc")
        : TCustomFractal(panel), Kind(kind) {}
    // Stops any render a test started on this document before it is destroyed.
    ~TestDoc() override { Stop(); }

    const char *Kind;
    int Calculations = 0;
    int Recolors = 0;
    int Number = 0;
    int MaxIter = 150;
    std::vector<std::pair<int, QVariant>> ByIndex;
    // Starts true and stays true only while every SetParamByIndex call finds the render already
    // stopped.
    bool StoppedBeforeByIndex = true;

    int32_t GetNumber() const override { return Number; }
    void SetNumber(int32_t n) override { Number = n; }
    int32_t GetMaxIter() const override { return MaxIter; }
    void SetMaxIter(int32_t n) override { MaxIter = n; }
    void SetParamByIndex(int32_t code, const QVariant &v) override
    {
        // Once a call sees a live thread slot, the flag stays false for good.
        StoppedBeforeByIndex = StoppedBeforeByIndex && ThreadSlot < 0;
        ByIndex.emplace_back(code, v);
    }
    void Recolor() override { ++Recolors; }
    void SetView(int32_t n, long double x, long double y, long double w) override
    {
        Number = n;
        ViewX = HomeX = x;
        ViewY = HomeY = y;
        ViewW = HomeW = w;
    }
    void SetCoords(long double x, long double y, long double w) override
    {
        ViewX = x;
        ViewY = y;
        ViewW = w;
    }
    // Both axes divide by Width, so pixels are square, and y falls downward from the top edge
    // ViewY.
    void PixelToPoint(long double px, long double py, long double &re, long double &im) const override
    {
        re = ViewX + px * ViewW / Width;
        im = ViewY - py * ViewW / Width;
    }
    // Panning is in plane units with the y sign reversed, so a positive dy lowers the top edge.
    void Pan(long double dx, long double dy) override
    {
        ViewX += dx;
        ViewY -= dy;
    }
    // Only counts; the test document never renders.
    void Calculate() override { ++Calculations; }
    void SaveToFile(const QString &, int32_t, int32_t) override {}
    void LoadFromFile(const QString &) override {}
};

// A panel of fixed size that records how often and with what area it was asked to repaint.
class FakePanel : public IPaintPanel
{
public:
    FakePanel(int w, int h) : w_(w), h_(h) {}
    int PanelWidth() const override { return w_; }
    int PanelHeight() const override { return h_; }
    void InvalidateImage(const QRect &area) override
    {
        ++Invalidations;
        LastArea = area;
    }
    int Invalidations = 0;
    // Starts non-null, so a null area seen later shows that Paint passed one.
    QRect LastArea{1, 1, 1, 1};

private:
    int w_, h_;
};

// A render that runs until it is asked to stop.
class SpinThread : public TCustomFractalThread
{
public:
    using TCustomFractalThread::TCustomFractalThread;

protected:
    // Spins until asked to terminate, giving a render that stays running until Stop ends it.
    void Compute() override
    {
        while (!Terminated())
            std::this_thread::yield();
    }
};

// Collects the error reports of the engine while a test runs.
struct ErrorCapture
{
    // Routes the engine's error reports into two lists; the destructor passes nullptr, which puts
    // back the default report through the prompt box, as the allocation test using ScriptedPrompts
    // shows.
    ErrorCapture()
    {
        TCustomFractal::SetErrorReport([this](const QString &caption, const QString &text) {
            Captions << caption;
            Texts << text;
        });
    }
    ~ErrorCapture() { TCustomFractal::SetErrorReport(nullptr); }
    QStringList Captions, Texts;
};

// Writes one pixel as blue, green, red at a stored row counted from the start of the buffer, which
// is the bottom of the picture; rows lie RowBytes apart.
void SetStoredPixel(TCustomFractal &d, int x, int storedRow, uint8_t b, uint8_t g, uint8_t r)
{
    uint8_t *p = d.Bits + storedRow * d.RowBytes() + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

} // namespace

// ---- construction and sizes ----------------------------------------------------------------

TEST(CustomFractal, NewDocumentTakesPanelSizeAndStartValues)
{
    // DefaultSignOptions is program-wide; it is saved here and put back at the end so other tests
    // see it unchanged.
    const TSignOptions saved = DefaultSignOptions;
    DefaultSignOptions = DefaultSignRecord();
    FakePanel panel(301, 199);
    TestDoc d(&panel);
    EXPECT_EQ(d.Width, 301);
    EXPECT_EQ(d.Height, 199);
    EXPECT_EQ(d.ThreadSlot, -1);
    EXPECT_EQ(d.JpegQualityOverride, -1);
    EXPECT_EQ(d.Comment, "no comments");
    EXPECT_EQ(d.Renderer, "Morvelle 2.02 ");
    EXPECT_EQ(d.NotifyWindow, 0);
    // Settings points at the shared settings object, not at a copy of its own.
    EXPECT_EQ(d.Settings, &FractalSettings());
    EXPECT_FALSE(d.Levels->Active);
    // The program-wide sign is disabled: the document's record stays all zero.
    EXPECT_FALSE(d.Sign.Enabled);
    EXPECT_TRUE(d.Sign.FontName.isEmpty());
    EXPECT_EQ(d.Sign.FontSize, 0);
    EXPECT_EQ(d.Sign.ImageWidth, 0);

    // With the program-wide sign enabled a new document copies the whole record; a document
    // without a panel gets no size and no image.
    DefaultSignOptions.Enabled = true;
    DefaultSignOptions.Text = "%copy% me";
    TestDoc signed_(nullptr);
    EXPECT_EQ(signed_.Sign, DefaultSignOptions);
    EXPECT_EQ(signed_.Width, 0);
    EXPECT_EQ(signed_.Bits, nullptr);
    DefaultSignOptions = saved;
}

TEST(CustomFractal, StoredSizesRoundUpToFour)
{
    struct Case
    {
        int w, h, sw, sh;
    };
    const Case cases[] = {{301, 199, 304, 200}, {304, 304, 304, 304}, {2, 2, 4, 4},
                          {5, 3, 8, 4},         {1024, 7, 1024, 8},   {129, 130, 132, 132}};
    // Stored sizes round up to a multiple of 4: 301 x 199 is kept as 304 x 200, 5 x 3 as 8 x 4,
    // 129 x 130 as 132 x 132; the image takes stored width x stored height x 3 bytes, 182400 for
    // the first case.
    for (const Case &c : cases) {
        TestDoc d;
        d.SetSize(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(d.Width, c.w);
        EXPECT_EQ(d.Height, c.h);
        EXPECT_EQ(d.StoredWidth(), c.sw);
        EXPECT_EQ(d.StoredHeight(), c.sh);
        // The bitmap header describes the stored size, not the rendered one, with a 40-byte
        // header, one plane and 24 bits per pixel.
        EXPECT_EQ(d.BitmapInfo.biWidth, c.sw);
        EXPECT_EQ(d.BitmapInfo.biHeight, c.sh);
        EXPECT_EQ(d.BitmapInfo.biSize, 40u);
        EXPECT_EQ(d.BitmapInfo.biPlanes, 1);
        EXPECT_EQ(d.BitmapInfo.biBitCount, 24);
        EXPECT_EQ(d.ImageBytes(), int64_t(c.sw) * c.sh * 3);
        ASSERT_NE(d.Bits, nullptr);
        // The whole stored area is there and starts black.
        EXPECT_EQ(d.Bits[d.ImageBytes() - 1], 0);
        EXPECT_EQ(d.Bits[0], 0);
    }
}

TEST(CustomFractal, SetSizeIgnoresSameAndTinySizes)
{
    TestDoc d;
    int resizes = 0;
    d.OnResize = [&](TCustomFractal *) { ++resizes; };
    // The first resize fires OnResize once.
    d.SetSize(301, 301);
    EXPECT_EQ(resizes, 1);
    uint8_t *bits = d.Bits;
    // Each of these is refused: the equal size and a side of 0, 1 or -5; the buffer pointer stays
    // the same and no event fires.
    for (auto [w, h] : {std::pair{301, 301}, {0, 50}, {50, 1}, {1, 1}, {-5, 40}}) {
        d.SetSize(w, h);
        EXPECT_EQ(d.Width, 301);
        EXPECT_EQ(d.Height, 301);
        EXPECT_EQ(d.Bits, bits);
    }
    EXPECT_EQ(resizes, 1);
    // 301 and 304 share the stored size; the buffer is still replaced and the size stored.
    d.SetSize(304, 304);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(d.Width, 304);
    EXPECT_EQ(d.StoredWidth(), 304);
    ASSERT_NE(d.Bits, nullptr);
}

TEST(CustomFractal, ResizeDropsFloatBufferOfTheOldSize)
{
    TestDoc d;
    d.SetSize(8, 8);
    // The float buffer is sized for the stored area, three values per pixel.
    ASSERT_TRUE(d.AllocateFloatData(int64_t(d.StoredWidth()) * d.StoredHeight() * 3, true));
    ASSERT_NE(d.FloatData, nullptr);
    // A new size frees it, as its length no longer matches the image.
    d.SetSize(64, 64);
    EXPECT_EQ(d.FloatData, nullptr);
}

TEST(CustomFractal, MemoryThatCannotBeHadFallsBackTo128)
{
    struct Case
    {
        int w, h;
        const char *bytes;
    };
    // Byte counts are 64-bit: the first overflows 32 bits many times over, the second is
    // a stored width beyond int32.
    const Case cases[] = {{2000000000, 2000000000, "12000000000000000000"},
                          {INT32_MAX, 8, "51539607552"}};
    // 2000000000 is already a multiple of 4, so the request is 2e9 x 2e9 x 3 = 1.2e19 bytes;
    // INT32_MAX rounds up to 2147483648, giving 2147483648 x 8 x 3 = 51539607552.
    for (const Case &c : cases) {
        ErrorCapture errors;
        TestDoc d;
        int resizes = 0;
        d.OnResize = [&](TCustomFractal *) { ++resizes; };
        // SetSize catches the failure, reports it once and falls back to a 128 x 128 image, firing
        // OnResize just once.
        d.SetSize(c.w, c.h);
        ASSERT_EQ(errors.Texts.size(), 1);
        EXPECT_EQ(errors.Captions[0], "Morvelle");
        EXPECT_EQ(errors.Texts[0],
                  QString("Exception raised in TCustomFractal.SetFractalSize (GetMem/StretchDIBits):\r\n"
                          "can not allocate %1 bytes.").arg(c.bytes));
        // The document stays usable, at 128 x 128.
        EXPECT_EQ(d.Width, 128);
        EXPECT_EQ(d.Height, 128);
        EXPECT_EQ(d.StoredWidth(), 128);
        ASSERT_NE(d.Bits, nullptr);
        EXPECT_EQ(resizes, 1);
        // Writing the last byte checks that the fallback buffer is there in full.
        d.Bits[d.ImageBytes() - 1] = 7;
    }
    // Called directly, the failure reaches the caller and leaves no image.
    ErrorCapture errors;
    TestDoc d;
    d.SetSize(16, 16);
    // SetFractalSize itself lets TImageAllocError through and leaves the document without an
    // image.
    EXPECT_THROW(d.SetFractalSize(2000000000, 2000000000), TImageAllocError);
    EXPECT_EQ(d.Bits, nullptr);
    // With no image, pixel reads return zero and both drawing calls paint nothing, so the green
    // stays.
    EXPECT_EQ(d.GetPixelColor(0, 0), TBGR{});
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    QPainter p(&img);
    d.DrawToDC(&p);
    d.DrawToCanvas(&p, 4, 4);
    p.end();
    EXPECT_EQ(img.pixel(0, 0), QColor(Qt::green).rgb());
}

TEST(CustomFractal, AllocationErrorGoesToTheErrorBoxByDefault)
{
    ScriptedPrompts prompts;
    TestDoc d;
    // INT32_MAX rounds up to 2147483648 stored columns: 2147483648 x 4 x 3 = 25769803776 bytes.
    d.SetSize(INT32_MAX, 4);
    // With no capture hook the report goes to the prompt box with the error icon.
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].caption, "Morvelle");
    EXPECT_EQ(prompts.calls()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(prompts.calls()[0].text.endsWith("can not allocate 25769803776 bytes."));
    EXPECT_EQ(d.Width, 128);
}

// ---- rows, pixels and drawing ------------------------------------------------------------

TEST(CustomFractal, ImageRowsAreStoredBottomUp)
{
    TestDoc d;
    // Stored as 304 x 200: image row 0 is stored row 199, image row 198 is stored row 1, and
    // stored row 0 and columns 301 to 303 are margin.
    d.SetSize(301, 199); // stored 304 x 200
    // Image row 0 (the top) is stored row 199; stored row 0 is below the rendered area.
    SetStoredPixel(d, 0, 199, 1, 2, 3);
    SetStoredPixel(d, 300, 199 - 198, 4, 5, 6); // bottom-right pixel of the image
    SetStoredPixel(d, 303, 0, 9, 9, 9);         // margin

    // GetPixelColor counts stored rows from the bottom and clamps to the image size.
    EXPECT_EQ(d.GetPixelColor(300, 1), (TBGR{4, 5, 6}));
    EXPECT_EQ(d.GetPixelColor(1000, 1), (TBGR{4, 5, 6}));
    // y 198 reads stored row 198, which holds image row 1 and is still black.
    EXPECT_EQ(d.GetPixelColor(0, 198), TBGR{});
    EXPECT_EQ(d.GetPixelColor(0, 199), TBGR{});  // clamped to row 198, not the top stored row
    EXPECT_EQ(d.GetPixelColor(303, 0), TBGR{});  // clamped to column 300
    // Negative coordinates clamp to 0 on both axes.
    EXPECT_EQ(d.GetPixelColor(-4, -4), d.GetPixelColor(0, 0));

    // The top-down copy of the rendered area.
    const QImage img = d.ToImage();
    ASSERT_EQ(img.size(), QSize(301, 199));
    // ToImage flips back to top-down and turns the stored B, G, R bytes 1, 2, 3 into the colour
    // (3, 2, 1).
    EXPECT_EQ(img.pixelColor(0, 0), QColor(3, 2, 1));
    EXPECT_EQ(img.pixelColor(300, 198), QColor(6, 5, 4));
}

TEST(CustomFractal, DrawingShowsTheBufferTopRowUp)
{
    TestDoc d;
    // 6 x 5 is stored as 8 x 8: stored row 7 is image row 0 and stored row 3 is image row 4.
    d.SetSize(6, 5); // stored 8 x 8
    SetStoredPixel(d, 0, 7, 0, 0, 255);   // image (0, 0): red
    SetStoredPixel(d, 5, 3, 255, 0, 0);   // image (5, 4): blue, bottom-right of the rendered area
    SetStoredPixel(d, 7, 0, 0, 255, 0);   // margin corner: green

    // DrawToDC: the whole stored image at 1:1.
    QImage dc(8, 8, QImage::Format_RGB32);
    dc.fill(Qt::white);
    QPainter p(&dc);
    // DrawToDC paints all 8 stored rows with stored row 7 on top, so stored row 3 lands on row 4
    // and the margin corner at stored row 0 on row 7.
    d.DrawToDC(&p);
    p.end();
    EXPECT_EQ(dc.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(dc.pixelColor(5, 4), QColor(0, 0, 255));
    EXPECT_EQ(dc.pixelColor(7, 7), QColor(0, 255, 0));
    EXPECT_EQ(dc.pixelColor(1, 1), QColor(0, 0, 0));

    // DrawToCanvas: only the rendered 6 x 5 area, here at 1:1 and stretched twice.
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter q(&canvas);
    // DrawToCanvas takes only the rendered 6 x 5 area and stretches it to the size given; at 6 x 5
    // the margin never reaches the target, so pixels from (6, 5) on stay white.
    d.DrawToCanvas(&q, 6, 5);
    q.end();
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(5, 4), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(6, 5), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(7, 7), QColor(Qt::white));

    QImage big(12, 10, QImage::Format_RGB32);
    QPainter r(&big);
    // At twice the size each image pixel covers 2 x 2, so image (5, 4) fills (10..11, 8..9).
    d.DrawToCanvas(&r, 12, 10);
    r.end();
    EXPECT_EQ(big.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(big.pixelColor(11, 9), QColor(0, 0, 255));
    EXPECT_EQ(big.pixelColor(10, 8), QColor(0, 0, 255));
}

TEST(CustomFractal, PaintAsksThePanelOnlyWithAnImage)
{
    FakePanel panel(16, 16);
    TestDoc d(&panel);
    // Paint asks for a repaint of the whole image, passed as a null rectangle.
    d.Paint();
    EXPECT_EQ(panel.Invalidations, 1);
    EXPECT_TRUE(panel.LastArea.isNull());
    TestDoc noPanel;
    noPanel.Paint(); // nothing to do, nothing breaks
    // A 1 x 1 panel is below the smallest size accepted, so the document has no image and Paint
    // asks for nothing.
    FakePanel tiny(1, 1); // too small: the document gets no image
    TestDoc noImage(&tiny);
    EXPECT_EQ(noImage.Bits, nullptr);
    noImage.Paint();
    EXPECT_EQ(tiny.Invalidations, 0);
}

TEST(CustomFractal, KeepViewCentreMovesTheTop)
{
    TestDoc d;
    d.ViewY = 1.5L;
    d.ViewW = 4.0L;
    // From 300 x 300 to 300 x 150 the centre is kept by moving the top: 1.5 + 4 x 0.5 x (0.5 - 1)
    // = 0.5.
    d.KeepViewCentre(300, 300, 300, 150); // half as high: the top moves down by W/4
    EXPECT_EQ(d.ViewY, 1.5L + 4.0L * 0.5L * (0.5L - 1.0L));
    d.KeepViewCentre(0, 300, 300, 150); // no old aspect: nothing to keep
    EXPECT_EQ(d.ViewY, 0.5L);
}

// ---- lights and parameters -----------------------------------------------------------------

TEST(CustomFractal, LightColoursKeepRedInTheLowByte)
{
    TestDoc d;
    // Colours are 0xBBGGRR values with red in the low byte, while each light stores its bytes as
    // B, G, R: 0x123456 gives blue 0x12 and red 0x56.
    d.SetLight1Ambient(0x0000FF);
    d.SetLight3Diffuse(0x123456);
    d.SetLight4Specular(0xFF0000);
    EXPECT_EQ(d.Lights[0].Ambient[0], 0);   // B
    EXPECT_EQ(d.Lights[0].Ambient[2], 255); // R
    EXPECT_EQ(d.Lights[2].Diffuse[0], 0x12);
    EXPECT_EQ(d.Lights[2].Diffuse[1], 0x34);
    EXPECT_EQ(d.Lights[2].Diffuse[2], 0x56);
    EXPECT_EQ(d.Lights[3].Specular[0], 255);
    EXPECT_EQ(d.GetLight3Diffuse(), 0x123456u);
    EXPECT_EQ(d.GetLight1Ambient(), 0x0000FFu);
    EXPECT_EQ(d.Calculations, 0); // setting a colour does not recalculate
    // The infinity colour takes the same layout: 0x0080FF is red 255, green 128, blue 0.
    d.SetInfinityColor(0x0080FF);
    EXPECT_EQ(d.Palette->InfinityColor, PalColorRGB(255, 128, 0));
    EXPECT_EQ(d.GetInfinityColor(), 0x0080FFu);
}

TEST(CustomFractal, SetParamRestartsOnlyWhenALightValueChanges)
{
    TestDoc d;
    // Light 1 X starts at 2, light 2 is on and light 3 intensity is 100; the cases compare against
    // these.
    d.Lights[0].X = 2.0f;
    d.Lights[1].Enabled = 1;
    d.Lights[2].Intensity = 100;
    struct Case
    {
        int code;
        QVariant value;
        int calculations; // after this call, counted from the start
    };
    const Case cases[] = {
        {58, 2.0, 0},          // unchanged light 1 X
        {58, "2", 0},          // as text, still unchanged
        {58, 2.0000001, 0},    // the same 32-bit float
        {58, 2.5, 1},          // changed
        {58, 2.5, 1},
        {90, true, 1},         // light 2 is on already
        {90, 1, 1},
        {90, false, 2},
        {92, true, 3},         // light 4 switched on
        {95, 100, 3},          // light 3 intensity unchanged
        {95, 100.4, 3},        // rounds to the same integer
        {95, 101, 4},
        {88, -4.0, 5},         // light 4 Z from 0
        {1, 150, 6},           // any other code: always
        {1, 150, 7},
        {57, 1.0, 8},
    };
    // Light codes store the value and recalculate only if it differs after conversion to the
    // field's type: 2.0000001 is the same 32-bit float as 2, and 100.4 rounds to 100. Other codes
    // always recalculate and go on to SetParamByIndex.
    for (const Case &c : cases) {
        d.SetParam(c.code, c.value);
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(d.Calculations, c.calculations);
    }
    EXPECT_EQ(d.Lights[0].X, 2.5f);
    EXPECT_EQ(d.Lights[1].Enabled, 0);
    EXPECT_EQ(d.Lights[3].Enabled, 1);
    EXPECT_EQ(d.Lights[2].Intensity, 101);
    EXPECT_EQ(d.Lights[3].Z, -4.0f);
    // Only the non-light codes reach the class part.
    ASSERT_EQ(d.ByIndex.size(), 3u);
    EXPECT_EQ(d.ByIndex[0].first, 1);
    EXPECT_EQ(d.ByIndex[2].first, 57);
}

TEST(CustomFractal, OneConversionForParameterValues)
{
    constexpr float kKept = -77.0f;
    struct Case
    {
        QVariant value;
        int32_t asInt;
        float asFloat;
    } cases[] = {
        {12, 12, 12.0f},
        {12.5, 12, 12.5f},          // half to even
        {13.5, 14, 13.5f},
        {QStringLiteral("12.5"), 12, 12.5f},
        {QStringLiteral(" 7 "), 7, 7.0f},
        {QStringLiteral("-2.5"), -2, -2.5f},
        {QStringLiteral("abc"), 0, 0.0f},
        // Beyond a 32-bit float: no value, the field keeps what it had.
        {QStringLiteral("1e40"), INT32_MIN, kKept},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN, kKept},
    };
    // Integers round half to even (12.5 to 12, 13.5 to 14, -2.5 to -2), text is trimmed, and
    // unreadable text gives 0. A value beyond a 32-bit float, or NaN, gives INT32_MIN as an
    // integer and makes VariantFloat return false with the field left as it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(TCustomFractal::VariantInt(c.value), c.asInt);
        float f = kKept;
        EXPECT_EQ(TCustomFractal::VariantFloat(c.value, f), c.asFloat != kKept);
        EXPECT_EQ(f, c.asFloat);
    }
    // A light intensity given as text takes the same rule as every other integer code.
    TestDoc d;
    // Code 93 is light 1's intensity; the text 12.5 rounds half to even to 12.
    d.SetParam(93, QStringLiteral("12.5"));
    EXPECT_EQ(d.Lights[0].Intensity, 12);
}

TEST(CustomFractal, StopAndIsRunningGoThroughTheThreadManager)
{
    // The thread manager is set up for this test only and torn down at its end.
    InitThreadManager();
    TestDoc d;
    d.SetSize(8, 8);
    // A spinning thread keeps the document running until something stops it.
    d.ThreadSlot = ThreadManager()->StartThread(
        std::make_unique<SpinThread>(RenderTargetOf(d), ThreadOptionsOf(d)));
    ASSERT_GE(d.ThreadSlot, 0);
    EXPECT_TRUE(d.IsRunning());
    d.SetThreadPriority(QThread::LowPriority);

    // Automatic levels are refused while the render runs.
    d.SetAutoLevels(true);
    EXPECT_FALSE(d.Levels->Active);
    EXPECT_EQ(d.Recolors, 0);

    // Other codes stop the render before the class part stores the value.
    d.SetParam(2, 0.25);
    EXPECT_TRUE(d.StoppedBeforeByIndex);
    EXPECT_EQ(d.ThreadSlot, -1);
    EXPECT_FALSE(d.IsRunning());
    d.Stop(); // nothing left to stop
    DoneThreadManager();
}

TEST(CustomFractal, AutoLevelsOnlyOnAChangeAndWithAnImage)
{
    TestDoc none;
    // With no image to measure, automatic levels stay off and nothing is recoloured.
    none.SetAutoLevels(true);
    EXPECT_FALSE(none.Levels->Active);
    EXPECT_EQ(none.Recolors, 0);

    TestDoc d;
    d.SetSize(16, 16);
    // Levels 20..200 in every channel, each value on more than 50 pixels.
    for (int64_t i = 0; i < d.ImageBytes(); i += 3) {
        // Pixels alternate 20 and 200 in all channels, 128 of each on the 16 x 16 stored image.
        const uint8_t v = (i / 3) % 2 ? 200 : 20;
        d.Bits[i] = d.Bits[i + 1] = d.Bits[i + 2] = v;
    }
    d.Levels->LowR = 5;
    // Turning levels on measures the image, replaces the hand-set LowR 5 with 20, takes 200 as the
    // high level and recolours once.
    d.SetAutoLevels(true);
    EXPECT_TRUE(d.Levels->Active);
    EXPECT_EQ(d.Levels->LowR, 20);
    EXPECT_EQ(d.Levels->HighB, 200);
    EXPECT_EQ(d.Recolors, 1);
    // Asking again for the state already set does nothing.
    d.SetAutoLevels(true);
    EXPECT_EQ(d.Recolors, 1);
    // Turning them off resets the levels to 0..255 and recolours.
    d.SetAutoLevels(false);
    EXPECT_FALSE(d.Levels->Active);
    EXPECT_EQ(d.Levels->LowR, 0);
    EXPECT_EQ(d.Levels->HighB, 255);
    EXPECT_EQ(d.Recolors, 2);
}

// ---- assign --------------------------------------------------------------------------------

TEST(CustomFractal, AssignCopiesViewLightsSignCommentLevelsAndPalette)
{
    TestDoc src;
    src.SetSize(40, 30);
    src.ViewX = 1;
    src.ViewY = 2;
    src.ViewW = 3;
    src.HomeX = 4;
    src.HomeY = 5;
    src.HomeW = 6;
    src.Lights[2].X = 7.5f;
    src.Lights[3].Intensity = 42;
    src.Sign.Text = "sig";
    src.Comment = "from source";
    src.Levels->HighG = 99;
    src.Palette->PaletteType = TFPal::ptLinear;
    src.Centering = 1;
    src.AntialiasMode = 3;
    src.FileName = "source.frs";
    src.Texture->SetOpacity(10);

    TestDoc dst;
    dst.SetSize(20, 10);
    dst.Bits[0] = 77;
    dst.FileName = "target.frs";
    // Assign copies the view, the home view, lights, sign, comment, levels and palette, and does
    // not recalculate.
    dst.Assign(src);
    EXPECT_EQ(dst.ViewX, 1);
    EXPECT_EQ(dst.ViewW, 3);
    EXPECT_EQ(dst.HomeY, 5);
    EXPECT_EQ(dst.HomeW, 6);
    EXPECT_EQ(dst.Lights[2].X, 7.5f);
    EXPECT_EQ(dst.Lights[3].Intensity, 42);
    EXPECT_EQ(dst.Sign.Text, "sig");
    EXPECT_EQ(dst.Comment, "from source");
    EXPECT_EQ(dst.Levels->HighG, 99);
    EXPECT_EQ(dst.Palette->PaletteType, TFPal::ptLinear);
    // Not copied: size, image, name, texture, Centering, AntialiasMode.
    EXPECT_EQ(dst.Width, 20);
    EXPECT_EQ(dst.Bits[0], 77);
    EXPECT_EQ(dst.FileName, "target.frs");
    EXPECT_EQ(dst.Texture->Opacity(), 80);
    EXPECT_EQ(dst.Centering, 0);
    EXPECT_EQ(dst.AntialiasMode, 0);
    EXPECT_EQ(dst.Calculations, 0);
}

// ---- spot file keys ------------------------------------------------------------------------

TEST(CustomFractal, BaseSpotKeysRoundTrip)
{
    TestDoc a;
    a.Comment = "A comment";
    a.Sign.Text = "%name% %year%";
    a.Sign.FontName = "Serif";
    a.Sign.FontSize = 12;
    a.Sign.Bold = true;
    a.Sign.Underline = true;
    a.Sign.Italic = false;
    a.Sign.FontColor = 0x00FF00;
    a.Sign.BrushStyle = 1;
    a.Sign.BrushColor = 0x123456;
    a.Sign.Position = 2;
    a.Levels->LowR = 10;
    a.Levels->MidR = 100;
    a.Levels->HighR = 250;
    a.ViewX = -0.75L;
    a.ViewY = 0.1L;
    a.ViewW = 1e-9L;
    a.HomeX = -2.2L;
    a.HomeY = 1.4L;
    a.HomeW = 2.8L;
    a.FileName = "/home/u/spots/first.frs";

    IniFile ini = IniFile::fromText(QByteArray());
    // The renderer key is the renderer text followed by today's date; booleans are written as 0 or
    // 1.
    a.SaveToIni(ini);
    EXPECT_EQ(ini.readString("Main", "Renderer", ""),
              "Morvelle 2.02 " + QDate::currentDate().toString("dd/MM/yyyy"));
    // The template is stored as written, not expanded.
    EXPECT_EQ(ini.readString("Main", "SignText", ""), "%name% %year%");
    EXPECT_EQ(ini.readString("Main", "FontBold", ""), "1");
    EXPECT_EQ(ini.readString("Main", "FontItalic", ""), "0");
    // Each channel packs its levels as low x 65536 + mid x 256 + high: red gives 10 x 65536 + 100
    // x 256 + 250 = 681210, and green at its defaults 0, 128, 255 gives 33023.
    EXPECT_EQ(ini.readInteger("Fractal", "LayerRed", 0), 10 * 65536 + 100 * 256 + 250);
    EXPECT_EQ(ini.readInteger("Fractal", "LayerGreen", 0), 33023);
    EXPECT_EQ(ini.readString("Fractal", "X_Coord", ""), "-0.75");
    // Coordinates go through FloatToText at long double precision and read back equal below.
    EXPECT_EQ(ini.readString("Fractal", "W_Coord", ""), FloatToText(1e-9L));
    EXPECT_EQ(ini.readString("Fractal", "Y0_Coord", ""), FloatToText(1.4L));
    // Key order in the sections as written.
    EXPECT_EQ(ini.readSection("Main"),
              (QStringList{"Renderer", "Comment", "SignText", "FontName", "FontSize", "FontBold",
                           "FontUnderl", "FontItalic", "FontColor", "BrushStyle", "BrushColor",
                           "Position"}));
    EXPECT_EQ(ini.readSection("Fractal"),
              (QStringList{"LayerRed", "LayerGreen", "LayerBlue", "X_Coord", "Y_Coord", "W_Coord",
                           "X0_Coord", "Y0_Coord", "W0_Coord"}));

    // These two fields are not in the spot file; setting them shows that loading keeps them.
    TestDoc b;
    b.Sign.Enabled = true;
    b.Sign.ImageWidth = 321;
    const IniFile again = IniFile::fromText(ini.text());
    b.LoadFromIni(again);
    EXPECT_EQ(b.Comment, "A comment");
    EXPECT_EQ(b.Renderer, ini.readString("Main", "Renderer", ""));
    EXPECT_EQ(b.Sign.Text, "%name% %year%");
    EXPECT_EQ(b.Sign.FontName, "Serif");
    EXPECT_EQ(b.Sign.FontSize, 12);
    EXPECT_TRUE(b.Sign.Bold);
    EXPECT_TRUE(b.Sign.Underline);
    EXPECT_FALSE(b.Sign.Italic);
    EXPECT_EQ(b.Sign.FontColor, 0x00FF00);
    EXPECT_EQ(b.Sign.BrushStyle, 1);
    EXPECT_EQ(b.Sign.BrushColor, 0x123456);
    EXPECT_EQ(b.Sign.Position, 2);
    // Not in the spot file: kept.
    EXPECT_TRUE(b.Sign.Enabled);
    EXPECT_EQ(b.Sign.ImageWidth, 321);
    EXPECT_EQ(b.Levels->LowR, 10);
    EXPECT_EQ(b.Levels->MidR, 100);
    EXPECT_EQ(b.Levels->HighR, 250);
    // A low level above 0 or a high level below 255 turns the loaded levels on, with the scale 255
    // / (250 - 10).
    EXPECT_TRUE(b.Levels->Active);
    EXPECT_FLOAT_EQ(b.Levels->ScaleR, 255.0f / 240.0f);
    EXPECT_EQ(b.ViewX, a.ViewX);
    EXPECT_EQ(b.ViewY, a.ViewY);
    EXPECT_EQ(b.ViewW, a.ViewW);
    EXPECT_EQ(b.HomeX, a.HomeX);
    EXPECT_EQ(b.HomeY, a.HomeY);
    EXPECT_EQ(b.HomeW, a.HomeW);

    // Saving the loaded document again writes the same template.
    IniFile second = IniFile::fromText(QByteArray());
    b.SaveToIni(second);
    EXPECT_EQ(second.readString("Main", "SignText", ""), "%name% %year%");
}

TEST(CustomFractal, MissingSpotKeysTakeTheirDefaults)
{
    const TSignOptions saved = DefaultSignOptions;
    // Missing sign keys fall back to the program-wide record, so its font name and size get values
    // that can be recognised.
    DefaultSignOptions = DefaultSignRecord();
    DefaultSignOptions.FontName = "Program Font";
    DefaultSignOptions.FontSize = 11;
    TestDoc d;
    d.Comment = "old";
    d.Renderer = "old";
    d.Sign.Text = "old";
    d.Levels->Active = true;
    d.Levels->LowG = 50;
    // With both sections empty every key is missing: the texts become empty, other sign fields
    // take defaults, the levels reset, and view and home go to -2.2, -1.4 with width 2.8.
    d.LoadFromIni(IniFile::fromText("[Main]\r\n[Fractal]\r\n"));
    EXPECT_EQ(d.Comment, "");
    EXPECT_EQ(d.Renderer, "");
    EXPECT_EQ(d.Sign.Text, "");
    EXPECT_EQ(d.Sign.FontName, "Program Font");
    EXPECT_EQ(d.Sign.FontSize, 11);
    EXPECT_TRUE(d.Sign.Italic);
    EXPECT_EQ(d.Sign.FontColor, 255);
    EXPECT_EQ(d.Sign.BrushColor, 16777215);
    EXPECT_EQ(d.Sign.Position, 5);
    EXPECT_FALSE(d.Levels->Active);
    EXPECT_EQ(d.Levels->LowG, 0);
    EXPECT_EQ(d.Levels->MidG, 128);
    EXPECT_EQ(d.Levels->HighG, 255);
    EXPECT_EQ(d.ViewX, -2.2L);
    EXPECT_EQ(d.ViewY, -1.4L);
    EXPECT_EQ(d.ViewW, 2.8L);
    EXPECT_EQ(d.HomeX, -2.2L);
    EXPECT_EQ(d.HomeY, -1.4L);
    EXPECT_EQ(d.HomeW, 2.8L);
    DefaultSignOptions = saved;

    // Levels from one channel key: the mid level alone does not make them active.
    struct Case
    {
        const char *text;
        bool active;
        int low, mid, high;
    };
    const Case cases[] = {
        {"[Fractal]\nLayerRed=65535\n", false, 0, 255, 255},
        {"[Fractal]\nLayerRed=1\n", true, 0, 0, 1},
        {"[Fractal]\nLayerRed=65791\n", true, 1, 0, 255},
        {"[Fractal]\nLayerRed=junk\n", false, 0, 128, 255},
    };
    // 65535 is 0 x 65536 + 255 x 256 + 255, so only the mid level moved and the levels stay off;
    // 65791 is 1 x 65536 + 255, and low 1 turns them on; unreadable text leaves the defaults.
    for (const Case &c : cases) {
        TestDoc e;
        e.LoadFromIni(IniFile::fromText(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(e.Levels->Active, c.active);
        EXPECT_EQ(e.Levels->LowR, c.low);
        EXPECT_EQ(e.Levels->MidR, c.mid);
        EXPECT_EQ(e.Levels->HighR, c.high);
    }
}

TEST(CustomFractal, UnreadableCoordinateRaisesAndChangesNothing)
{
    TestDoc d;
    d.Comment = "keep";
    d.ViewX = 9;
    // A comma decimal is not a number: the load throws, and the comment from the same file is not
    // applied either.
    EXPECT_THROW(d.LoadFromIni(IniFile::fromText("[Main]\nComment=new\n[Fractal]\nW_Coord=1,5\n")),
                 std::runtime_error);
    EXPECT_EQ(d.Comment, "keep");
    EXPECT_EQ(d.ViewX, 9);
    // An empty value counts as missing.
    d.LoadFromIni(IniFile::fromText("[Fractal]\nW_Coord=\n"));
    // The missing width takes the default 2.8.
    EXPECT_EQ(d.ViewW, 2.8L);
}

// ---- document stream -----------------------------------------------------------------------

namespace {

// Sets a non-default value in every base part of the stream: palette, view, home view, all four
// lights, sign, centring, levels and a comment with non-ASCII letters.
void FillForStream(TestDoc &d)
{
    d.Palette->InfinityColor = PalColorRGB(1, 2, 3);
    d.Palette->SetPaletteType(TFPal::ptSquare);
    d.ViewX = -0.5L;
    d.ViewY = 1.25L;
    d.ViewW = 3e-12L;
    d.HomeX = 0.1L;
    d.HomeY = 0.2L;
    d.HomeW = 0.3L;
    for (int i = 0; i < 4; ++i) {
        d.Lights[i].Enabled = i % 2;
        d.Lights[i].X = 1.5f * i;
        d.Lights[i].Y = -2.0f;
        d.Lights[i].Z = -4.0f;
        d.Lights[i].Intensity = 90 + i;
        d.Lights[i].Exponent = 0.5f;
        d.Lights[i].Ambient[0] = 50;
        d.Lights[i].Diffuse[1] = 150;
        d.Lights[i].Specular[2] = uint8_t(250 + i);
    }
    d.Sign = DefaultSignRecord();
    d.Sign.Enabled = true;
    // Both special characters exist in Windows-1252, the encoding the stream uses for texts.
    d.Sign.Text = QString::fromUtf8("\u00a9 %year% caf\u00e9");
    d.Sign.ImageWidth = 640;
    d.Centering = 1;
    d.Levels->Active = true;
    d.Levels->LowB = 3;
    d.Levels->UpdateScales();
    d.Comment = QString::fromUtf8("Stream \u00e9t\u00e9");
}

} // namespace

TEST(CustomFractal, StreamLayoutOfTheBasePart)
{
    TestDoc d;
    FillForStream(d);
    // The stream starts with the palette's own stream form, checked byte for byte against a
    // separate save.
    const QByteArray s = d.SaveStreamBytes();

    QByteArray pal;
    BinWriter pw(&pal);
    d.Palette->SaveToStream(pw);
    const int p = pal.size();
    ASSERT_EQ(s.left(p), pal);
    const QByteArray comment = ToWin1252(d.Comment);
    // After the palette: 60 bytes of view and home view (six 10-byte floats), 144 of lights (four
    // 36-byte records), the 544-byte sign record, one Centering byte, 49 bytes of levels and the
    // comment with a 4-byte length.
    ASSERT_EQ(s.size(), p + 60 + 144 + 544 + 1 + 49 + 4 + comment.size());

    BinReader r(s.constData() + p, size_t(s.size() - p));
    EXPECT_EQ(r.f80(), -0.5L);
    EXPECT_EQ(r.f80(), 1.25L);
    EXPECT_EQ(r.f80(), 3e-12L);
    // Skips the three home-view floats.
    r.skip(30);
    // Light 2 (offset 36 in the lights).
    r.skip(36);
    // Each light record holds the enabled byte and 3 padding bytes, X, Y, Z as 32-bit floats, a
    // 32-bit intensity, a 32-bit exponent, then ambient, diffuse and specular as 4 bytes each in
    // B, G, R order.
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u8(), 0); // padding
    r.skip(2);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f32(), -2.0f);
    EXPECT_EQ(r.f32(), -4.0f);
    EXPECT_EQ(r.i32(), 91);
    EXPECT_EQ(r.f32(), 0.5f);
    EXPECT_EQ(r.u8(), 50);  // ambient B
    r.skip(3);
    EXPECT_EQ(r.u8(), 150); // diffuse G
    r.skip(3);
    EXPECT_EQ(r.u8(), 251); // specular R
    r.skip(3);
    // Skips lights 3 and 4.
    r.skip(72);
    // Sign record.
    const size_t sign = r.pos();
    // The sign record holds the enabled byte, the text as a length byte and 255 bytes, the font
    // name the same way from offset 257, and from offset 516 the size, three style bytes, a
    // padding byte, font colour, brush style, brush colour, position and image width.
    EXPECT_EQ(r.u8(), 1);
    const QByteArray text = ToWin1252(d.Sign.Text);
    EXPECT_EQ(r.u8(), text.size());
    QByteArray got(text.size(), '\0');
    r.bytes(got.data(), size_t(got.size()));
    EXPECT_EQ(got, text);
    r.skip(sign + 257 - r.pos());
    EXPECT_EQ(r.u8(), 13); // "Comic Sans MS"
    r.skip(sign + 516 - r.pos());
    EXPECT_EQ(r.i32(), 8);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 1); // italic
    r.skip(1);
    EXPECT_EQ(r.i32(), 255);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.i32(), 16777215);
    EXPECT_EQ(r.i32(), 5);
    EXPECT_EQ(r.i32(), 640);
    EXPECT_EQ(r.pos(), sign + 544);
    EXPECT_EQ(r.u8(), 1); // Centering
    EXPECT_EQ(r.u8(), 1); // levels Active
    r.skip(48);
    // The comment is a 32-bit length followed by its Windows-1252 bytes, and nothing follows it.
    EXPECT_EQ(r.lstring(1000), comment);
    EXPECT_TRUE(r.atEnd());
}

TEST(CustomFractal, StreamRoundTrip)
{
    TestDoc a;
    FillForStream(a);
    a.SetSize(32, 32);
    const QByteArray s = a.SaveStreamBytes();

    TestDoc b;
    b.SetSize(16, 8);
    b.FileName = "mine.frs";
    // Loading replaces every stream field but keeps the document's size, image and file name; a
    // second save gives the same bytes.
    b.LoadStreamBytes(s);
    EXPECT_EQ(b.ViewX, a.ViewX);
    EXPECT_EQ(b.ViewY, a.ViewY);
    EXPECT_EQ(b.ViewW, a.ViewW);
    EXPECT_EQ(b.HomeX, a.HomeX);
    EXPECT_EQ(b.HomeY, a.HomeY);
    EXPECT_EQ(b.HomeW, a.HomeW);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.Lights[i], a.Lights[i]);
    EXPECT_EQ(b.Sign, a.Sign);
    EXPECT_EQ(b.Centering, 1);
    EXPECT_EQ(*b.Levels, *a.Levels);
    EXPECT_EQ(b.Comment, a.Comment);
    EXPECT_EQ(b.Palette->PaletteType, TFPal::ptSquare);
    EXPECT_EQ(b.Palette->InfinityColor, a.Palette->InfinityColor);
    // Image, size and name are not part of the stream.
    EXPECT_EQ(b.Width, 16);
    EXPECT_EQ(b.FileName, "mine.frs");
    EXPECT_EQ(b.SaveStreamBytes(), s);

    // A subclass part follows directly; the base stops where its part ends.
    QByteArray withTail = s + QByteArray("TAIL");
    BinReader r(withTail);
    // The base reads only its own part, leaving the 4 extra bytes for a subclass.
    b.LoadFromStream(r);
    EXPECT_EQ(r.remaining(), 4u);
}

TEST(CustomFractal, DamagedStreamIsRefusedAndChangesNothing)
{
    TestDoc a;
    FillForStream(a);
    const QByteArray s = a.SaveStreamBytes();

    TestDoc fresh;
    // Cuts below fall at every byte of the first and last 24 and at every 13th byte in between;
    // each must throw StreamError and leave the document as new.
    const QByteArray before = fresh.SaveStreamBytes();
    // Every cut, including inside the palette, the lights, the sign and the comment.
    for (int cut = 0; cut < s.size(); cut += (cut < 24 || s.size() - cut < 24) ? 1 : 13) {
        TestDoc b;
        EXPECT_THROW(b.LoadStreamBytes(s.left(cut)), StreamError) << "cut at " << cut;
        ASSERT_EQ(b.SaveStreamBytes(), before) << "cut at " << cut;
    }
    // Comment lengths that do not fit.
    const int lenAt = s.size() - 4 - ToWin1252(a.Comment).size();
    // Negative, extreme, and one more than the bytes present: each length is refused.
    for (int32_t bad : {-1, INT32_MIN, INT32_MAX, int32_t(ToWin1252(a.Comment).size() + 1)}) {
        QByteArray damaged = s;
        std::memcpy(damaged.data() + lenAt, &bad, 4);
        TestDoc b;
        EXPECT_THROW(b.LoadStreamBytes(damaged), StreamError) << bad;
        EXPECT_EQ(b.SaveStreamBytes(), before);
    }
}

TEST(CustomFractal, SignRecordTextsAreCutTo255)
{
    TSignOptions s = DefaultSignRecord();
    s.Text = QString(300, 'x');
    s.FontName = QString(256, 'f');
    QByteArray data;
    BinWriter w(&data);
    WriteSignRecord(w, s);
    // Texts longer than 255 are cut to 255 characters, the length byte shows 255, and the record
    // keeps its fixed size.
    ASSERT_EQ(data.size(), kSignRecordSize);
    EXPECT_EQ(uint8_t(data[1]), 255);
    BinReader r(data);
    const TSignOptions back = ReadSignRecord(r);
    EXPECT_EQ(back.Text, QString(255, 'x'));
    EXPECT_EQ(back.FontName, QString(255, 'f'));
    // 600 is the image width of the default sign record, which the test left as it was.
    EXPECT_EQ(back.ImageWidth, 600);
}

// ---- document classes by file name ---------------------------------------------------------

namespace {

// Registers one factory per document kind; each builds a TestDoc named after the class, so tests
// can tell which registration was used.
void RegisterTestClasses()
{
    const std::pair<TDocumentKind, const char *> kinds[] = {
        {TDocumentKind::Mandel, "TMandelFractal"}, {TDocumentKind::IFS, "TIFSFractal"},
        {TDocumentKind::Orbit, "TOrbitFractal"},   {TDocumentKind::Attractor, "T3dFractal"},
        {TDocumentKind::Quat, "TQuatFractal"},
    };
    for (auto [kind, name] : kinds)
        RegisterDocumentClass(kind, name, [name = name](IPaintPanel *panel) {
            return std::make_unique<TestDoc>(panel, name);
        });
}

// Writes the file in full; an ASSERT failure here ends only this helper.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(CustomFractal, DocumentClassForFile)
{
    RegisterTestClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/";
    // Folders whose names carry document extensions, to show that a path's folder part is ignored.
    QDir(root).mkpath("spots.frs");
    QDir(root).mkpath("sets.fr4");
    WriteFile(root + "orbit.frs", "[Fractal]\nNumber=500\n");
    WriteFile(root + "edge.frs", "[Fractal]\nNumber=999\n");
    WriteFile(root + "legacy.FRS", "[fractal]\nnumber=1000\n");
    WriteFile(root + "below.frs", "[Fractal]\nNumber=499\n");
    WriteFile(root + "sets.fr4/plain.frs", "[Fractal]\nNumber=3\n");

    struct Case
    {
        QString name;
        const char *cls; // nullptr: no class
    };
    const Case cases[] = {
        {root + "orbit.frs", "TOrbitFractal"},
        {root + "edge.frs", "TOrbitFractal"},
        {root + "legacy.FRS", "TMandelFractal"},
        {root + "below.frs", "TMandelFractal"},
        {root + "missing.frs", "TMandelFractal"}, // unreadable: Number 0
        {root + "fern.fri", "TIFSFractal"},
        {root + "map.fro", "TOrbitFractal"},
        {root + "cloud.FR3", "T3dFractal"},
        {root + "quat.fr4", "TQuatFractal"},
        {root + "x.frs.fr4", "TQuatFractal"},     // the later test wins
        {root + "x.fr4.frs", "TQuatFractal"},     // by test order, not by position
        {root + "x.frs.bak", "TMandelFractal"},   // anywhere in the name
        {root + "x.txt", nullptr},
        {root + "frs", nullptr},
        {root + "spots.frs/readme.txt", nullptr}, // a folder's name says nothing
        {root + "spots.frs", nullptr},            // nor does a folder itself
        {root + "sets.fr4/plain.frs", "TMandelFractal"},
        {"", nullptr},
    };
    // .frs files are told apart by their Number key: 500 and 999 give TOrbitFractal, 499 and 1000
    // TMandelFractal, and an unreadable file reads as 0. Other extensions map directly in either
    // letter case; .fr4 wins wherever it stands, and an extension counts even before another
    // suffix, as in x.frs.bak.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TDocumentClass *cls = DocumentClassForFile(c.name);
        if (!c.cls) {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->ClassName, c.cls);
        // The caller creates the document through the class.
        FakePanel panel(20, 12);
        // Create passes the panel on, so the new document takes the panel's size.
        std::unique_ptr<TCustomFractal> doc = cls->Create(&panel);
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(static_cast<TestDoc *>(doc.get())->Kind, c.cls);
        EXPECT_EQ(doc->Width, 20);
        EXPECT_EQ(doc->Panel, &panel);
    }
}

// ---- height-field exports ------------------------------------------------------------------

TEST(CustomFractal, HeightFieldExports)
{
    QTemporaryDir dir;
    TestDoc d;
    // 2 x 2 is stored as 4 x 4: stored rows 2 and 3 hold the image and stored row 0 is margin.
    d.SetSize(2, 2); // stored 4 x 4
    // Rows go out from the bottom image row (stored row 2) upward.
    SetStoredPixel(d, 0, 2, 255, 255, 255); // bottom-left: white
    SetStoredPixel(d, 1, 3, 0, 0, 255);     // top-right: red
    SetStoredPixel(d, 0, 0, 9, 9, 9);       // margin below the image

    const QString ter = dir.path() + "/t.ter";
    // The terrain file is 92 bytes: a 16-byte signature, SIZE, SCAL with 3840 as a float, CRAD,
    // CRVM, the ALTW block with four 16-bit heights from offset 80, and EOF.
    d.ExportTerragen(ter);
    QFile t(ter);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray tb = t.readAll();
    ASSERT_EQ(tb.size(), 92);
    EXPECT_EQ(tb.left(16), "TERRAGENTERRAIN ");
    EXPECT_EQ(tb.mid(16, 4), "SIZE");
    EXPECT_EQ(tb.mid(40, 4), "SCAL");
    float scale;
    std::memcpy(&scale, tb.constData() + 44, 4);
    EXPECT_EQ(scale, 3840.0f);
    EXPECT_EQ(tb.mid(56, 4), "CRAD");
    EXPECT_EQ(tb.mid(64, 4), "CRVM");
    EXPECT_EQ(tb.mid(72, 4), "ALTW");
    int16_t h[4];
    std::memcpy(h, tb.constData() + 80, 8);
    // White gives 255 x 256 >> 3 = 8160, so the three channel weights add to 256; red alone weighs
    // 77, giving 77 x 255 >> 3 = 2454.
    EXPECT_EQ(h[0], 8160);            // white, first row from the bottom
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[3], (77 * 255) >> 3); // red, second row
    EXPECT_EQ(tb.right(4), "EOF ");

    const QString pgm = dir.path() + "/t.pgm";
    // The grey map uses the same weights shifted by 8, white 255 and red 77 x 255 >> 8 = 76, in
    // the same bottom-up row order.
    d.ExportPGM(pgm);
    QFile g(pgm);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray gb = g.readAll();
    EXPECT_TRUE(gb.startsWith("P5\r\n#Created "));
    const int dims = gb.indexOf(" by Morvelle\r\n2 2 255\n");
    ASSERT_GT(dims, 0);
    // The 22 bytes of the matched text end where the four pixel bytes begin; two line-end bytes
    // close the file.
    const QByteArray pixels = gb.mid(dims + 22, 4);
    EXPECT_EQ(uint8_t(pixels[0]), 255);
    EXPECT_EQ(uint8_t(pixels[3]), (77 * 255) >> 8);
    EXPECT_TRUE(gb.endsWith("\r\n"));
    EXPECT_EQ(gb.size(), dims + 22 + 4 + 2);

    // Without image, and into a folder that does not exist, the error reaches the caller.
    TestDoc empty;
    // A document without an image and a path into a missing folder both throw runtime_error to the
    // caller.
    EXPECT_THROW(empty.ExportPGM(dir.path() + "/e.pgm"), std::runtime_error);
    EXPECT_THROW(d.ExportTerragen(dir.path() + "/no/such/t.ter"), std::runtime_error);
}
