// The 228-byte stream form of TFormulaParams, field by field.
#include "kernels/formulaparams.h"

#include "platform/binstream.h"

void WriteFormulaParams(BinWriter &w, const TFormulaParams &P)
{
    // The start size lets the final check count only this record's bytes, even when the writer
    // already holds earlier data.
    const size_t start = w.size();
    w.f32(P.P1real);     // 0
    w.f32(P.P1imag);     // 4
    w.f32(P.P2real);     // 8
    w.f32(P.P2imag);     // 12
    w.f32(P.P3real);     // 16
    w.f32(P.P3imag);     // 20
    w.f32(P.P4real);     // 24
    w.f32(P.P4imag);     // 28
    // An f80 takes 10 bytes, so PJimag lands at 32 + 10 = 42 and BailOut at 42 + 10 = 52.
    w.f80(P.PJreal);     // 32
    w.f80(P.PJimag);     // 42
    w.f32(P.BailOut);    // 52
    w.i32(P.MaxIter);    // 56
    w.i32(P.Iteration);  // 60
    // The address slot is always written as 0, so no in-memory pointer reaches the stream.
    w.u32(0);            // 64 orbit buffer address slot
    w.boolean(P.FMethod); // 68
    // FMethod takes one byte at 68; three zero bytes bring Function1 to 72.
    w.zeros(3);          // 69 padding
    w.i32(P.Function1);  // 72
    w.i32(P.Function2);  // 76
    w.f32(P.Strange);    // 80
    for (int i = 0; i < 3; ++i)
        w.i32(P.FilterCounts[i]); // 84
    // Three 4-byte counts fill 84..95, so the three 8-byte values fill 96..119.
    for (int i = 0; i < 3; ++i)
        w.f64(P.FilterValues[i]); // 96
    w.i32(P.Transformer); // 120
    w.i32(P.Filter);      // 124
    w.i32(P.Number);      // 128
    w.boolean(P.Smoothing);  // 132
    w.boolean(P.JulieSet);   // 133
    w.boolean(P.Inverted);   // 134
    w.boolean(P.KeepBlk);    // 135
    w.boolean(P.NoOutside);  // 136
    w.boolean(P.FilterOnly); // 137
    w.zeros(2);              // 138 padding
    w.i32(P.ST_Number);      // 140
    w.u32(0);                // 144 user formula entry slot
    w.f80(P.OrbitPointX);    // 148
    w.f80(P.OrbitPointY);    // 158
    // The 13 coefficients are written in order A..M, 13 * 4 = 52 bytes at 168..219.
    const float ctor[13] = {P.ConstructorA1, P.ConstructorB1, P.ConstructorC1, P.ConstructorD1,
                            P.ConstructorE1, P.ConstructorF1, P.ConstructorG1, P.ConstructorH1,
                            P.ConstructorI1, P.ConstructorJ1, P.ConstructorK1, P.ConstructorL1,
                            P.ConstructorM1};
    for (float v : ctor)
        w.f32(v);            // 168
    w.i32(P.IFSColorStyle);  // 220
    w.u8(P.IFSSolidBlue);    // 224
    w.u8(P.IFSSolidGreen);   // 225
    w.u8(P.IFSSolidRed);     // 226
    w.boolean(P.IFSquick);   // 227
    // The last byte sits at 227, so a correct record is 228 bytes; on a mismatch the bytes already
    // written stay in the writer when this throws.
    if (w.size() - start != kFormulaParamsStreamSize)
        throw StreamError("formula record size mismatch");
}

void ReadFormulaParams(BinReader &r, TFormulaParams &P)
{
    // A stream with fewer than 228 bytes left throws here, before any field is read.
    r.require(kFormulaParamsStreamSize);
    // Fields go into a fresh record and reach P only at the end, so a throw from any finite check
    // leaves P unchanged.
    TFormulaParams q;
    q.P1real = r.finiteF32("P1real");
    q.P1imag = r.finiteF32("P1imag");
    q.P2real = r.finiteF32("P2real");
    q.P2imag = r.finiteF32("P2imag");
    q.P3real = r.finiteF32("P3real");
    q.P3imag = r.finiteF32("P3imag");
    q.P4real = r.finiteF32("P4real");
    q.P4imag = r.finiteF32("P4imag");
    q.PJreal = r.finiteF80("PJreal");
    q.PJimag = r.finiteF80("PJimag");
    q.BailOut = r.finiteF32("BailOut");
    // A stored -5 becomes 100 and 200000 becomes 100000.
    q.MaxIter = ClampMaxIter(r.i32());
    // The value is read only to keep the reader at the fixed offsets; the slot at 64 is skipped
    // the same way.
    r.i32(); // Iteration: meaningless outside the render that wrote it
    q.Iteration = 0;
    r.u32(); // orbit buffer address slot
    q.FMethod = r.boolean();
    r.skip(3);
    q.Function1 = r.i32();
    q.Function2 = r.i32();
    q.Strange = r.finiteF32("Strange");
    for (int i = 0; i < 3; ++i)
        q.FilterCounts[i] = r.i32();
    for (int i = 0; i < 3; ++i)
        q.FilterValues[i] = r.f64();
    q.Transformer = r.i32();
    q.Filter = r.i32();
    q.Number = r.i32();
    q.Smoothing = r.boolean();
    q.JulieSet = r.boolean();
    q.Inverted = r.boolean();
    q.KeepBlk = r.boolean();
    q.NoOutside = r.boolean();
    q.FilterOnly = r.boolean();
    r.skip(2);
    q.ST_Number = r.i32();
    r.u32(); // user formula entry slot
    // The orbit point uses plain f80 reads, so NaN or infinity is taken as stored.
    q.OrbitPointX = r.f80();
    q.OrbitPointY = r.f80();
    float *ctor[13] = {&q.ConstructorA1, &q.ConstructorB1, &q.ConstructorC1, &q.ConstructorD1,
                       &q.ConstructorE1, &q.ConstructorF1, &q.ConstructorG1, &q.ConstructorH1,
                       &q.ConstructorI1, &q.ConstructorJ1, &q.ConstructorK1, &q.ConstructorL1,
                       &q.ConstructorM1};
    for (float *v : ctor)
        *v = r.finiteF32("constructor coefficient");
    q.IFSColorStyle = r.i32();
    q.IFSSolidBlue = r.u8();
    q.IFSSolidGreen = r.u8();
    q.IFSSolidRed = r.u8();
    q.IFSquick = r.boolean();
    // Codes that select table entries: a value outside its table behaves exactly like
    // "none" where that is so (transforms, negative filters); the rest stay as stored and are
    // range-checked wherever they are used.
    if (q.Transformer < 0 || q.Transformer >= kTransformCount)
        q.Transformer = 0;
    // A negative filter becomes 0 (none); a filter above the table is kept as stored.
    if (q.Filter < 0)
        q.Filter = 0;
    q.OrbitBuffer = nullptr;
    q.OrbitCapacity = 0;
    q.UserFormulaEntry = nullptr;
    // The whole record is replaced, including P's orbit buffer, so a caller must attach a buffer
    // again with SetOrbitBuffer before rendering.
    P = q;
}
