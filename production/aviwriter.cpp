/*
 * Loads the video back-end module at most once per process and routes every codec query and every
 * TAviWriter through the back end it yields. The result of that single attempt, a back end or an
 * error text, is cached, so a failed load is never retried. TAviWriter holds one encoder per open
 * file: Open resets the counters and asks the back end for it, WriteFrame forwards frames and
 * counts those that succeed, and Close or Discard drop it. Without a back end the codec queries
 * answer empty and Open reports kNoBackend, which AviErrorText turns into the load error.
 */
#include "production/aviwriter.h"

#include "production/avibackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace {

// What the module is called beside the program.
const char *const kModuleName = "mvavi.so";

// The error code of a writer whose video library could not be loaded (FFmpeg's AVERROR(ENOSYS)).
constexpr int kNoBackend = -ENOSYS;
constexpr int kInvalid = -EINVAL;

// Result of the one load attempt: the pointer the module's entry function returned, or why no
// module could be loaded.
struct TLoadedBackend
{
    IAviBackend *Backend = nullptr;
    QString Error;
};

const TLoadedBackend &Loaded()
{
    // A function-local static is initialised once, even with concurrent callers, so the folders
    // are searched at most once per process.
    static const TLoadedBackend loaded = [] {
        TLoadedBackend l;
        // Beside the program; the tests and benchmarks run from folders next to it.
        const QString here = QCoreApplication::applicationDirPath();
        QStringList tried;
        // The first folder holding the file wins. For a test run from build/tests the paths are
        // build/tests/mvavi.so, then build/bin/mvavi.so.
        for (const QString &folder : {here, here + QStringLiteral("/../bin")}) {
            const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(kModuleName));
            if (!QFile::exists(path)) {
                tried << path;
                continue;
            }
            // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
            // dlerror's text; the handle is not closed here, so the back end stays loaded.
            void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                // A file that exists but will not load ends the search; the next folder is not
                // tried.
                l.Error = QString::fromLocal8Bit(dlerror());
                return l;
            }
            auto entry = reinterpret_cast<TAviBackendEntry>(dlsym(handle, MV_AVI_BACKEND_ENTRY));
            if (!entry) {
                l.Error = path + QStringLiteral(": no ") + QLatin1String(MV_AVI_BACKEND_ENTRY);
                return l;
            }
            l.Backend = entry();
            return l;
        }
        // Reached only when no candidate path exists; the message lists each path tried.
        l.Error = QStringLiteral("The video module was not found (%1)").arg(tried.join(QStringLiteral(", ")));
        return l;
    }();
    return loaded;
}

} // namespace

IAviBackend *AviBackend()
{
    return Loaded().Backend;
}

QString AviBackendError()
{
    return Loaded().Error;
}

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
    IAviBackend *backend = AviBackend();
    // Without a back end every ability is false, the defaults of TAviCodecAbilities.
    return backend ? backend->Abilities(codec) : TAviCodecAbilities{};
}

QStringList AvailableAviCodecs(int width, int height)
{
    QStringList result;
    if (IAviBackend *backend = AviBackend())
        for (const QString &name : AviCodecCandidates())
            if (backend->CodecWorks(name, width, height))
                result << name;
    return result;
}

QString AviErrorText(int code)
{
    // kNoBackend means a failed load only while no back end exists; with one, the back end gives
    // the text, and without one any other code becomes its decimal number.
    if (code == kNoBackend && !AviBackend())
        return AviBackendError();
    IAviBackend *backend = AviBackend();
    return backend ? backend->ErrorText(code) : QString::number(code);
}

TAviWriter::TAviWriter() = default;

TAviWriter::~TAviWriter()
{
    if (IsOpen())
        Close();
}

bool TAviWriter::IsOpen() const { return d_ && d_->IsOpen(); }

TAviOpenStage TAviWriter::Open(const QString &fileName, int width, int height, int rate,
                               const TAviCodecChoice &choice)
{
    if (IsOpen())
        Close();
    d_.reset();
    frames_ = 0;
    // An open writer is closed first, and any error of that close is dropped here.
    error_ = 0;
    IAviBackend *backend = AviBackend();
    if (!backend) {
        error_ = kNoBackend;
        // A missing back end is reported as the File stage, with kNoBackend as ErrorCode().
        return TAviOpenStage::File;
    }
    d_ = backend->NewEncoder();
    const TAviOpenStage stage = d_->Open(fileName, width, height, rate, choice, error_);
    // A failed open drops the encoder, so IsOpen() is false and later writes get kInvalid.
    if (stage != TAviOpenStage::Ok)
        d_.reset();
    return stage;
}

int TAviWriter::WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height)
{
    if (!IsOpen())
        return error_ = kInvalid;
    error_ = d_->WriteFrame(position, bits, bytes, width, height);
    if (error_ == 0)
        ++frames_;
    return error_;
}

int TAviWriter::Close()
{
    // Closing a closed writer changes nothing and returns the last error.
    if (!d_)
        return error_;
    const int first = d_->Close();
    d_.reset();
    // error_ is overwritten only on failure: after a failed WriteFrame, a clean Close returns 0
    // while ErrorCode() still holds the write's error.
    if (first)
        error_ = first;
    return first;
}

void TAviWriter::Discard()
{
    if (!d_)
        return;
    // The name is read while the encoder still exists, and the file is removed only after the
    // encoder is destroyed. With no encoder nothing is removed.
    const QString name = d_->FileName();
    d_.reset();
    QFile::remove(name);
}
