// Writing a 640 x 480 animation of a static image with the default codec (Microsoft Video 1):
// TAviWriter against a plain FFmpeg loop that converts and encodes the same frames into the
// same kind of file. Items are frames.
#include "production/aviwriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// 30 frames at 15 per second make a two-second clip.
constexpr int kW = 640, kH = 480, kFrames = 30, kRate = 15;

const std::vector<uint8_t> &Image()
{
    // The image is built once and shared by both benchmarks. Its 3 bytes per pixel are read as
    // BGR24 by the reference. x/3 reaches at most 213 and y/2 at most 239, so both fit in a byte.
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t *p = &out[(static_cast<size_t>(y) * kW + x) * 3];
                p[0] = static_cast<uint8_t>(x / 3);
                p[1] = static_cast<uint8_t>(y / 2);
                p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
        return out;
    }();
    return v;
}

QTemporaryDir &Dir()
{
    // One temporary directory serves the whole run. QTemporaryDir removes it when the static is
    // destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

void BM_AviWriter(benchmark::State &state)
{
    const std::vector<uint8_t> &img = Image();
    const QString file = Dir().filePath(QStringLiteral("writer.avi"));
    for (auto _ : state) {
        TAviWriter w;
        // A default codec choice is used. If opening fails, the benchmark is skipped instead of
        // timing a broken writer.
        if (w.Open(file, kW, kH, kRate, TAviCodecChoice{}) != TAviOpenStage::Ok) {
            state.SkipWithError("open failed");
            return;
        }
        for (int k = 0; k < kFrames; ++k)
            w.WriteFrame(k, img.data(), static_cast<int64_t>(img.size()), kW, kH);
        w.Close();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AviWriter)->Unit(benchmark::kMillisecond);

// Reference: the bare libraries, the same encoder, conversion and muxer.
void BM_ReferenceFFmpegLoop(benchmark::State &state)
{
    const std::vector<uint8_t> &img = Image();
    const QByteArray path = QFile::encodeName(Dir().filePath(QStringLiteral("reference.avi")));
    // This keeps libav output down to errors, so it does not disturb the timing report.
    av_log_set_level(AV_LOG_ERROR);
    for (auto _ : state) {
        AVFormatContext *fmt = nullptr;
        avformat_alloc_output_context2(&fmt, nullptr, "avi", path.constData());
        avio_open(&fmt->pb, path.constData(), AVIO_FLAG_WRITE);
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
        AVStream *st = avformat_new_stream(fmt, nullptr);
        AVCodecContext *c = avcodec_alloc_context3(codec);
        c->width = kW;
        c->height = kH;
        c->time_base = AVRational{1, kRate};
        // Microsoft Video 1 encodes RGB555, so each frame must be converted to it first.
        c->pix_fmt = AV_PIX_FMT_RGB555LE;
        avcodec_open2(c, codec, nullptr);
        avcodec_parameters_from_context(st->codecpar, c);
        st->time_base = c->time_base;
        if (avformat_write_header(fmt, nullptr) < 0) {
            state.SkipWithError("the reference muxer could not write its header");
            avcodec_free_context(&c);
            avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            break;
        }
        AVFrame *frame = av_frame_alloc();
        frame->format = c->pix_fmt;
        frame->width = kW;
        frame->height = kH;
        av_frame_get_buffer(frame, 0);
        // Source and target are the same size, so with SWS_POINT the scaler only converts the
        // pixel format.
        SwsContext *sws = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, c->pix_fmt, SWS_POINT,
                                         nullptr, nullptr, nullptr);
        AVPacket *pkt = av_packet_alloc();
        // The drain pulls every packet the encoder has ready. It rescales each packet from the
        // codec's 1/15 time base to the stream's, which the muxer may have changed while writing
        // the header.
        auto drain = [&] {
            while (avcodec_receive_packet(c, pkt) == 0) {
                av_packet_rescale_ts(pkt, c->time_base, st->time_base);
                pkt->stream_index = 0;
                av_interleaved_write_frame(fmt, pkt);
            }
        };
        const int stride = kW * 3;
        for (int k = 0; k < kFrames; ++k) {
            av_frame_make_writable(frame);
            // The pointer starts at the last row and the stride is negative, so rows are read
            // bottom-up and the picture is flipped vertically.
            const uint8_t *src[1] = {img.data() + static_cast<size_t>(stride) * (kH - 1)};
            const int srcStride[1] = {-stride};
            sws_scale(sws, src, srcStride, 0, kH, frame->data, frame->linesize);
            frame->pts = k;
            avcodec_send_frame(c, frame);
            drain();
        }
        // Sending a null frame flushes the encoder, and the drain that follows writes the packets
        // it was still holding.
        avcodec_send_frame(c, nullptr);
        drain();
        // The trailer must be written while the file is still open. The objects are then freed
        // roughly in reverse order of creation.
        av_write_trailer(fmt);
        avio_closep(&fmt->pb);
        av_packet_free(&pkt);
        sws_freeContext(sws);
        av_frame_free(&frame);
        avcodec_free_context(&c);
        avformat_free_context(fmt);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ReferenceFFmpegLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
