// The FFmpeg side of the AVI writer, built as the module mvavi.so (see production/avibackend.h).
#include "production/avibackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <algorithm>

namespace {

const AVOutputFormat *AviFormat() { return av_guess_format("avi", nullptr, nullptr); }

bool IsRaw(const AVCodec *codec) { return codec->id == AV_CODEC_ID_RAWVIDEO; }

// The pixel format the encoder gets from 24-bit B,G,R input.
AVPixelFormat EncoderPixelFormat(const AVCodec *codec)
{
    if (IsRaw(codec))
        return AV_PIX_FMT_BGR24;
    const AVPixelFormat *list = codec->pix_fmts;
    if (!list)
        return AV_PIX_FMT_BGR24;
    for (const AVPixelFormat *p = list; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_BGR24)
            return AV_PIX_FMT_BGR24;
    return avcodec_find_best_pix_fmt_of_list(list, AV_PIX_FMT_BGR24, 0, nullptr);
}

bool UsesQScale(AVCodecID id)
{
    return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_MSMPEG4V2 ||
           id == AV_CODEC_ID_MSMPEG4V3;
}

bool HasGop(AVCodecID id)
{
    return id == AV_CODEC_ID_MSVIDEO1 || id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_MSMPEG4V2 ||
           id == AV_CODEC_ID_MSMPEG4V3 || id == AV_CODEC_ID_CINEPAK || id == AV_CODEC_ID_ZMBV ||
           id == AV_CODEC_ID_FFV1;
}

TAviCodecAbilities Abilities(const QString &codec)
{
    TAviCodecAbilities a;
    const std::string name = codec.toStdString();
    const AVCodec *c = avcodec_find_encoder_by_name(name.c_str());
    if (!c)
        return a;
    // Microsoft Video 1 works at one fixed quality here; the lossless codecs have none.
    a.Quality = UsesQScale(c->id);
    a.KeyFrames = HasGop(c->id);
    a.DataRate = c->id == AV_CODEC_ID_MPEG4 || c->id == AV_CODEC_ID_MSMPEG4V2 ||
                 c->id == AV_CODEC_ID_MSMPEG4V3 || c->id == AV_CODEC_ID_MJPEG;
    return a;
}

// Applies the chooser's settings to a codec context, each mapped monotonically: a higher
// quality gives a finer quantiser, a key-frame interval the group size, a data rate the
// target bit rate.
void ApplyChoice(AVCodecContext *c, const AVCodec *codec, const TAviCodecChoice &choice)
{
    const TAviCodecAbilities can = Abilities(QString::fromLatin1(codec->name));
    if (codec->id == AV_CODEC_ID_MSVIDEO1) {
        // Microsoft Video 1 makes a key frame when keyint_min frames have passed since the
        // last one (gop_size is not read), and between key frames it keeps every 4 x 4 block
        // that differs little from the block before: dim points of earlier frames stay on a
        // black background until the next key frame. Each frame is written as a key frame,
        // so the video shows its frames; a key-frame interval from the chooser lets the codec
        // keep blocks again between key frames.
        c->keyint_min = choice.KeyFrameEvery > 1 ? choice.KeyFrameEvery - 1 : 0;
    } else if (can.KeyFrames && choice.KeyFrameEvery > 0) {
        c->gop_size = choice.KeyFrameEvery;
    }
    if (can.DataRate && choice.DataRate > 0) {
        c->bit_rate = static_cast<int64_t>(choice.DataRate) * 8000;
    } else if (can.Quality) {
        const int quality = std::clamp(choice.Quality, 0, 10000);
        if (UsesQScale(codec->id)) {
            // 10000 -> quantiser 2, 0 -> 31
            const int q = 31 - quality * 29 / 10000;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * q;
        }
    }
}

AVCodecContext *MakeContext(const AVCodec *codec, int width, int height, int rate,
                            const TAviCodecChoice &choice)
{
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, rate};
    c->framerate = AVRational{rate, 1};
    c->pix_fmt = EncoderPixelFormat(codec);
    c->strict_std_compliance = FF_COMPLIANCE_NORMAL;
    if (c->pix_fmt == AV_PIX_FMT_YUVJ420P || c->pix_fmt == AV_PIX_FMT_YUVJ422P ||
        c->pix_fmt == AV_PIX_FMT_YUVJ444P)
        c->color_range = AVCOL_RANGE_JPEG;
    ApplyChoice(c, codec, choice);
    return c;
}

