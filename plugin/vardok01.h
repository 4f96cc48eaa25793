// vardok01: the plug-in formula library's binary interface, shared by the library and by the
// program's plug-in formula adapter.
//
// The program loads "vardok01.so" from its own folder, looks up the two exports by name and, for
// every point of formula 3100, fills one TPluginFormulaData on its own stack and calls _formula
// with its address. The record and the two orbit arrays belong to the caller for that one call.
#pragma once

#include <cstddef>
#include <cstdint>

// The record passed to _formula: 504 bytes, little-endian. Every byte that is not a named field is
// reserved: the library neither reads nor writes it.
//
// The historical 32-bit layout has 4-byte pointers, with OrbitIm at 0x19c followed by 20 reserved
// bytes. Here the pointers have their native width: OrbitRe stays at 0x198, OrbitIm follows it
// directly (0x1a0 on 64-bit targets) and the reserved gap before Bailout shrinks by the same
// amount, so every other field keeps its offset and the record keeps its size.
struct TPluginFormulaData {
    double CRe;                 // 0x000 c; rewritten by _formula (1/c when Invert is set)
    double CIm;                 // 0x008
    double ZRe;                 // 0x010 start value z; on return the last point of the orbit
    double ZIm;                 // 0x018
    std::uint8_t Reserved020[0x0d0 - 0x020];
    std::uint8_t Reserved0D0[16]; // 0x0d0 the caller clears these; never read
    std::uint8_t Reserved0E0[0x108 - 0x0e0];
    double Param;               // 0x108 divisor of the sine and cosine terms (formulas 19, 30)
    std::uint8_t Reserved110[0x198 - 0x110];
    double *OrbitRe;            // 0x198 real parts of the orbit, entries 1..Count
    double *OrbitIm;            // 0x198 + pointer size: imaginary parts
    std::uint8_t Reserved1A0[0x1b4 - 0x198 - 2 * sizeof(double *)];
    std::int32_t Bailout;       // 0x1b4 squared escape radius of formula 0
    std::int32_t MaxIter;       // 0x1b8 most iterations to run
    std::int32_t Count;         // 0x1bc result: completed iterations + 1
    std::uint8_t Reserved1C0[0x1d0 - 0x1c0];
    std::int32_t Index;         // 0x1d0 library formula index (0..11, 18..55)
    std::uint8_t Reserved1D4[0x1ec - 0x1d4];
    std::int32_t StartFlag;     // 0x1ec 0: formulas 2, 4, 22 and 40 take their other start value
    std::int32_t Flag2;         // 0x1f0 read without effect
    std::int32_t Invert;        // 0x1f4 not 0: c and z are replaced by their reciprocals first
};

static_assert(sizeof(TPluginFormulaData) == 504);
static_assert(offsetof(TPluginFormulaData, CRe) == 0x000);
static_assert(offsetof(TPluginFormulaData, CIm) == 0x008);
static_assert(offsetof(TPluginFormulaData, ZRe) == 0x010);
static_assert(offsetof(TPluginFormulaData, ZIm) == 0x018);
static_assert(offsetof(TPluginFormulaData, Reserved0D0) == 0x0d0);
static_assert(offsetof(TPluginFormulaData, Param) == 0x108);
static_assert(offsetof(TPluginFormulaData, OrbitRe) == 0x198);
static_assert(offsetof(TPluginFormulaData, OrbitIm) == 0x198 + sizeof(double *));
static_assert(sizeof(void *) != 8 || offsetof(TPluginFormulaData, OrbitIm) == 0x1a0);
static_assert(sizeof(void *) != 4 || offsetof(TPluginFormulaData, OrbitIm) == 0x19c);
static_assert(offsetof(TPluginFormulaData, Bailout) == 0x1b4);
static_assert(offsetof(TPluginFormulaData, MaxIter) == 0x1b8);
static_assert(offsetof(TPluginFormulaData, Count) == 0x1bc);
static_assert(offsetof(TPluginFormulaData, Index) == 0x1d0);
static_assert(offsetof(TPluginFormulaData, StartFlag) == 0x1ec);
static_assert(offsetof(TPluginFormulaData, Flag2) == 0x1f0);
static_assert(offsetof(TPluginFormulaData, Invert) == 0x1f4);

