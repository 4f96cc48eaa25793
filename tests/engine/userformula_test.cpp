// User formulas through the real Free Pascal compiler and the units shipped in the program
// folder: the calling contract, rendering against the built-in kernels, faults, compile
// errors, the quaternion formula and the expression converter's output.
#include <gtest/gtest.h>
#include "tests/support/scriptedprompts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "converter/formulaparser.h"
#include "engine/libmanager.h"
#include "engine/prompts.h"
#include "kernels/kernel.h"
#include "kernels/specialkernels.h"
#include "tests/kernels/kernelfixture.h"
#include "tests/testpaths.h"

namespace {

class UserFormulaTest : public ::testing::Test
{
protected:
    // dir is declared before m, so the folder exists when m is built and outlives it. m compiles,
    // from the program folder, into this temporary folder.
    QTemporaryDir dir;
    TLibManager m{QStringLiteral(MV_BIN_DIR), dir.path()};

    // Compiles and expects success (the compiler's messages appear in the failure text).
    int32_t compile(const QStringList &text, bool quat = false)
    {
        // Captures any prompt the compile raises. Their texts go into the failure message, and a
        // successful compile must raise none.
        ScriptedPrompts p;
        const int32_t key = quat ? m.CompileQuatFormula(text) : m.CompileFormula(text);
        QString shown;
        for (const auto &c : p.calls())
            shown += c.text + QLatin1Char('\n');
        EXPECT_GT(key, 0) << shown.toStdString();
        EXPECT_TRUE(p.calls().empty()) << shown.toStdString();
        return key;
    }
    // The address from GetEntry is reinterpreted as the plain formula signature.
    TUserFormulaFunc entry(int32_t key) { return reinterpret_cast<TUserFormulaFunc>(m.GetEntry(key)); }
};

// Which parameters pass by value and which by reference, 80-bit values, the 32-byte TComplex.
TEST_F(UserFormulaTest, CallingContract)
{
    // The formula copies chosen parameters into cA1..cA4 and the constant into x, y. Each value
    // read back on this side then shows which argument it came through.
    const int32_t key = compile({QStringLiteral("Begin"),
                                 QStringLiteral("  cA1 := MakeComplex(p1r, p4i);"),
                                 QStringLiteral("  cA2 := CPixel;"),
                                 QStringLiteral("  cA3 := MakeComplex(Ord(Julia) + 2 * Ord(FMethod), BailOut);"),
                                 QStringLiteral("  cA4 := MakeComplex(MaxIter, Fn1 * 100 + Fn2);"),
                                 QStringLiteral("  x := cr; y := ci;"),
                                 QStringLiteral("  EndLoop := True;"),
                                 QStringLiteral("End;")});
    ASSERT_GT(key, 0);
    const TUserFormulaFunc f = entry(key);
    ASSERT_NE(f, nullptr);
    // Distinct, non-round values, so a swapped or truncated argument changes the result.
    long double x = 0.1L, y = 0.2L, cr = 1.0L / 3, ci = -2.0L / 7;
    TComplex a[4] = {}, pixel{1.0L / 9, -1.0L / 11};
    std::vector<TComplex> orbit(20, TComplex{kSentinel, kSentinel});
    int32_t cDim = -1;
    const long double third = 1.0L / 3;
    const int32_t r = f(&x, &y, &cr, &ci, third, 2, 3, 4, 5, 6, 7, -third, &a[0], &a[1], &a[2], &a[3], &pixel,
                        true, true, orbit.data(), 77, 4.25f, &cDim, 7, 9);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(cDim, 2);
    EXPECT_EQ(a[0].real, third); // 80-bit by value
    EXPECT_EQ(a[0].imag, -third);
    EXPECT_EQ(a[1].real, pixel.real); // the record by reference
    EXPECT_EQ(a[1].imag, pixel.imag);
    // cA3's real part is Ord(True) + 2 * Ord(True) = 3, and BailOut 4.25 arrives as its imaginary
    // part.
    EXPECT_EQ(a[2].real, 3);
    EXPECT_EQ(a[2].imag, 4.25L);
    EXPECT_EQ(a[3].real, 77);
    // Fn1 * 100 + Fn2 = 7 * 100 + 9 = 709.
    EXPECT_EQ(a[3].imag, 709);
    EXPECT_EQ(x, 1.0L / 3); // by reference, changed
    EXPECT_EQ(y, -2.0L / 7);
    // The orbit is written by the call: entry 1 holds the x passed in, entry 2 the x, y it
    // returned, and entry 3 keeps its sentinel.
    EXPECT_EQ(orbit[1].real, 0.1L);
    EXPECT_EQ(orbit[2].real, 1.0L / 3);
    EXPECT_EQ(orbit[2].imag, -2.0L / 7);
    EXPECT_EQ(orbit[3].real, kSentinel);
}

// The default text is the Mandelbrot set: the counts and orbits of formula 0 in 80-bit.
TEST_F(UserFormulaTest, DefaultTextRendersLikeFormulaZero)
{
    const int32_t key = compile(DefaultUserFormulaText());
    ASSERT_GT(key, 0);
    int escaped = 0;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            // The grid is 24 x 24 points: x from -2.2 to 0.675 in steps of 0.125, y from -1.3 to
            // 1.23 in steps of 0.11. It covers points inside and outside the set.
            const long double X = -2.2L + i * 0.125L, Y = -1.3L + j * 0.11L;
            // a and b differ in their second argument, and only b gets the compiled entry.
            OrbitFixture a(200, 0), b(200, 3000);
            b.P.UserFormulaEntry = m.GetEntry(key);
            const int32_t ra = CalcFormula<long double>(a.P, X, Y);
            const int32_t rb = CalcFormula<long double>(b.P, X, Y);
            ASSERT_EQ(ra, rb) << X << "," << Y;
            ASSERT_EQ(a.P.Iteration, b.P.Iteration);
            // Equal counts alone could hide a different path, so the real part of every orbit
            // point is compared too.
            for (int32_t k = 0; k <= a.P.Iteration; ++k)
                ASSERT_EQ(a.buf[k].real, b.buf[k].real) << k;
            escaped += ra > 0;
        }
    }
    // More than 100 escaping points shows the grid is not all inside the set.
    EXPECT_GT(escaped, 100);
}

