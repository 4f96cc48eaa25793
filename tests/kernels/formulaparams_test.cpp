// The 228-byte stream form of the calculation record.
#include <gtest/gtest.h>

#include "kernels/formulaparams.h"
#include "platform/binstream.h"

namespace {

// These give the orbit buffer and user-formula entry non-null addresses; RoundTrip shows neither
// comes back from a read.
TComplex gDummyOrbit[4];
int gDummyEntry;

// A distinct value in every field (booleans alternate).
TFormulaParams Sample()
{
    TFormulaParams p;
    p.P1real = 1, p.P1imag = 2, p.P2real = 3, p.P2imag = 4;
    p.P3real = 5, p.P3imag = 6, p.P4real = 7, p.P4imag = 8;
    p.PJreal = -0.75L, p.PJimag = 1.5L;
    p.BailOut = 16.5f;
    p.MaxIter = 1234;
    p.Iteration = 56;
    // Attaches a four-entry buffer; the buffer and its capacity both read back as null and 0.
    SetOrbitBuffer(p, gDummyOrbit, 4);
    p.FMethod = true;
    p.Function1 = 29, p.Function2 = 23;
    p.Strange = 0.25f;
    p.FilterCounts[0] = 11, p.FilterCounts[1] = 12, p.FilterCounts[2] = 13;
    p.FilterValues[0] = 0.5, p.FilterValues[1] = -1.25, p.FilterValues[2] = 3.0;
    p.Transformer = 7, p.Filter = 42, p.Number = 146;
    p.Smoothing = true, p.JulieSet = false, p.Inverted = true;
    p.KeepBlk = true, p.NoOutside = false, p.FilterOnly = true;
    p.ST_Number = 9;
    p.UserFormulaEntry = &gDummyEntry;
    p.OrbitPointX = 2.25L, p.OrbitPointY = -3.5L;
    // The pointer array lets one loop give ConstructorA1..M1 the values 0.5, 1.5, up to 12.5.
    float *ctor[13] = {&p.ConstructorA1, &p.ConstructorB1, &p.ConstructorC1, &p.ConstructorD1,
                       &p.ConstructorE1, &p.ConstructorF1, &p.ConstructorG1, &p.ConstructorH1,
                       &p.ConstructorI1, &p.ConstructorJ1, &p.ConstructorK1, &p.ConstructorL1,
                       &p.ConstructorM1};
    for (int i = 0; i < 13; ++i)
        *ctor[i] = static_cast<float>(i) + 0.5f;
    p.IFSColorStyle = 3;
    p.IFSSolidBlue = 0x11, p.IFSSolidGreen = 0x22, p.IFSSolidRed = 0x33;
    p.IFSquick = true;
    return p;
}

// Laid out independently from the field table (little-endian, 80-bit values in 10 bytes,
// address slots and padding 0).
const char kGolden[] =
    "0000803f0000004000004040000080400000a0400000c0400000e04000000041"
    "00000000000000c0febf00000000000000c0ff3f00008441d204000038000000"
    "00000000010000001d000000170000000000803e0b0000000c0000000d000000"
    "000000000000e03f000000000000f4bf0000000000000840070000002a000000"
    "9200000001000101000100000900000000000000000000000000009000400000"
    "0000000000e000c00000003f0000c03f0000204000006040000090400000b040"
    "0000d0400000f040000008410000184100002841000038410000484103000000"
    "11223301";

QByteArray Write(const TFormulaParams &p)
{
    // A fresh writer per call, so each result holds exactly one record starting at offset 0.
    BinWriter w;
    WriteFormulaParams(w, p);
    return w.data();
}

} // namespace

TEST(FormulaParamsStream, GoldenBytes)
{
    const QByteArray bytes = Write(Sample());
    // The size is checked first, as a length mismatch gives a clearer failure than a differing hex
    // string.
    ASSERT_EQ(bytes.size(), 228);
    EXPECT_EQ(bytes.toHex().toStdString(), std::string(kGolden));
}

