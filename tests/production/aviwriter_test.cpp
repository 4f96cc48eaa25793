// The AVI writer, read back in-process with libavformat/libavcodec.
#include "production/aviwriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Both sides are multiples of 4, which the block codecs need. A row is 64 * 3 = 192 bytes, already
// a multiple of 4, so a stored bitmap row carries no padding and a frame is exactly 9216 bytes.
constexpr int kW = 64, kH = 48;

// A bottom-up B,G,R picture: the top image row red, the rest a shade of blue that changes
// with the frame number.
std::vector<uint8_t> Picture(int frame)
{
    // 64 * 48 * 3 = 9216 bytes, packed with no row padding, which is also the size the raw test
    // expects for a frame chunk.
    std::vector<uint8_t> bits(static_cast<size_t>(kW) * kH * 3);
    for (int row = 0; row < kH; ++row) { // stored row 0 = bottom
        uint8_t *p = bits.data() + static_cast<size_t>(row) * kW * 3;
        // Stored rows 44 to 47 are the four rows shown at the top of the picture.
        const bool top = row >= kH - 4; // a band of four rows, so block codecs keep it
        for (int x = 0; x < kW; ++x) {
            // Byte 0 is blue in B,G,R order. It runs from 120 at frame 0 to 200 at frame 4, the
            // highest frame the tests pass, so every frame is told apart by its blue alone.
            p[3 * x + 0] = top ? 0 : static_cast<uint8_t>(120 + 20 * frame);
            p[3 * x + 1] = 0;
            // Byte 2 is red: 255 in the top band, 0 elsewhere.
            p[3 * x + 2] = top ? 255 : 0;
        }
    }
    return bits;
}

// Holds what Read gathers. Its defaults stay when the file cannot be opened, so the expectations
// then fail instead of the test crashing.
struct ReadBack
{
    // Stays -1 if opening fails; otherwise it is the frame count the demuxer reports for the
    // stream.
    int64_t streamFrames = -1;
    int width = 0, height = 0;
    // Only packets with data add their pts, so time steps with no picture leave gaps. A 13-frame
    // stream holding pictures at 0, 3, ..., 12 yields five entries.
    std::vector<int64_t> nonEmptyPts;
    int packets = 0;
    // Sampled from the first decoded frame only: the centre pixel of the top row, and the blue of
    // the picture's centre pixel.
    uint8_t topR = 0, topG = 0, topB = 0, midB = 0;
    std::vector<std::vector<uint8_t>> frames; // every decoded frame: R,G,B rows, top row first
};