TEST_F(UserFormulaTest, TwoFormulasInOneSecondRunTheirOwnCode)
{
    // Each text ends the loop when iter_number reaches n, so the result tells which library ran.
    auto stopAt = [](int n) {
        return QStringList{QStringLiteral("Begin"),
                           QStringLiteral("  If iter_number = %1 Then EndLoop := True;").arg(n),
                           QStringLiteral("End;")};
    };
    const int32_t a = compile(stopAt(3));
    const int32_t b = compile(stopAt(5));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Nothing but the two libraries is left beside the unit cache.
    QStringList libs;
    for (const auto &r : m.Records())
        libs << QFileInfo(r->DllName).fileName();
    libs.sort();
    // The files in the compile folder are exactly the libraries of the live records.
    EXPECT_EQ(QDir(m.CompileFolder()).entryList(QDir::Files, QDir::Name), libs);
    OrbitFixture f(100, 3000);
    f.P.UserFormulaEntry = m.GetEntry(a);
    // Stopping at iteration 3 returns 4 and stopping at 5 returns 6, one more than n in both
    // cases.
    EXPECT_EQ(CalcFormula<double>(f.P, 0, 0), 4);
    f.P.UserFormulaEntry = m.GetEntry(b);
    EXPECT_EQ(CalcFormula<double>(f.P, 0, 0), 6);
    EXPECT_EQ(m.Release(a), 2);
    // After Release(a), b's code still runs and gives 6.
    EXPECT_EQ(CalcFormula<double>(f.P, 0, 0), 6);
}

