// Damaged spot files, streams and palettes found by fuzzing (tests/fixtures/hostile): each must
// leave the document usable, unchanged where the file is refused, and never overflow.
#include "engine/colornormalizator.h"
#include "tests/support/scriptedprompts.h"
#include "engine/fpal.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "escapedocfixtures.h"
#include "platform/binstream.h"
#include "platform/inifile.h"
#include "tests/testpaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cmath>

namespace {

// Builds an absolute path into the hostile fixture folder; MV_SOURCE_DIR is a string-literal
// macro, so it joins the folder at compile time.
QString FixturePath(const char *name)
{
    return QStringLiteral(MV_SOURCE_DIR "/tests/fixtures/hostile/") + QLatin1String(name);
}

// Reads a whole fixture. A file that does not open is reported as a test failure naming the
// fixture, but the test goes on with whatever readAll gives back.
QByteArray Fixture(const char *name)
{
    QFile f(FixturePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Adds nothing to RenderingTest; the tests use its WaitForRender and path helpers.
class HostileDocs : public RenderingTest
{
};

} // namespace

TEST_F(HostileDocs, QuaternionNumbersNeverOverrunAnEscapeTimeImage)
{
    // Opened as a spot and as a stream (undo, recovery), with kept values on and off: the
    // render runs the unknown-number road over the small buffer and nothing reads past it.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        ScriptedPrompts p;
        TMandelFractal a(nullptr);
        a.KeepFloatData = keep;
        a.SetSize(24, 20);
        a.LoadFromFile(FixturePath("number_4096_float_buffer_overflow.frs"));
        WaitForRender(a);
        // The number 4096 from the file is kept rather than refused, so the render has to take the
        // road for numbers it does not know.
        EXPECT_EQ(a.GetNumber(), 4096);
        // (23, 19) is the last pixel of the 24 x 20 image, the one a short buffer would miss
        // first.
        EXPECT_EQ(a.GetPixelValue(23, 19), 0.0f);
        // Recolouring, with and without an iteration limit, walks the same buffer again after the
        // render.
        a.Recolor();
        a.RecolorToIterLimit(5);

        TMandelFractal b(nullptr);
        b.KeepFloatData = keep;
        b.SetSize(24, 20);
        // The second fixture is the stream form of the same fault, as undo and recovery read it.
        b.LoadStreamBytes(Fixture("number_4096_render_overflow.sav"));
        WaitForRender(b);
        b.Recolor();
        EXPECT_EQ(b.GetPixelValue(0, 0), 0.0f);
    }
}

TEST_F(HostileDocs, ASpotFileFailingPartWayChangesNothing)
{
    // Both files hold readable keys before a bad value, so values read before the failure must not
    // stay in the document.
    for (const char *name : {"partial_load_bad_bailout.frs", "partial_load_bad_xcoord.frs"}) {
        SCOPED_TRACE(name);
        ScriptedPrompts p;
        TMandelFractal d(nullptr);
        d.SetSize(16, 16);
        d.SetNumber(5);
        d.Params.MaxIter = 77;
        d.Comment = QStringLiteral("before");
        d.SetView(5, -1.0L, 1.0L, 2.0L);
        WaitForRender(d);
        // The whole stream is the snapshot, so a change to any saved field shows up, not only to
        // the four set above.
        const QByteArray before = d.SaveStreamBytes();

        d.LoadFromFile(FixturePath(name));
        WaitForRender(d);
        // One prompt only: the failed value and the load failure arrive as a single message.
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_TRUE(p.calls()[0].text.endsWith(QStringLiteral("Unable to load the project !")));
        EXPECT_EQ(d.GetNumber(), 5);
        EXPECT_EQ(d.Params.MaxIter, 77);
        EXPECT_EQ(d.Comment, QStringLiteral("before"));
        EXPECT_EQ(d.SaveStreamBytes(), before);
    }
}

TEST_F(HostileDocs, ALongBadValueIsQuotedShortInTheMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.frs");
    // Two bad tails: 300000 letters and 100000 NUL bytes; the NULs stay in the text because
    // QByteArray keeps its size.
    for (const QByteArray &rest : {QByteArray(300000, 'x'), QByteArray(100000, '\0')}) {
        SCOPED_TRACE(rest.size());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Fractal]\nNumber=0\nBailOut=4" + rest + "\n");
        f.close();
        ScriptedPrompts p;
        TMandelFractal d(nullptr);
        d.LoadFromFile(path);
        ASSERT_EQ(p.calls().size(), 1u);
        const QString &text = p.calls()[0].text;
        // The bad value has 300001 characters, yet the whole message stays under 300; on failure
        // the first 400 characters are printed.
        EXPECT_LT(text.size(), 300) << text.left(400).toStdString();
        // The value is the '4' plus the tail, hence size + 1: 300000 'x' gives "[300001
        // characters]".
        EXPECT_TRUE(text.contains(QStringLiteral("[%1 characters]").arg(rest.size() + 1)));
        EXPECT_TRUE(text.endsWith(QStringLiteral("Unable to load the project !")));
    }
}