// The two exports (C calling convention). _formula's result carries no meaning; _total returns 36
// and is looked up but never called.
using TPluginFormulaProc = int (*)(TPluginFormulaData *);
using TPluginTotalProc = int (*)();

inline constexpr const char *PluginLibraryFileName = "vardok01.so";
inline constexpr const char *PluginFormulaExportName = "_formula";
inline constexpr const char *PluginTotalExportName = "_total";
inline constexpr int PluginTotalValue = 36;

// The formula list of the plug-in page: item p runs library formula p below 12 and p + 6 from 12
// on (library formulas 12 to 17 do not exist).
inline constexpr int PluginFormulaCount = 50;

constexpr int PluginIndexOfListItem(int item)
{
    return item < 12 ? item : item + 6;
}

// The list texts, in list order.
inline constexpr const char *PluginFormulaTitles[PluginFormulaCount] = {
    "00.) z=z*z+c, M-set",
    "01.) z=z*z+c, N-set",
    "02.) z=z - ((z^4 - z^3 - z*z - z - c*zsin - zsin)/(4*z^3 - 3*z*z - 2*z - zcos))+c",
    "03.) z=z - ((z^4 - z^z3 - z*z - z*zsin - c)/(4*z^3 - 3*z*z - 2*z -  z*zcos - c))",
    "04.) z=z - ((z^5 + z^4 - z^3 * zsin + c)/(5*z^4 + 4*z^3 - 2*z*z*zcos + c))",
    "05.) twister weed",
    "06.) z = (c/cos(z))^2",
    "07.) Ushiki Phoenix",
    "08.) 4th order nova variation, sine_cosine",
    "09.) 4th order nova variation, sine_cosine_fabs",
    "10.) nova variation 2",
    "11.) nova variation 3",
    "18.) z=z-(z*z1+z1*c-z+c-zsin)/(3*z1+2*c*z-1-zcos)",
    "19.) z=z-(z*z*z+c*z*z+z+c-zsin)/(3*z*z+2*c*z-zcos)",
    "20.) z=z-(z1*z1 - z1*z*c - z - zsin)/(4*z*z1 - 3*z1*c - zcos)",
    "21.) z =z-(z*z1*c + z1 + z + c - zsin)/(3*z1*c + 2*z + 1+ctan_z - zcos)",
    "22.) z  = z-(z1*z1*c + z1*z*c + z + c - zsin)/(4*z1*z*c + 3*z1*c+1 - zcos)",
    "23.) z  = z-(z1*z1*c + z1*z + z + c - zsin)/(4*z1*z*c + 3*z1 - zcos)",
    "24.) z  = z - (z1*z + z1*c + c - zsin)/(3*z1 + 2*z*c - zcos)",
    "25.) z  = z-(z1*z1 + z1*z*c + c - zsin)/(4*z1*z + 3*z*z*c - zcos')",
    "26.) 5th order Newton Mset: z  = z1-(z4*z1 + z4*c + c - zsin)/(5*z4 + 4*z2*z1*c - zcos)",
    "27.) 7th order Newton Mset: z  = z1-(z5*z2 + z5*z1*c + c - zsin)/(7*z5*z1 + 6*z5*c - zcos)",
    "28.) 9th order Newton Mset: z  = z-(z5*z4 + z8*c + c - zsin)/(9*z8 + 8*z5*z2*c - zcos)",
    "29.) 13th order Newton Mset: z = z-(z8*z4*z + z8*z4*c + c - zsin)/(13*z8*z4 + 12*z8*z2*z*c - zcos)",
    "30.) 8th order Newton Mset: z = z - (z4*z4*z + z4*z4*c + c - zsin)/(9*z4*z4 + 8*z4*z3*c - zcos)",
    "31.) Newton Diamond: z = z - (z2*z2*z + z2*z2*c + z + c - zsin)/(5*z2*z2 + 4*z2*z*c + 1 - zcos)",
    "32.) Newton Pentagon: z=z-(z4*z2 + z4*z*c + z + c - zsin)/(6*z4*z + 5*z4*c - zcos)",
    "33.) Newton Hexagon: z = z - (z4*z2*z + z4*z2*c + z + c - zsin)/(7*z4*z2 + 6*z4*z*c + 1 - zcos)",
    "34.) Newton Octagon: z=z-(z4*z4*z + z4*z4*c + z + c - zsin)/(9*z4*z4 + 8*z4*z2*z*c + 1 - zcos)",
    "35.) 13th order Newton Flower: z  = z - (z12*z + z12*c - z - zsin)/(13*z12 + 12*z4*z4*z2*z*c - zcos)",
    "36.) z = z-(z5-z3-z2*zsin-z-zsin)/(5*z3-z*z2-z2*zcos-1-zcos)+c",
    "37.) z = z-(z5-z3-z2*zsin-z-zsin)/(4*z3-z*z3-z2*zcos-1-zcos)+c",
    "38.) z = z-(z5-z4-z3*zsin-z-zsin)/(5*z5-4*z3-z3*zcos-1-zcos)+c",
    "39.) z = z-(z3-z2-z*zsin)/(3*z2-2*z-z*zcos)+c",
    "40.) z = z-(z3*zsin-z-zsin)/(3*z2*zcos-1-zcos)+c",
    "41.) z = z-(z5-z4*zsin-zsin*z*c-z)/(5*z4-z4*zcos-zcos*z*c-1)",
    "42.) z = z-(z5*zsin-z4*zsin-zsin*z*c-z)/(5*z4*zcos-z4*zcos-zcos*z*c-1)",
    "43.) z = z-(z5*zsin-z4*zsin-zsin*z*c-z)/(5*z4*zcos-z4*zcos-zcos*z*c-1)",
    "44.) z = z-(z6-z5-z5*zsin-z4*zsin*c-zsin*z*c-z)/(6*z5-5*z4-z5*zcos-z4*zcos*c-zcos*z*c-1)",
    "45.) z = z-(z6-z5-z5*zsin-z4*zsin*c-z)/(6*z5-5*z4-z5*zcos-z4*zcos-1)",
    "46.) z = z-(z8-z6-z5-z5*zsin-z4*zsin*c-z)/(8*z7-6*z5-5*z4-z5*zcos-z4*zcos-1)",
    "47.) z = z-(z8-z6-z5*zsin-z5*zsin-z4*zsin-z-c)/(8*z7-6*z5-5*z4*zcos-z5*zcos-z4*zcos-1-c)",
    "48.) z = z-(z8-z6-z5*zsin-z4*zsin-z*c-1)/(8*z7-6*z5-z5*zcos-z4*zcos-c)",
    "49.) z = z-(zsin/(1e-15+zcos))*(z8-z6-zsin-z*c-1)/(8*z7-6*z5-zcos-c)",
    "50.) z = z-(z4-z3-z3-z2*zsin*c)/(4*z3-3*z2-z2*zcos*c)",
    "51.) z = z-(z4*zsin-z3*zsin-z3*zsin-z2*zsin*c)/(4*z3-3*z2-z2*zcos*c)",
    "52.) z = z-(z4*zsin-z3*zsin-z3*zsin-z2*zsin*c)/(4*z3*zcos-3*z2*zcos-z2*zcos*c)",
    "53.) z = z-(z3*zsin-z2*zsin*c-1)/(3*z2*zcos-2*z*zcos*c)",
    "54.) z = z-(z3*zsin-z2*zsin-c)/(4*z2*zcos-z*zcos)",
    "55.) z = z-(z3*zsin-z)/(4*z2*zcos-z*zcos*c)",
};