TEST_F(UserFormulaTest, SyntaxErrorShowsTheMappedLine)
{
    ScriptedPrompts p;
    // The error is in "  Z := CAd(Z, C);", the third line of the text. CAd starts at column 8,
    // after two spaces, "Z", a space, ":=" and a space.
    EXPECT_EQ(m.CompileFormula({QStringLiteral("Begin"), QStringLiteral("  Z := CAdd(Z, C);"),
                                QStringLiteral("  Z := CAd(Z, C);"), QStringLiteral("End;")}),
              0);
    ASSERT_EQ(p.calls().size(), 1u);
    const QString text = p.calls()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("DLL not compiled !  Make compilation window visible")));
    EXPECT_TRUE(text.contains(QStringLiteral("Line 3, column 8: Error: Identifier not found \"CAd\""))) << text.toStdString();
    // A failed compile leaves no record behind.
    EXPECT_TRUE(m.Records().empty());
}

// Integer division by zero in the formula: that pixel is 0, the others render, on every thread.
TEST_F(UserFormulaTest, DivisionByZeroGivesZeroForThatPixel)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer takes over fault signals raised in code it did not build, so the guard's
    // handler never runs and the process ends on the first division.
    GTEST_SKIP() << "fault signals do not reach the formula guard under ThreadSanitizer";
#endif
    // Trunc(x - x) is 0, so 7 div k divides by zero exactly when the pixel's real part is
    // positive.
    const int32_t key = compile({QStringLiteral("  var k: Integer;"), QStringLiteral("Begin"),
                                 QStringLiteral("  k := Trunc(x - x);"),
                                 QStringLiteral("  If CPixel.real > 0 Then k := 7 div k;"),
                                 QStringLiteral("  Z := CAdd(CSqr(Z), C);"), QStringLiteral("  SetResult(x, y, Z);"),
                                 QStringLiteral("End;")});
    ASSERT_GT(key, 0);
    // Each run renders, 200 times, the faulting pixel 1.5+0.5i, which must give 0, and the pixel
    // -1.5+0.5i, which must escape at 3.
    auto run = [&](int32_t &pos, int32_t &neg) {
        for (int k = 0; k < 200; ++k) {
            OrbitFixture f(50, 3000);
            f.P.UserFormulaEntry = m.GetEntry(key);
            pos += CalcFormula<long double>(f.P, 1.5L, 0.5L) != 0;
            neg += CalcFormula<long double>(f.P, -1.5L, 0.5L) == 3;
        }
    };
    // Two threads run at once, so a fault on one thread must neither stop the other nor change its
    // pixels.
    int32_t pos[2] = {0, 0}, neg[2] = {0, 0};
    std::thread t1([&] { run(pos[0], neg[0]); });
    std::thread t2([&] { run(pos[1], neg[1]); });
    t1.join();
    t2.join();
    EXPECT_EQ(pos[0] + pos[1], 0);
    // 2 threads x 200 runs of the good pixel.
    EXPECT_EQ(neg[0] + neg[1], 400); // -1.5+0.5i escapes at 3 like formula 0
    OrbitFixture f(50, 0);
    // The fixture without an entry confirms the built-in count of 3 at that point.
    EXPECT_EQ(CalcFormula<long double>(f.P, -1.5L, 0.5L), 3);
}