bool CodecWorks(const QString &name, int width, int height)
{
    const AVOutputFormat *avi = AviFormat();
    if (!avi || width < 1 || height < 1)
        return false;
    const int previous = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    bool works = false;
    const std::string n = name.toStdString();
    const AVCodec *codec = avcodec_find_encoder_by_name(n.c_str());
    if (codec && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1) {
        AVCodecContext *c = MakeContext(codec, width, height, 15, TAviCodecChoice{});
        works = c && avcodec_open2(c, codec, nullptr) >= 0;
        avcodec_free_context(&c);
    }
    av_log_set_level(previous);
    return works;
}

QString ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

class TFfmpegEncoder final : public IAviEncoder
{
public:
    QString fileName;
    AVFormatContext *format = nullptr;
    AVStream *stream = nullptr;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scale = nullptr;
    bool raw = false;
    bool headerWritten = false;
    int width = 0, height = 0;
    int64_t lastPosition = -1;

    ~TFfmpegEncoder() override { Free(); }

    TAviOpenStage Open(const QString &fileName, int width, int height, int rate, const TAviCodecChoice &choice,
                       int &error) override;
    bool IsOpen() const override { return headerWritten; }
    int WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height) override;
    int Close() override;
    QString FileName() const override { return fileName; }

    void Free()
    {
        sws_freeContext(scale);
        scale = nullptr;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        stream = nullptr;
        headerWritten = false;
    }

    // Sends one frame (or nullptr to drain) and writes every packet that comes out.
    int Encode(AVFrame *f)
    {
        int r = avcodec_send_frame(codec, f);
        if (r < 0)
            return r;
        for (;;) {
            r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return 0;
            if (r < 0)
                return r;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (r < 0)
                return r;
        }
    }
};

TAviOpenStage TFfmpegEncoder::Open(const QString &fileName, int width, int height, int rate,
                                   const TAviCodecChoice &choice, int &error_)
{
    // The libraries' notes on standard error help nobody here; errors come back as codes.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    TFfmpegEncoder &d = *this;
    d.fileName = fileName;
    d.width = width;
    d.height = height;
    auto fail = [&](TAviOpenStage stage, int code, bool deleteFile) {
        error_ = code < 0 ? code : AVERROR(EINVAL);
        d.Free();
        if (deleteFile)
            QFile::remove(fileName);
        return stage;
    };

    const QByteArray path = QFile::encodeName(fileName);
    int r = avformat_alloc_output_context2(&d.format, AviFormat(), nullptr, path.constData());
    if (r < 0 || !d.format)
        return fail(TAviOpenStage::File, r, false);
    r = avio_open(&d.format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (r < 0)
        return fail(TAviOpenStage::File, r, false);

    // From here on a failure leaves no empty file behind.
    if (width < 1 || height < 1 || rate < 1)
        return fail(TAviOpenStage::Stream, AVERROR(EINVAL), true);
    const std::string codecName = choice.Codec.toStdString();
    const AVCodec *codec = avcodec_find_encoder_by_name(codecName.c_str());
    d.stream = avformat_new_stream(d.format, nullptr);
    if (!d.stream)
        return fail(TAviOpenStage::Stream, AVERROR(ENOMEM), true);
    if (!codec || avformat_query_codec(d.format->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1)
        return fail(TAviOpenStage::Codec, AVERROR_ENCODER_NOT_FOUND, true);
    d.raw = IsRaw(codec);
    d.codec = MakeContext(codec, width, height, rate, choice);
    if (!d.codec)
        return fail(TAviOpenStage::Codec, AVERROR(ENOMEM), true);
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER)
        d.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(d.codec, codec, nullptr);
    if (r < 0)
        return fail(TAviOpenStage::Codec, r, true);
    r = avcodec_parameters_from_context(d.stream->codecpar, d.codec);
    if (r < 0)
        return fail(TAviOpenStage::Format, r, true);
    d.stream->time_base = d.codec->time_base;
    d.stream->avg_frame_rate = AVRational{rate, 1};
    if (d.raw) {
        d.stream->codecpar->codec_tag = 0; // BI_RGB
        d.stream->codecpar->bits_per_coded_sample = 24;
    }
    AVDictionary *options = nullptr;
    if (d.raw)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    r = avformat_write_header(d.format, &options);
    av_dict_free(&options);
    if (r < 0)
        return fail(TAviOpenStage::Format, r, true);
    d.headerWritten = true;

    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.frame || !d.packet)
        return fail(TAviOpenStage::Format, AVERROR(ENOMEM), true);
    d.frame->format = d.codec->pix_fmt;
    d.frame->width = width;
    d.frame->height = height;
    if (!d.raw) {
        r = av_frame_get_buffer(d.frame, 0);
        if (r < 0)
            return fail(TAviOpenStage::Format, r, true);
        d.scale = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, d.codec->pix_fmt,
                                 SWS_POINT, nullptr, nullptr, nullptr);
        if (!d.scale)
            return fail(TAviOpenStage::Format, AVERROR(ENOMEM), true);
    }
    return TAviOpenStage::Ok;
}

