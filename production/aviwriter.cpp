#include "production/aviwriter.h"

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

// Applies the chooser's settings to a codec context, each mapped monotonically: a higher
// quality gives a finer quantiser, a key-frame interval the group size, a data rate the
// target bit rate.
void ApplyChoice(AVCodecContext *c, const AVCodec *codec, const TAviCodecChoice &choice)
{
    const TAviCodecAbilities can = AviCodecAbilities(QString::fromLatin1(codec->name));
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

} // namespace

const QStringList &AviCodecCandidates()
{
    static const QStringList list = {
        QStringLiteral("msvideo1"), QStringLiteral("rawvideo"), QStringLiteral("mjpeg"),
        QStringLiteral("mpeg4"),    QStringLiteral("ffv1"),     QStringLiteral("huffyuv"),
        QStringLiteral("utvideo"),  QStringLiteral("zmbv"),     QStringLiteral("cinepak"),
    };
    return list;
}

QString AviCodecTitle(const QString &codec)
{
    if (codec == QLatin1String("msvideo1"))
        return QStringLiteral("Microsoft Video 1");
    if (codec == QLatin1String("rawvideo"))
        return QStringLiteral("Full frames (uncompressed)");
    if (codec == QLatin1String("mjpeg"))
        return QStringLiteral("Motion JPEG");
    if (codec == QLatin1String("mpeg4"))
        return QStringLiteral("MPEG-4 part 2");
    if (codec == QLatin1String("ffv1"))
        return QStringLiteral("FFV1 (lossless)");
    if (codec == QLatin1String("huffyuv"))
        return QStringLiteral("HuffYUV (lossless)");
    if (codec == QLatin1String("utvideo"))
        return QStringLiteral("Ut Video (lossless)");
    if (codec == QLatin1String("zmbv"))
        return QStringLiteral("Zip Motion Blocks Video");
    if (codec == QLatin1String("cinepak"))
        return QStringLiteral("Cinepak");
    return codec;
}

TAviCodecAbilities AviCodecAbilities(const QString &codec)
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

QStringList AvailableAviCodecs(int width, int height)
{
    QStringList result;
    const AVOutputFormat *avi = AviFormat();
    if (!avi || width < 1 || height < 1)
        return result;
    const int previous = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    for (const QString &name : AviCodecCandidates()) {
        const std::string n = name.toStdString();
        const AVCodec *codec = avcodec_find_encoder_by_name(n.c_str());
        if (!codec || avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1)
            continue;
        AVCodecContext *c = MakeContext(codec, width, height, 15, TAviCodecChoice{});
        if (c && avcodec_open2(c, codec, nullptr) >= 0)
            result << name;
        avcodec_free_context(&c);
    }
    av_log_set_level(previous);
    return result;
}

QString AviErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

struct TAviWriter::Impl
{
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

    ~Impl() { Free(); }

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

TAviWriter::TAviWriter() = default;

TAviWriter::~TAviWriter()
{
    if (IsOpen())
        Close();
}

bool TAviWriter::IsOpen() const { return d_ && d_->headerWritten; }

TAviOpenStage TAviWriter::Open(const QString &fileName, int width, int height, int rate,
                               const TAviCodecChoice &choice)
{
    if (IsOpen())
        Close();
    // The libraries' notes on standard error help nobody here; errors come back as codes.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    d_ = std::make_unique<Impl>();
    frames_ = 0;
    error_ = 0;
    Impl &d = *d_;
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

int TAviWriter::WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height)
{
    if (!IsOpen())
        return error_ = AVERROR(EINVAL);
    Impl &d = *d_;
    const int64_t stride = static_cast<int64_t>(width) * 3;
    if (width != d.width || height != d.height || !bits || bytes < stride * height ||
        position <= d.lastPosition)
        return error_ = AVERROR(EINVAL);

    if (d.raw) {
        // Stored as it is: bottom row first, which the header announces. The frame only
        // points at the caller's rows while the encoder copies them into its packet.
        d.frame->data[0] = const_cast<uint8_t *>(bits);
        d.frame->linesize[0] = static_cast<int>(stride);
    } else {
        int r = av_frame_make_writable(d.frame);
        if (r < 0)
            return error_ = r;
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
        return error_ = r;
    d.lastPosition = position;
    ++frames_;
    return error_ = 0;
}

int TAviWriter::Close()
{
    if (!d_)
        return error_;
    Impl &d = *d_;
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
    d_.reset();
    if (first)
        error_ = first;
    return first;
}

void TAviWriter::Discard()
{
    if (!d_)
        return;
    const QString name = d_->fileName;
    d_.reset();
    QFile::remove(name);
}
