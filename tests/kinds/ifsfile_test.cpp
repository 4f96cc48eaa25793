// The IFS definition file reader: small byte-string fixtures of our own for every line form a
// real file may hold, and the block written into a document.
#include "kinds/ifsfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Flattens a map into its seven values in file order, the six coefficients A to F and then the
// probability P, so a whole map can be checked against one vector literal.
std::vector<double> Fields(const TIFSTransform &t)
{
    return {t.A, t.B, t.C, t.D, t.E, t.F, t.P};
}

// Valid input may have an optional sign, a missing integer or fraction part, and an exponent of
// either case. Any text that is not wholly such a number yields 0, including nan, inf, hex, a
// comma as the decimal mark, trailing letters and an exponent that overflows a double such as
// 1e999.
TEST(IFSNumber, ReadsThePlainFormsWhateverTheLocaleAndZeroForTheRest)
{
    const struct
    {
        const char *text;
        double value;
    } rows[] = {
        {"0.5", 0.5}, {".5", 0.5}, {"-.5", -0.5}, {"+1", 1}, {"1.", 1}, {"-1.", -1},
        {"1e-3", 0.001}, {"2.5E+2", 250}, {"-0.04", -0.04}, {"7", 7}, {"1.e2", 100},
        // not numbers: 0
        {"", 0}, {"x", 0}, {"nan", 0}, {"inf", 0}, {"-inf", 0}, {"1e", 0}, {"1e+", 0},
        {"0x10", 0}, {"1,5", 0}, {"--1", 0}, {".", 0}, {"-", 0}, {"1.5abc", 0}, {"1e999", 0},
    };
    // The text is streamed into each failure so a broken row names itself.
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(IFSNumber(r.text), r.value) << r.text;
}

// A ";" starts a comment wherever it stands, so a header or a "}" after it counts for nothing.
// Lines whose first non-blank character is "*" or "/" are comments too, and blank lines are
// skipped.
TEST(IFSFile, ReadsBlocksWithCommentsInEveryPlace)
{
    const QByteArray text =
        "; a header comment with a { that is no block\r\n"
        ";fern {\r\n"
        "  ; indented comment\r\n"
        "fern {   ; the first formula\r\n"
        "  0 0 0 .16 0 0 .01\r\n"
        "\t; comment in the body\r\n"
        "  .85\t.04 -.04 .85 0 1.6 .85   ; trailing comment } not an end\r\n"
        "  * star comment\r\n"
        "  / slash comment\r\n"
        "\r\n"
        "  .2 -.26 .23 .22 0 1.6 .07\r\n"
        "  -.15 .28 .26 .24 0 .44 .07 }\r\n"
        "fern2 { \r\n"
        "  0.5 0 0 0.5 0 0 0.5\r\n"
        "}\r\n";
    const std::vector<TIFSBlock> blocks = ParseIFSFile(text);
    // ";fern {" and the header comment give no block, so only the two real headers count.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Name, "fern");
    EXPECT_TRUE(blocks[0].Closed);
    // Six body lines hold four maps: the comment lines, the star line, the slash line and the
    // empty line add none.
    ASSERT_EQ(blocks[0].Maps.size(), 4u);
    EXPECT_EQ(Fields(blocks[0].Maps[0]), (std::vector<double>{0, 0, 0, .16, 0, 0, .01}));
    // The second map's line separates its numbers with a tab as well as blanks, and its trailing
    // comment is cut off before the numbers are read.
    EXPECT_EQ(Fields(blocks[0].Maps[1]), (std::vector<double>{.85, .04, -.04, .85, 0, 1.6, .85}));
    // "}" at the end of the last map line: its numbers are read, then the block ends.
    EXPECT_EQ(Fields(blocks[0].Maps[3]), (std::vector<double>{-.15, .28, .26, .24, 0, .44, .07}));
    // The header "fern2 { " ends in a blank after the brace, and the name still comes out without
    // blanks.
    EXPECT_EQ(blocks[1].Name, "fern2");
    ASSERT_EQ(blocks[1].Maps.size(), 1u);
    // IFSBlockNames returns the names in the order the blocks stand in the file.
    EXPECT_EQ(IFSBlockNames(blocks), (QStringList{"fern", "fern2"}));
}