int TFfmpegEncoder::WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height)
{
    if (!IsOpen())
        return AVERROR(EINVAL);
    TFfmpegEncoder &d = *this;
    const int64_t stride = static_cast<int64_t>(width) * 3;
    if (width != d.width || height != d.height || !bits || bytes < stride * height ||
        position <= d.lastPosition)
        return AVERROR(EINVAL);

    if (d.raw) {
        // Stored as it is: bottom row first, which the header announces. The frame only
        // points at the caller's rows while the encoder copies them into its packet.
        d.frame->data[0] = const_cast<uint8_t *>(bits);
        d.frame->linesize[0] = static_cast<int>(stride);
    } else {
        int r = av_frame_make_writable(d.frame);
        if (r < 0)
            return r;
        // Read the rows from the top: start at the last stored row with a negative stride.
        const uint8_t *src[1] = {bits + stride * (height - 1)};
        const int srcStride[1] = {static_cast<int>(-stride)};
        sws_scale(d.scale, src, srcStride, 0, height, d.frame->data, d.frame->linesize);
    }
    d.frame->pts = position;
    // A fixed quantiser is taken from each frame.
    d.frame->quality = d.codec->global_quality;
    const int r = d.Encode(d.frame);
    if (d.raw) {
        d.frame->data[0] = nullptr;
        d.frame->linesize[0] = 0;
    }
    if (r < 0)
        return r;
    d.lastPosition = position;
    return 0;
}

int TFfmpegEncoder::Close()
{
    TFfmpegEncoder &d = *this;
    int first = 0;
    if (d.headerWritten) {
        const int r1 = d.Encode(nullptr);
        if (r1 < 0)
            first = r1;
        const int r2 = av_write_trailer(d.format);
        if (r2 < 0 && !first)
            first = r2;
        if (d.format->pb) {
            avio_flush(d.format->pb);
            if (d.format->pb->error < 0 && !first)
                first = d.format->pb->error;
            const int r3 = avio_closep(&d.format->pb);
            if (r3 < 0 && !first)
                first = r3;
        }
    }
    d.Free();
    return first;
}

class TFfmpegBackend final : public IAviBackend
{
public:
    bool CodecWorks(const QString &codec, int width, int height) override
    {
        return ::CodecWorks(codec, width, height);
    }
    TAviCodecAbilities Abilities(const QString &codec) override { return ::Abilities(codec); }
    QString ErrorText(int code) override { return ::ErrorText(code); }
    std::unique_ptr<IAviEncoder> NewEncoder() override { return std::make_unique<TFfmpegEncoder>(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) IAviBackend *MorvelleAviBackend()
{
    static TFfmpegBackend backend;
    return &backend;
}