// Reads an AVI back with FFmpeg's demuxer and decoder.
ReadBack Read(const QString &file)
{
    ReadBack rb;
    AVFormatContext *fmt = nullptr;
    const QByteArray path = QFile::encodeName(file);
    // On failure rb goes back untouched, with streamFrames still -1.
    if (avformat_open_input(&fmt, path.constData(), nullptr, nullptr) < 0)
        return rb;
    avformat_find_stream_info(fmt, nullptr);
    // The first stream is taken as the video; the result of stream probing above is not checked.
    AVStream *st = fmt->streams[0];
    rb.streamFrames = st->nb_frames;
    rb.width = st->codecpar->width;
    rb.height = st->codecpar->height;
    const AVCodec *dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext *c = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(c, st->codecpar);
    avcodec_open2(c, dec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Reads every packet until end of file or error. Each packet is unreferenced before the next
    // read.
    while (av_read_frame(fmt, pkt) >= 0) {
        ++rb.packets;
        // Zero-size packets count in packets but are neither recorded nor decoded.
        if (pkt->size > 0) {
            rb.nonEmptyPts.push_back(pkt->pts);
            // One send is followed by at most one receive, and the decoder is not drained at the
            // end. A decoder that held a frame back would leave that frame out of frames.
            if (avcodec_send_packet(c, pkt) >= 0 && avcodec_receive_frame(c, frame) >= 0) {
                // To RGB24, top row first.
                SwsContext *s = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                               frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT,
                                               nullptr, nullptr, nullptr);
                // Packed RGB24 with a stride of width * 3, so row 0 of rgb is the top of the
                // picture.
                std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
                uint8_t *dst[1] = {rgb.data()};
                int dstStride[1] = {frame->width * 3};
                sws_scale(s, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                sws_freeContext(s);
                if (rb.frames.empty()) {
                    // The middle column of row 0: for width 64, x = 32 and the byte offset is 96.
                    const uint8_t *top = rgb.data() + 3 * (frame->width / 2);
                    rb.topR = top[0];
                    rb.topG = top[1];
                    rb.topB = top[2];
                    // Row 24, column 32, byte 2 (blue): 24 * 64 * 3 + 96 + 2 = 4706.
                    rb.midB = rgb[static_cast<size_t>(frame->height / 2) * frame->width * 3 + 3 * (frame->width / 2) + 2];
                }
                rb.frames.push_back(std::move(rgb));
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&fmt);
    return rb;
}

// Copies four bytes in host order. RIFF fields are little-endian, so the value matches the file on
// a little-endian host.
uint32_t U32(const QByteArray &b, qsizetype at)
{
    // Rejects any read that would pass the end. The failure is recorded and 0 returned, so the
    // test goes on to report its other checks.
    if (at < 0 || at > b.size() - 4) {
        ADD_FAILURE() << "no 32-bit value at " << at << " in " << b.size() << " bytes";
        return 0;
    }
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// Finds a chunk id inside [from, to) by walking RIFF chunks and descending into LISTs.
qsizetype FindChunk(const QByteArray &b, const char *id, qsizetype from, qsizetype to)
{
    qsizetype at = from;
    // A chunk header (four-byte id plus four-byte size) must fit before the limit.
    while (at + 8 <= to) {
        const QByteArray fourcc = b.mid(at, 4);
        const uint32_t size = U32(b, at + 4);
        if (fourcc == id)
            return at;
        // RIFF and LIST payloads start with a four-byte form type, so the children begin at at +
        // 12. The search range is clamped to both the parent's end and the chunk's own end.
        if (fourcc == "LIST" || fourcc == "RIFF") {
            const qsizetype inner = FindChunk(b, id, at + 12, std::min<qsizetype>(to, at + 8 + size));
            if (inner >= 0)
                return inner;
        }
        // size excludes the header, and odd payloads are padded to even: a 9-byte chunk at 100
        // puts the next one at 118.
        at += 8 + size + (size & 1);
    }
    // -1 when no chunk with the id lies in the range.
    return -1;
}

// Each instantiation passes a codec name that goes into TAviCodecChoice::Codec.
class AviWriterCodec : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(AviWriterCodec, FiveFramesAtTimeThreeReadBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.avi"));
    TAviCodecChoice choice;
    choice.Codec = QString::fromLatin1(GetParam());
    TAviWriter w;
    ASSERT_EQ(w.Open(file, kW, kH, 15, choice), TAviOpenStage::Ok) << AviErrorText(w.ErrorCode()).toStdString();
    // Pictures go at times 0, 3, 6, 9 and 12, so the stream must cover 13 frame times with empty
    // ones in between.
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> bits = Picture(k);
        ASSERT_EQ(w.WriteFrame(3 * k, bits.data(), static_cast<int64_t>(bits.size()), kW, kH), 0);
    }
    ASSERT_EQ(w.Close(), 0);

    const ReadBack rb = Read(file);
    // The last time, 12, plus one.
    EXPECT_EQ(rb.streamFrames, 13);
    EXPECT_EQ(rb.width, kW);
    EXPECT_EQ(rb.height, kH);
    EXPECT_EQ(rb.nonEmptyPts, (std::vector<int64_t>{0, 3, 6, 9, 12}));
    // The top row is red (a flipped picture would show blue there), the middle blue.
    EXPECT_GT(rb.topR, 200);
    EXPECT_LT(rb.topB, 60);
    EXPECT_GT(rb.midB, 80);
}

// Runs FiveFramesAtTimeThreeReadBack once for each of the three codec names.
INSTANTIATE_TEST_SUITE_P(Codecs, AviWriterCodec, ::testing::Values("msvideo1", "rawvideo", "mjpeg"));

TEST(AviWriter, FullFramesHeadersAreUncompressedBottomUpBitmaps)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("raw.avi"));
    TAviCodecChoice choice;
    choice.Codec = QStringLiteral("rawvideo");
    TAviWriter w;
    ASSERT_EQ(w.Open(file, kW, kH, 15, choice), TAviOpenStage::Ok);
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> bits = Picture(k);
        ASSERT_EQ(w.WriteFrame(3 * k, bits.data(), static_cast<int64_t>(bits.size()), kW, kH), 0);
    }
    ASSERT_EQ(w.Close(), 0);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // RIFF header: id, a 32-bit size, then the form type at offset 8.
    ASSERT_EQ(b.left(4), "RIFF");
    ASSERT_EQ(b.mid(8, 4), "AVI ");
    // The search starts past the 12-byte RIFF header and descends through the LIST chunks to the
    // stream header.
    const qsizetype strh = FindChunk(b, "strh", 12, b.size());
    ASSERT_GE(strh, 0);
    // Skips the 8-byte chunk header to reach the stream header fields.
    const qsizetype h = strh + 8;
    EXPECT_EQ(b.mid(h, 4), "vids");
    EXPECT_EQ(U32(b, h + 4), 0u);  // fccHandler
    EXPECT_EQ(U32(b, h + 20), 1u); // dwScale
    EXPECT_EQ(U32(b, h + 24), 15u); // dwRate
    // Times 0 to 12 give 13 frames, as in the read-back test.
    EXPECT_EQ(U32(b, h + 32), 13u); // dwLength
    const qsizetype strf = FindChunk(b, "strf", 12, b.size());
    ASSERT_GE(strf, 0);
    const qsizetype bi = strf + 8;
    // Skips the chunk header. The stream format of video is a bitmap info header, whose size field
    // comes first.
    EXPECT_EQ(U32(b, bi), 40u);                           // biSize
    EXPECT_EQ(static_cast<int32_t>(U32(b, bi + 4)), kW);  // biWidth
    EXPECT_EQ(static_cast<int32_t>(U32(b, bi + 8)), kH);  // biHeight > 0: bottom-up
    // biPlanes and biBitCount are two 16-bit fields read as one 32-bit value: planes in the low
    // half, bit count in the high half.
    EXPECT_EQ(U32(b, bi + 12) & 0xFFFF, 1u);              // biPlanes
    EXPECT_EQ(U32(b, bi + 12) >> 16, 24u);                // biBitCount
    EXPECT_EQ(U32(b, bi + 16), 0u);                       // BI_RGB
    // (64 * 24 + 31) / 32 * 4 = 192 bytes a row, times 48 rows = 9216.
    EXPECT_EQ(U32(b, bi + 20), static_cast<uint32_t>((kW * 24 + 31) / 32 * 4 * kH)); // biSizeImage
    // The first frame's data is the buffer as stored: bottom row first.
    const qsizetype movi = b.indexOf("movi");
    ASSERT_GE(movi, 0);
    const qsizetype chunk = movi + 4; // the first frame's chunk: "00db" or "00dc"
    EXPECT_EQ(b.mid(chunk, 2), "00");
    // 9216 bytes: the frame as given, with no padding because 192 is a multiple of 4.
    ASSERT_EQ(U32(b, chunk + 4), static_cast<uint32_t>(kW * kH * 3));
    const std::vector<uint8_t> first = Picture(0);
    // A byte-for-byte match with Picture(0) shows the rows were neither flipped nor converted.
    EXPECT_EQ(std::memcmp(b.constData() + chunk + 8, first.data(), first.size()), 0);
}