// The quaternion formula: by-reference quaternions, the integer bail-out, the result.
TEST_F(UserFormulaTest, QuaternionFormulaCompilesAndIsCalled)
{
    const int32_t key = compile({QStringLiteral("Begin"), QStringLiteral("  Q := QAdd(QSqr(Q), C);"),
                                 QStringLiteral("  If QModule(Q) > BailOut Then EndLoop := True;"),
                                 QStringLiteral("End;")},
                                true);
    ASSERT_GT(key, 0);
    const auto f = reinterpret_cast<TQuatUserFormulaFunc>(m.GetEntry(key));
    ASSERT_NE(f, nullptr);
    float q[4] = {0, 0, 0, 0}, c[4] = {1, 0, 0, 0}, p1[4] = {}, p2[4] = {}, qa[4][4] = {}, pix[4] = {};
    // 0 -> 1 -> 2 -> 5: beyond 4 at the third iteration.
    const float r = f(q, c, p1, p2, qa[0], qa[1], qa[2], qa[3], pix, 100, 4, 0, 0);
    // The return is the sum of squares of q when the loop stops: q = (5, 0, 0, 0) gives 25.
    EXPECT_EQ(r, 25.0f);
    EXPECT_EQ(q[0], 5.0f);
    q[0] = 0;
    c[0] = -1; // 0 -> -1 -> 0 -> -1 ...: never escapes
    // A point that never escapes within 100 iterations returns 0.
    EXPECT_EQ(f(q, c, p1, p2, qa[0], qa[1], qa[2], qa[3], pix, 100, 4, 0, 0), 0.0f);

    // The probe writes through Q, C, qA2 and qA3, showing which arguments pass by reference and
    // what MaxIter, BailOut, Fn1 and Fn2 carry.
    const int32_t probe = compile({QStringLiteral("Begin"), QStringLiteral("  Q := QAdd(P1, QPixel);"),
                                   QStringLiteral("  C := P2;"),
                                   QStringLiteral("  qA2 := MakeQuat(MaxIter, BailOut, Fn1, Fn2);"),
                                   QStringLiteral("  FuncDisp(Fn1, qA3);"),
                                   QStringLiteral("  EndLoop := True;"), QStringLiteral("End;")},
                                  true);
    ASSERT_GT(probe, 0);
    const auto g = reinterpret_cast<TQuatUserFormulaFunc>(m.GetEntry(probe));
    float P1[4] = {1, 2, 3, 4}, P2[4] = {0.5f, 0, 0, -1}, QP[4] = {1, 1, 1, 1};
    float A[4][4] = {};
    const float rr = g(q, c, P1, P2, A[0], A[1], A[2], A[3], QP, 12, 16, 2, 3);
    // Q = P1 + QPixel = (2, 3, 4, 5), whose squares sum to 4 + 9 + 16 + 25 = 54.
    EXPECT_EQ(rr, 4.0f + 9 + 16 + 25);
    EXPECT_EQ(c[0], 0.5f);
    EXPECT_EQ(c[3], -1.0f);
    // qA2 holds MaxIter 12, BailOut 16, Fn1 2 and Fn2 3, in the order they were passed.
    EXPECT_EQ(A[1][0], 12.0f);
    EXPECT_EQ(A[1][1], 16.0f);
    EXPECT_EQ(A[1][2], 2.0f);
    EXPECT_EQ(A[1][3], 3.0f);
    EXPECT_EQ(A[2][0], 1.0f); // selector 2: QOne
}

