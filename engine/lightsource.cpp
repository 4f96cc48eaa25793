/*
 * Writes and reads one light record field by field in its 36-byte stream layout, and compares two
 * records byte by byte.
 */
#include "engine/lightsource.h"

#include "platform/binstream.h"

#include <cstring>

void TLightSource::SaveToStream(BinWriter &w) const
{
    w.u8(Enabled);
    w.zeros(3);
    w.f32(X);
    w.f32(Y);
    w.f32(Z);
    w.i32(Intensity);
    w.f32(Exponent);
    w.bytes(Ambient, 3);
    w.bytes(Diffuse, 3);
    w.bytes(Specular, 3);
    w.zeros(3);
}

void TLightSource::LoadFromStream(BinReader &r)
{
    // The whole record must be present before any field is read; fields go into a local copy
    // assigned only at the end, so a read that stops early leaves this light as it was.
    r.require(kStreamSize);
    TLightSource l;
    l.Enabled = r.u8();
    r.skip(3);
    l.X = r.finiteF32("light X");
    l.Y = r.finiteF32("light Y");
    l.Z = r.finiteF32("light Z");
    l.Intensity = r.i32();
    l.Exponent = r.f32();
    r.bytes(l.Ambient, 3);
    r.bytes(l.Diffuse, 3);
    r.bytes(l.Specular, 3);
    r.skip(3);
    *this = l;
}

bool TLightSource::operator==(const TLightSource &o) const
{
    // Bytewise, so that the stored 32-bit floats compare as stored (padding is always zero).
    return std::memcmp(this, &o, sizeof *this) == 0;
}