TEST(AviWriter, RefusesAPictureOfAnotherSizeAndFailedOpensLeaveNoFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.avi"));
    TAviWriter w;
    // A default codec choice opens successfully.
    ASSERT_EQ(w.Open(file, kW, kH, 15, TAviCodecChoice{}), TAviOpenStage::Ok);
    std::vector<uint8_t> small(static_cast<size_t>(32) * 32 * 3);
    // A 32 x 32 picture into a 64 x 48 stream is refused with AVERROR(EINVAL) and not counted.
    EXPECT_EQ(w.WriteFrame(0, small.data(), static_cast<int64_t>(small.size()), 32, 32), AVERROR(EINVAL));
    EXPECT_EQ(w.FramesWritten(), 0);
    // Closing with no frames written still succeeds. The same writer is then opened again for the
    // failure cases.
    EXPECT_EQ(w.Close(), 0);

    TAviCodecChoice bad;
    bad.Codec = QStringLiteral("no-such-codec");
    const QString file2 = dir.filePath(QStringLiteral("b.avi"));
    // An unknown codec fails at the codec stage, and no file is left behind.
    EXPECT_EQ(w.Open(file2, kW, kH, 15, bad), TAviOpenStage::Codec);
    EXPECT_FALSE(QFile::exists(file2));
    const QString file3 = dir.filePath(QStringLiteral("c.avi"));
    // A zero width fails at the stream stage, again leaving no file.
    EXPECT_EQ(w.Open(file3, 0, kH, 15, TAviCodecChoice{}), TAviOpenStage::Stream);
    EXPECT_FALSE(QFile::exists(file3));
    // A folder that does not exist fails at the file stage, and the writer keeps a non-zero error
    // code.
    EXPECT_EQ(w.Open(dir.filePath(QStringLiteral("missing/d.avi")), kW, kH, 15, TAviCodecChoice{}),
              TAviOpenStage::File);
    EXPECT_NE(w.ErrorCode(), 0);
}