TEST(IFSFile, LineEndsAndTheEndMark)
{
    // The same two-block text is built once with each line end: CR LF, LF alone and CR alone. Each
    // form must give the same result, and the end-mark byte after the last block adds nothing.
    for (const char *eol : {"\r\n", "\n", "\r"}) {
        const QByteArray e(eol);
        const QByteArray text = "a {" + e + "1 2 3 4 5 6 0.5" + e + "}" + e + "b {" + e + "2 2 2 2 2 2 1" + e +
                                "}" + e + "\x1A";
        const std::vector<TIFSBlock> blocks = ParseIFSFile(text);
        // The line end is printed as hex so a failing case is readable in the log.
        ASSERT_EQ(blocks.size(), 2u) << QByteArray(eol).toHex().constData();
        EXPECT_EQ(blocks[0].Name, "a");
        EXPECT_EQ(Fields(blocks[0].Maps.at(0)), (std::vector<double>{1, 2, 3, 4, 5, 6, 0.5}));
        EXPECT_EQ(blocks[1].Maps.size(), 1u);
        // The closing "}" of the second block still counts even though the end-mark byte follows
        // it.
        EXPECT_TRUE(blocks[1].Closed);
    }
}

TEST(IFSFile, ShortLinesLettersAndExtraText)
{
    const std::vector<TIFSBlock> blocks = ParseIFSFile(
        "x{\n 0.5 0.5\n 1 q 3 4 5 6 7\n 1 2 3 4 5 6 7 8 9 extra\n 9\n}\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Name, "x"); // the name needs no blank before "{"
    ASSERT_EQ(blocks[0].Maps.size(), 4u);
    // The last number of a short line fills the fields after it.
    EXPECT_EQ(Fields(blocks[0].Maps[0]), (std::vector<double>(7, 0.5)));
    // "q" reads as 0, as IFSNumber gives for a non-number, and the numbers after it still land in
    // C to P.
    EXPECT_EQ(Fields(blocks[0].Maps[1]), (std::vector<double>{1, 0, 3, 4, 5, 6, 7}));
    // The eighth and ninth numbers and the word "extra" are dropped; only the first seven fields
    // are kept.
    EXPECT_EQ(Fields(blocks[0].Maps[2]), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    // A lone "9" fills A and then, as the last number read, every field after it.
    EXPECT_EQ(Fields(blocks[0].Maps[3]), (std::vector<double>(7, 9)));
}

TEST(IFSFile, MissingCloseEndsAtTheNextHeaderOrTheFileEnd)
{
    // Without "}" the next header is not read as a map: the two formulas stay apart.
    const std::vector<TIFSBlock> blocks =
        ParseIFSFile("one {\n1 1 1 1 1 1 1\ntwo {\n2 2 2 2 2 2 1\n3 3 3 3 3 3 1");
    // "two {" starts the second block rather than failing as a map line of the first.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0].Closed);
    ASSERT_EQ(blocks[0].Maps.size(), 1u);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(blocks[0].Maps[0].A), 1);
    EXPECT_FALSE(blocks[1].Closed);
    // Both lines after "two {" are kept although the text ends with neither "}" nor a line end.
    EXPECT_EQ(blocks[1].Maps.size(), 2u); // the end of the file keeps the maps read
}

TEST(IFSFile, EmptyAndDuplicateNamesAreBlocksOfTheirOwn)
{
    // The first header is a bare "{", which gives an empty name. The third has blanks before and
    // after "same" that do not reach the name, and its name repeats the second's.
    const std::vector<TIFSBlock> blocks =
        ParseIFSFile("{\n1 1 1 1 1 1 1\n}\nsame {\n2 2 2 2 2 2 1\n}\n  same  {\n3 3 3 3 3 3 1\n4 4 4 4 4 4 1\n}\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(IFSBlockNames(blocks), (QStringList{"", "same", "same"}));
    EXPECT_EQ(blocks[0].Maps.size(), 1u);
    EXPECT_EQ(blocks[1].Maps.size(), 1u);
    EXPECT_EQ(blocks[2].Maps.size(), 2u);
}

TEST(IFSFile, ThreeDimensionalBlocksAreProjectedOntoThePlane)
{
    // Matrix rows (1 2 3) (4 5 6) (7 8 9), translation 10 11 12, probability 0.25.
    const std::vector<TIFSBlock> blocks =
        ParseIFSFile("tree (3D) {\n 1 2 3 4 5 6 7 8 9 10 11 12 0.25\n}\nflat {\n 1 2 3 4 5 6 7 8 9 10 11 12 0.25\n}\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].Is3D);
    EXPECT_EQ(blocks[0].Name, "tree (3D)");
    // The projection keeps the top-left 2 x 2 of the matrix (1, 2, 4, 5), the first two
    // translations (10, 11) and the probability.
    EXPECT_EQ(Fields(blocks[0].Maps.at(0)), (std::vector<double>{1, 2, 4, 5, 10, 11, 0.25}));
    EXPECT_FALSE(blocks[1].Is3D);
    // The same thirteen numbers in a plain block are read as a 2D line: the first seven are kept
    // and the rest dropped.
    EXPECT_EQ(Fields(blocks[1].Maps.at(0)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(IFSFile, NoHeaderGivesNoBlockAndMapsBeyondTheHundredthAreIgnored)
{
    // Map lines before any header and a "}" with no open block give no block; an empty input gives
    // an empty list too.
    EXPECT_TRUE(ParseIFSFile("1 2 3 4 5 6 7\n; only { in a comment\n}\n").empty());
    EXPECT_TRUE(ParseIFSFile(QByteArray()).empty());

    QByteArray big = "big {\n";
    // Each line's A value is its own line number, 1 to 130, so the last map kept shows where
    // reading stopped.
    for (int i = 1; i <= 130; ++i)
        big += QByteArray::number(i) + " 0 0 0 0 0 1\n";
    big += "}\nafter {\n5 5 5 5 5 5 1\n}\n";
    const std::vector<TIFSBlock> blocks = ParseIFSFile(big);
    ASSERT_EQ(blocks.size(), 2u);
    // Only the first 100 maps are kept, so map 99 has A = 100. The 30 surplus lines do not spill
    // into the next block.
    ASSERT_EQ(blocks[0].Maps.size(), 100u);
    EXPECT_EQ(double(blocks[0].Maps[99].A), 100);
    EXPECT_EQ(blocks[1].Maps.size(), 1u);
}

TEST(IFSFile, DamagedBytesNeverThrow)
{
    // (i * 37 + 11) % 256 runs through all 256 byte values, because 37 is odd. The 4096 bytes are
    // sixteen such rounds, mixing control bytes, braces and digits.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 37 + 11) % 256);
    EXPECT_NO_THROW(ParseIFSFile(junk));
    // Long runs of only "{" or only "}" are the other edge cases: many empty headers, and many
    // ends with no open block.
    EXPECT_NO_THROW(ParseIFSFile(QByteArray(300, '{')));
    EXPECT_NO_THROW(ParseIFSFile(QByteArray(300, '}')));
}

TEST(IFSFile, ApplyWritesMapsNameAndViewAndKeepsTheRest)
{
    TIFSFractal doc(nullptr);
    // Every slot gets marker values, Reserved = 77 and A = 9, so the test can tell which fields
    // ApplyIFSBlock writes.
    for (int i = 0; i < kMaxIFSMaps; ++i) {
        doc.Maps[i].Reserved = 77;
        doc.Maps[i].A = 9;
    }
    doc.HomeX = 1;
    doc.HomeY = 2;
    doc.HomeW = 3;
    // The iteration limit is saved to check that applying a block leaves it alone.
    const int32_t iter = doc.GetMaxIter();
    const std::vector<TIFSBlock> blocks = ParseIFSFile("two {\n1 2 3 4 5 6 0.5\n-1 -2 -3 -4 -5 -6 0.5\n}\n");
    ApplyIFSBlock(doc, blocks.at(0));
    EXPECT_EQ(doc.Count, 2);
    EXPECT_EQ(doc.Name, "two");
    // The second line's F value of -6 lands in slot 1, so lines are stored in file order.
    EXPECT_EQ(double(doc.Maps[1].F), -6);
    EXPECT_EQ(doc.Maps[0].Reserved, 77); // the map's leading field is not touched
    EXPECT_EQ(double(doc.Maps[2].A), 9);         // nor the slots beyond the count
    // Applying sets the view to -6, 6, 12 here. The window tests see the same numbers for fern2,
    // whose maps differ from these.
    EXPECT_EQ(doc.ViewX, -6);
    EXPECT_EQ(doc.ViewY, 6);
    EXPECT_EQ(doc.ViewW, 12);
    EXPECT_EQ(doc.HomeX, 1);
    EXPECT_EQ(doc.HomeW, 3);
    EXPECT_EQ(doc.GetMaxIter(), iter);
}

TEST(IFSFile, OddProbabilitiesStillLetTheChaosGameRun)
{
    // Negative probabilities and sums other than 1: every step ends, some pick no map.
    const std::vector<TIFSBlock> blocks =
        ParseIFSFile("odd {\n0.5 0 0 0.5 0 0 -0.5\n0.5 0 0 0.5 1 0 0.2\n0.5 0 0 0.5 0 1 3\n}\n");
    const std::vector<TIFSTransform> &maps = blocks.at(0).Maps;
    float x = 0.1f, y = 0.1f;
    for (int i = 0; i < 1000; ++i)
        TIFSThread::Step(maps.data(), static_cast<int32_t>(maps.size()), (i % 100) / 100.0f, x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

} // namespace