// The converter's examples, converted, compiled as one formula and evaluated at sample points
// against the written expression: converter, units and pipeline together. The formula's Fn2
// chooses the example; FN1 in an expression is the program's own selector (7: conjugate).
TEST_F(UserFormulaTest, ConverterExamplesEvaluateAsWritten)
{
    using C = std::complex<long double>;
    // input is the expression handed to the converter; value computes the same expression in
    // std::complex for comparison.
    struct Example
    {
        const char *input;
        C (*value)(C z, C c, C p1);
    };
    const Example examples[] = {
        {"z*z+c", [](C z, C c, C) { return z * z + c; }},
        {"z^3+p1*c", [](C z, C c, C p1) { return z * z * z + p1 * c; }},
        {"2-z", [](C z, C, C) { return C(2) - z; }},
        {"2*z", [](C z, C, C) { return C(2) * z; }},
        {"sin(z)+c", [](C z, C c, C) { return std::sin(z) + c; }},
        {"fn1(z)*c", [](C z, C c, C) { return std::conj(z) * c; }},
        {"(z+p1)/(z-c)^2", [](C z, C c, C p1) { return (z + p1) / ((z - c) * (z - c)); }},
    };
    // The formula is one Case on Fn2 with a branch per example, numbered in table order. Six
    // TComplex temporaries are declared ahead of the body.
    QStringList text{QStringLiteral("  var T0,T1,T2,T3,T4,T5: TComplex;"), QStringLiteral("Begin"),
                     QStringLiteral("  Case Fn2 of")};
    int n = 0;
    for (const Example &e : examples) {
        // Every example must convert. Its output lines are trimmed and indented under branch label
        // n.
        const ConvertResult r = ConvertExpression(QString::fromLatin1(e.input), ConvertOptions{});
        ASSERT_EQ(r.status, ConvertResult::Ok) << e.input;
        text << QStringLiteral("  %1: begin").arg(n++);
        for (const QString &l : r.lines)
            text << QStringLiteral("    ") + l.trimmed();
        text << QStringLiteral("  end;");
    }
    // Closes the Case, stores Z through SetResult and stops after one step.
    text << QStringLiteral("  end;") << QStringLiteral("  SetResult(x, y, Z);") << QStringLiteral("  EndLoop := True;")
         << QStringLiteral("End;");
    const int32_t key = compile(text);
    ASSERT_GT(key, 0);
    const TUserFormulaFunc f = entry(key);
    const C points[] = {C(0.3L, 0.4L), C(-1.1L, 0.25L), C(0.05L, -0.7L)};
    const C c(-0.4L, 0.6L), p1(1.5L, -0.5L);
    for (int k = 0; k < n; ++k) {
        for (const C &z0 : points) {
            long double x = z0.real(), y = z0.imag(), cr = c.real(), ci = c.imag();
            TComplex a[4] = {}, pixel{x, y};
            std::vector<TComplex> orbit(8);
            int32_t cDim = 0;
            // p1 goes in as the first two 80-bit values. Fn1 is 7, the conjugate for fn1, and Fn2
            // = k picks the branch.
            const int32_t r = f(&x, &y, &cr, &ci, p1.real(), p1.imag(), 0, 0, 0, 0, 0, 0, &a[0], &a[1], &a[2],
                                &a[3], &pixel, false, true, orbit.data(), 10, 4, &cDim, 7, k);
            // One step returns 2, as in the calling-contract test.
            ASSERT_EQ(r, 2) << examples[k].input;
            const C want = examples[k].value(z0, c, p1);
            // The result is read from orbit entry 2, where the returned x, y land.
            const C got(orbit[2].real, orbit[2].imag);
            // The bound is relative: for |want| = 2 the error must stay under 3e-15.
            EXPECT_LT(std::abs(got - want), 1e-15L * (1 + std::abs(want)))
                << examples[k].input << " at " << static_cast<double>(z0.real()) << ","
                << static_cast<double>(z0.imag()) << ": " << static_cast<double>(got.real()) << ","
                << static_cast<double>(got.imag()) << " want " << static_cast<double>(want.real()) << ","
                << static_cast<double>(want.imag());
        }
    }
}

// Heap-managed types are refused before the compiler starts.
TEST_F(UserFormulaTest, HeapManagedTypesAreRefused)
{
    ScriptedPrompts p;
    EXPECT_EQ(m.CompileFormula({QStringLiteral("  var s: string;"), QStringLiteral("Begin"),
                                QStringLiteral("  s := 'x';"), QStringLiteral("End;")}),
              0);
    ASSERT_EQ(p.calls().size(), 1u);
    // The refusal has its own lead-in, unlike the compiler's "DLL not compiled" text, and
    // CompileFormula returns 0.
    EXPECT_TRUE(p.calls()[0].text.startsWith(QStringLiteral("Unsafe content !")));
}

} // namespace