TEST(FormulaParamsStream, RoundTrip)
{
    TFormulaParams a = Sample();
    // the complementary booleans as well
    TFormulaParams b = Sample();
    // b flips every boolean so each one is streamed both true and false.
    b.FMethod = false, b.Smoothing = false, b.JulieSet = true, b.Inverted = false;
    b.KeepBlk = false, b.NoOutside = true, b.FilterOnly = false, b.IFSquick = false;
    for (const TFormulaParams &src : {a, b}) {
        const QByteArray bytes = Write(src);
        BinReader r(bytes);
        TFormulaParams q;
        ReadFormulaParams(r, q);
        // atEnd shows the read took exactly the 228 bytes written and no more.
        EXPECT_TRUE(r.atEnd());
        // what is not carried over
        EXPECT_EQ(q.OrbitBuffer, nullptr);
        EXPECT_EQ(q.OrbitCapacity, 0);
        EXPECT_EQ(q.UserFormulaEntry, nullptr);
        EXPECT_EQ(q.Iteration, 0);
        // everything else comes back: writing it again gives the same bytes apart from the
        // Iteration slot
        TFormulaParams expect = src;
        // Reading always zeroes Iteration, so the expected rewrite clears it too; the address
        // slots are written as zero either way.
        expect.Iteration = 0;
        // Comparing rewritten bytes covers all fields at once; the checks below name single fields
        // so a failure points at them.
        EXPECT_EQ(Write(q), Write(expect));
        EXPECT_EQ(q.PJreal, src.PJreal);
        EXPECT_EQ(q.OrbitPointY, src.OrbitPointY);
        EXPECT_EQ(q.FilterValues[1], src.FilterValues[1]);
        EXPECT_EQ(q.JulieSet, src.JulieSet);
        EXPECT_EQ(q.ConstructorM1, src.ConstructorM1);
    }
}

TEST(FormulaParamsStream, ReadingNormalisesUnsafeValues)
{
    // Each case gives raw values written out and the values expected after reading. MaxIter -5
    // becomes 100, 250000 is capped at 100000, and 0 stays 0. Transformer 16 or -3 becomes 0 while
    // 15 is kept. Filter -1 becomes 0 while 117 and 118 are kept.
    struct Case { int32_t maxIter, transformer, filter, wantMaxIter, wantTransformer, wantFilter; };
    const Case cases[] = {
        {-5, 16, -1, 100, 0, 0},
        {250000, -3, 118, 100000, 0, 118}, // filters above the table compute nothing later
        {100000, 15, 117, 100000, 15, 117},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        TFormulaParams p = Sample();
        p.MaxIter = c.maxIter;
        p.Transformer = c.transformer;
        p.Filter = c.filter;
        // A non-zero Iteration shows reading zeroes it whatever was written.
        p.Iteration = 99999;
        const QByteArray bytes = Write(p);
        BinReader r(bytes);
        TFormulaParams q;
        ReadFormulaParams(r, q);
        EXPECT_EQ(q.MaxIter, c.wantMaxIter);
        EXPECT_EQ(q.Transformer, c.wantTransformer);
        EXPECT_EQ(q.Filter, c.wantFilter);
        EXPECT_EQ(q.Iteration, 0);
    }
}

TEST(FormulaParamsStream, ShortInputThrowsAndLeavesTheRecord)
{
    // 227 bytes is one short of a full record, so the final read runs out.
    const QByteArray bytes = Write(Sample()).left(227);
    BinReader r(bytes);
    TFormulaParams q;
    // Sample's Number is 146, so Number still being 5 afterwards shows nothing was stored into q
    // before the throw.
    q.Number = 5;
    EXPECT_THROW(ReadFormulaParams(r, q), StreamError);
    EXPECT_EQ(q.Number, 5);
}