TEST(AviWriter, ChooserListsOnlyWorkingAviEncoders)
{
    // The list depends on the frame size, as the 63 x 47 check below shows.
    const QStringList codecs = AvailableAviCodecs(kW, kH);
    EXPECT_TRUE(codecs.contains(QStringLiteral("msvideo1")));
    EXPECT_TRUE(codecs.contains(QStringLiteral("rawvideo")));
    EXPECT_FALSE(codecs.contains(QStringLiteral("asv1")));
    // Whatever is offered must come from the candidate list.
    for (const QString &c : codecs)
        EXPECT_TRUE(AviCodecCandidates().contains(c));
    // Microsoft Video 1 works on blocks of 4: an odd size drops it.
    EXPECT_FALSE(AvailableAviCodecs(63, 47).contains(QStringLiteral("msvideo1")));
}

TEST(AviWriter, HigherQualityNeverGivesASmallerFile)
{
    QTemporaryDir dir;
    // A picture with detail, so that the quantiser matters.
    std::vector<uint8_t> bits(static_cast<size_t>(kW) * kH * 3);
    // Multiplying the index by a large odd constant and taking the bits from 13 upward spreads the
    // bytes over 0 to 255 with no smooth areas.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // Each codec writes the same three frames twice, at the lowest and highest quality values used
    // here.
    for (const char *codec : {"msvideo1", "mjpeg", "mpeg4"}) {
        SCOPED_TRACE(codec);
        qint64 sizes[2];
        for (int i = 0; i < 2; ++i) {
            TAviCodecChoice choice;
            choice.Codec = QString::fromLatin1(codec);
            // 0 and 10000 are the two ends tried.
            choice.Quality = i == 0 ? 0 : 10000;
            const QString file = dir.filePath(QStringLiteral("%1-%2.avi").arg(codec).arg(i));
            TAviWriter w;
            ASSERT_EQ(w.Open(file, kW, kH, 15, choice), TAviOpenStage::Ok);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(w.WriteFrame(k, bits.data(), static_cast<int64_t>(bits.size()), kW, kH), 0);
            ASSERT_EQ(w.Close(), 0);
            // The sizes are compared after the loop; index 0 is the low-quality file.
            sizes[i] = QFileInfo(file).size();
        }
        // Codecs that report a quality setting must grow strictly at high quality; the others must
        // not shrink.
        if (AviCodecAbilities(QString::fromLatin1(codec)).Quality)
            EXPECT_GT(sizes[1], sizes[0]);
        else
            EXPECT_GE(sizes[1], sizes[0]);
    }
}