TEST_F(HostileDocs, LegacyQuarterTurnWithExtremeSizes)
{
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.LoadFromFile(FixturePath("quarter_turn_size_overflow.frs"));
    // The legacy quarter turn in the file becomes a rotation of 90 degrees.
    EXPECT_EQ(d.Rotation, 90);
    EXPECT_TRUE(std::isfinite(d.ViewX));
    // (INT_MIN - 1) x 2.8 / 1 / 2 below the stored corner, computed without wrapping.
    EXPECT_NEAR(static_cast<double>(d.ViewX - (-2.2L)), (static_cast<double>(INT_MIN) - 1) * 1.4, 1e-3);
}

TEST_F(HostileDocs, LevelsFromStreamsStayInTheirRange)
{
    for (const char *name : {"levels_low_int_min.sav", "packlevels_overflow.sav"}) {
        SCOPED_TRACE(name);
        // Their views are not numbers (a damaged stream as a whole): the levels part is read
        // on its own, as the document reads it.
        const QByteArray bytes = Fixture(name);
        BinReader r(bytes);
        TFPal pal;
        pal.LoadFromStream(r);
        // Skips 60 bytes and four light-source records of TLightSource::kStreamSize bytes each,
        // then the sign record and one byte, to reach the levels.
        r.skip(6 * 10 + 4 * TLightSource::kStreamSize);
        ReadSignRecord(r);
        r.u8();
        TMandelFractal d(nullptr);
        d.Levels->LoadFromStream(r);
        const TColorNormalizator &l = *d.Levels;
        // All nine levels, low, mid and high for each channel, have to be clamped into 0..255
        // whatever the stream held.
        for (int32_t v : {l.LowR, l.MidR, l.HighR, l.LowG, l.MidG, l.HighG, l.LowB, l.MidB, l.HighB}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
        // Saving packs them into their bytes.
        IniFile ini = IniFile::fromText(QByteArray());
        d.SaveToIni(ini);
        for (const char *key : {"LayerRed", "LayerGreen", "LayerBlue"}) {
            // The default -1 makes a missing key fail the check below.
            const int packed = ini.readInteger("Fractal", key, -1);
            EXPECT_GE(packed, 0);
            // Three 0..255 levels packed one to a byte can reach at most 0xFFFFFF.
            EXPECT_LE(packed, 0xFFFFFF);
        }
    }
    // Out-of-range values set straight on a normalizator come back clamped after a save and load:
    // INT_MIN as 0 and INT_MAX as 255.
    TColorNormalizator n;
    n.LowR = INT_MIN;
    n.HighR = INT_MAX;
    QByteArray bytes;
    BinWriter w(&bytes);
    n.SaveToStream(w);
    BinReader r(bytes);
    TColorNormalizator back;
    back.LoadFromStream(r);
    EXPECT_EQ(back.LowR, 0);
    EXPECT_EQ(back.HighR, 255);
}

TEST_F(HostileDocs, NaNDensityInAStreamIsRefused)
{
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.SetSize(8, 8);
    const QByteArray before = d.SaveStreamBytes();
    // The NaN density is refused with StreamError rather than loaded.
    EXPECT_THROW(d.LoadStreamBytes(Fixture("ufdensity_nan.sav")), StreamError);
    // The refused stream leaves every saved field as it was before.
    EXPECT_EQ(d.SaveStreamBytes(), before);
    EXPECT_TRUE(std::isfinite(d.Palette->UFDensity));
}

TEST_F(HostileDocs, FarOutNodesRotateInOneStepPerNode)
{
    TFPal pal;
    pal.LoadFromFile(FixturePath("nodes_far_out_rotation_hang.frp"));
    ASSERT_GT(pal.NodeCount(), 0);
    // The angles include a negative one, one near a full turn and zero, so nodes far outside
    // 0..360 have to be brought back.
    for (int degrees : {17, -200, 359, 0}) {
        pal.SetRotation(degrees);
        EXPECT_LE(pal.NodeList().back().x, 360);
        EXPECT_GE(pal.NodeList().front().x, 0);
    }

    // Ordinary nodes turn as before: a node passing 360 comes round to the front.
    TFPal plain;
    // Starts from an empty palette so that only the three nodes below take part.
    while (plain.NodeCount() > 0)
        plain.DeleteNode(0);
    plain.InsertNode(-1, 0, 1, 1, 1);
    plain.InsertNode(0, 100, 2, 2, 2);
    plain.InsertNode(1, 300, 3, 3, 3);
    ASSERT_EQ(plain.NodeCount(), 3);
    // 90 degrees: 300 + 90 = 390 comes round to 30 and moves to the front (r 3), 0 goes to 90 and
    // 100 to 190.
    plain.SetRotation(90);
    const std::vector<TFPalNode> &n = plain.NodeList();
    EXPECT_EQ(n[0].x, 30);
    EXPECT_EQ(n[0].r, 3);
    EXPECT_EQ(n[1].x, 90);
    EXPECT_EQ(n[2].x, 190);
    // Turns count from the unrotated nodes and do not add up: -100 takes 100 to 0 (r 2), 300 to
    // 200 and 0 to 260.
    plain.SetRotation(-100);
    EXPECT_EQ(n[0].x, 0);
    EXPECT_EQ(n[0].r, 2);
}

TEST_F(HostileDocs, ACommentWithLineBreaksStaysOneKey)
{
    ScriptedPrompts p;
    TMandelFractal d(nullptr);
    d.SetSize(8, 8);
    d.LoadStreamBytes(Fixture("comment_crlf_injects_spot_keys.sav"));
    WaitForRender(d);
    // The comment from the stream holds a line break, the case that could write a key of its own
    // into the spot file.
    ASSERT_TRUE(d.Comment.contains(QLatin1Char('\n')));
    // Kept so that a key injected by the comment, such as another iteration limit, would show as a
    // different value after the reload.
    const int32_t maxIter = d.GetMaxIter();
    d.SaveToFile(path("saved.frs"), 8, 8);

    TMandelFractal back(nullptr);
    back.LoadFromFile(path("saved.frs"));
    WaitForRender(back);
    EXPECT_EQ(back.GetMaxIter(), maxIter);
    const IniFile ini(path("saved.frs"));
    // A comment that opened a section of its own would make a second Fractal section.
    EXPECT_EQ(ini.readSections().count(QStringLiteral("Fractal")), 1);
    // The expected comment: CRLF becomes one space first, so a pair gives one space and not two,
    // then lone LF and CR become spaces too.
    QString flat = d.Comment;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    EXPECT_EQ(back.Comment, flat);
}
