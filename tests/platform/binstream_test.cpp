/*
 * Checks the little-endian writer and reader: the writer's bytes are compared with an exact
 * expected buffer and then read back field by field. The reader's count and length checks must
 * reject a negative value, a value above the caller's maximum, and a size larger than the bytes
 * left. The floating-point fault flags must report a division by zero and an invalid operation,
 * and stay raised until cleared.
 */
#include "platform/binstream.h"
#include "platform/fpfault.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(BinStream, LittleEndianLayoutAndRoundTrip)
{
    BinWriter w;
    w.i32(0x01020304);
    w.f80(1.0L);
    w.u8(0xAB);
    w.zeros(2);
    w.lstring("hi");
    // The length is given explicitly because the literal holds NUL bytes. It adds up as 4 int32
    // bytes, 10 extended-precision bytes, the byte AB with two zeros, and a 4-byte length prefix
    // with two characters.
    const QByteArray expected("\x04\x03\x02\x01"                     // int32
                              "\x00\x00\x00\x00\x00\x00\x00\x80\xff\x3f" // 1.0 as 80-bit
                              "\xab\x00\x00"
                              "\x02\x00\x00\x00hi",
                              4 + 10 + 3 + 6);
    EXPECT_EQ(w.data(), expected);

    BinReader r(w.data());
    EXPECT_EQ(r.i32(), 0x01020304);
    EXPECT_EQ(r.f80(), 1.0L);
    EXPECT_EQ(r.u8(), 0xAB);
    r.skip(2);
    EXPECT_EQ(r.lstring(10), "hi");
    EXPECT_TRUE(r.atEnd());
    // Reading past the end throws rather than returning a value.
    EXPECT_THROW(r.u8(), StreamError);
}

TEST(BinStream, CountsAndLengthsAreCheckedBeforeUse)
{
    BinWriter w;
    w.i32(3);
    w.zeros(8);
    {
        BinReader r(w.data());
        EXPECT_THROW(r.count(100, 4), StreamError); // 3 * 4 bytes do not fit in the 8 left
    }
    {
        BinReader r(w.data());
        // With 2-byte elements the 3 announced entries need 6 of the 8 bytes left, so the count
        // passes.
        EXPECT_EQ(r.count(100, 2), 3u);
    }
    {
        BinReader r(w.data());
        EXPECT_THROW(r.count(2, 1), StreamError); // above the caller's maximum
    }
    BinWriter neg;
    neg.i32(-1);
    neg.zeros(16);
    BinReader r(neg.data());
    // An announced count of -1 is refused even though 16 bytes follow, and the same -1 read as a
    // string length is refused too.
    EXPECT_THROW(r.count(100, 1), StreamError);
    BinReader r2(neg.data());
    EXPECT_THROW(r2.lstring(100), StreamError);
}

TEST(FpFault, StickyFlagsReportFaultsOnce)
{
    // The volatile operands make each division run at run time, so the flags are really set.
    volatile double zero = 0.0, one = 1.0;
    FpClearFaults();
    volatile double ok = one * 2.0;
    (void)ok;
    EXPECT_FALSE(FpFaultRaised());
    volatile double bad = one / zero;
    (void)bad;
    EXPECT_TRUE(FpFaultRaised());
    FpClearFaults();
    // Zero over zero is an invalid operation, checked after the flags were cleared so it is
    // reported on its own.
    volatile double nan = zero / zero;
    (void)nan;
    EXPECT_TRUE(FpFaultRaised());
    FpClearFaults();
    EXPECT_FALSE(FpFaultRaised());
}