namespace {

// Frame k of a small morph: a 12 x 12 square moving right over a black background and a cloud
// of dim green points drifting the other way, as the points of an attractor or IFS morph do.
// Bottom-up B,G,R rows, as the documents keep them.
std::vector<uint8_t> MorphFrame(int k)
{
    // All black: only the square and the points are drawn.
    std::vector<uint8_t> bits(static_cast<size_t>(kW) * kH * 3, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) { // y from the top
        // y counts from the top, so y = 0 lands on stored row 47.
        uint8_t *p = bits.data() + (static_cast<size_t>(kH - 1 - y) * kW + x) * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    // Rows 4 to 15, columns 4 + k to 15 + k. At k = 29 the square spans 33 to 44, inside the 64
    // columns.
    for (int y = 4; y < 16; ++y)
        for (int x = 0; x < 12; ++x)
            put(4 + k + x, y, 250, 200, 40);
    // A fixed seed gives every frame the same cloud, shifted left by k / 2.
    uint32_t s = 12345;
    for (int i = 0; i < 120; ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
        s = s * 134775813u + 1u;
        // x runs from 20 - k / 2 to 59 - k / 2 (6 to 45 at k = 29) and y from 20 to 45, so the
        // cloud never touches the square in rows 4 to 15.
        const int x = int((s >> 8) % 40) + 20 - k / 2, y = 20 + int((s >> 20) % 26);
        // s >> 28 is 0 to 15, so green runs from 40 to 130.
        put(x, y, 0, uint8_t(40 + (s >> 28) * 6), 0);
    }
    return bits;
}

} // namespace

// Microsoft Video 1 keeps blocks that changed little between key frames; the writer makes
// every frame a key frame, so points of earlier frames never stay on the black background and
// whole blocks of one colour come back as that colour (to the codec's 5 bits a channel).
TEST(AviWriter, MicrosoftVideo1ShowsEachFrameWithoutEarlierPoints)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("morph.avi"));
    constexpr int kFrames = 30; // past the codec's own key-frame distance of 25
    TAviWriter w;
    ASSERT_EQ(w.Open(file, kW, kH, 15, TAviCodecChoice{}), TAviOpenStage::Ok);
    for (int k = 0; k < kFrames; ++k) {
        const std::vector<uint8_t> bits = MorphFrame(k);
        ASSERT_EQ(w.WriteFrame(k, bits.data(), static_cast<int64_t>(bits.size()), kW, kH), 0);
    }
    ASSERT_EQ(w.Close(), 0);

    const ReadBack rb = Read(file);
    // Every written frame must decode to exactly one picture.
    ASSERT_EQ(rb.frames.size(), size_t(kFrames));
    for (int k = 0; k < kFrames; ++k) {
        const std::vector<uint8_t> source = MorphFrame(k);
        const std::vector<uint8_t> &video = rb.frames[size_t(k)];
        int stale = 0, wrongSolid = 0;
        // Steps over 4 x 4 blocks, 16 across and 12 down.
        for (int by = 0; by < kH; by += 4) {
            for (int bx = 0; bx < kW; bx += 4) {
                bool black = true, solid = true;
                // The block's top-left pixel in the source; y is flipped because the source is
                // stored bottom-up.
                const uint8_t *first = source.data() + (static_cast<size_t>(kH - 1 - by) * kW + bx) * 3;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        const uint8_t *p = source.data() + (static_cast<size_t>(kH - 1 - y) * kW + x) * 3;
                        // Black means all 16 pixels are zero; solid means all 16 equal the first.
                        black = black && (p[0] | p[1] | p[2]) == 0;
                        solid = solid && std::memcmp(p, first, 3) == 0;
                    }
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        // Decoded rows are top first and in R,G,B order, so no flip is needed, but
                        // the channels are swapped against the source.
                        const uint8_t *v = video.data() + (static_cast<size_t>(y) * kW + x) * 3; // R,G,B
                        // Any lit pixel in a block that is black in this frame's source is a
                        // leftover from another frame.
                        if (black && (v[0] | v[1] | v[2]) != 0)
                            ++stale;
                        else if (!black && solid &&
                                 (std::abs(v[0] - first[2]) > 8 || std::abs(v[1] - first[1]) > 8 ||
                                  std::abs(v[2] - first[0]) > 8))
                            ++wrongSolid;
                    }
            }
        }
        EXPECT_EQ(stale, 0) << "frame " << k;
        EXPECT_EQ(wrongSolid, 0) << "frame " << k;
    }
}
