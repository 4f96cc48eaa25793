#include "production/jobthread.h"

#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "engine/messages.h"
#include "platform/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>


// ---- file names ----------------------------------------------------------------------------

namespace {

QString SpotStem(const QString &spotName)
{
    return spotName.left(std::max<qsizetype>(0, spotName.size() - 4));
}

QString FolderWithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString SpotFolder(const QString &spotName)
{
    return FolderWithSlash(QFileInfo(spotName).path());
}

} // namespace

QString ThumbFolderOf(const QString &spotName, const TGroupData &d)
{
    return d.PathThumb.isEmpty() ? SpotFolder(spotName) : FolderWithSlash(d.PathThumb);
}

QString ImageFolderOf(const QString &spotName, const TGroupData &d)
{
    return d.PathImage.isEmpty() ? SpotFolder(spotName) : FolderWithSlash(d.PathImage);
}

QString ThumbFileOf(const QString &spotName, const TGroupData &d)
{
    const QString stem = QFileInfo(SpotStem(spotName)).fileName();
    const QString name = d.NameType == 1 ? stem + d.NameThumb : d.NameThumb + stem;
    return ThumbFolderOf(spotName, d) + name + ImageFormatExtension(d.ImageFormat);
}

QString ImageFileOf(const QString &spotName, const TGroupData &d)
{
    return ImageFolderOf(spotName, d) + QFileInfo(SpotStem(spotName)).fileName() +
           ImageFormatExtension(d.ImageFormat);
}

// ---- the hand-over to the GUI thread ---------------------------------------------------------

struct TJobThread::SaveCall
{
    enum { Pending, Done, Cancelled };
    std::mutex m;
    std::condition_variable cv;
    int state = Pending;
    std::function<TImageSaveResult()> work;
    TImageSaveResult result;
};

// ---- the thread --------------------------------------------------------------------------------

TJobThread::TJobThread(const QString &spotName, const TGroupData &data, TWindowHandle window)
    : SpotName(spotName), Data(data), Window(window)
{
    thread_ = std::thread([this] { Execute(); });
}

TJobThread::~TJobThread()
{
    Terminate();
    WaitFor();
}

void TJobThread::Terminate()
{
    terminated_.store(true, std::memory_order_relaxed);
    std::shared_ptr<SaveCall> call;
    {
        std::lock_guard<std::mutex> hold(lock_);
        call = pending_;
        wake_.notify_all();
    }
    if (call) {
        std::lock_guard<std::mutex> hold(call->m);
        if (call->state == SaveCall::Pending)
            call->state = SaveCall::Cancelled;
        call->cv.notify_all();
    }
}

void TJobThread::WaitFor()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

QSize TJobThread::ThumbnailSize(int spotX, int spotY) const
{
    const QSize box = ThumbnailSizes[static_cast<size_t>(std::clamp(Data.SizeThumb, 0, 10))];
    return FitSize(box.width(), box.height(), Data.BestFitTb, spotX, spotY);
}

QSize TJobThread::ImageSize(int spotX, int spotY) const
{
    return FitSize(Data.SizeImageW, Data.SizeImageH, Data.BestFitIm, spotX, spotY);
}

void TJobThread::Post(int message, qintptr wParam)
{
    PostUmMessage(Window, message, wParam, 0);
}

void TJobThread::Execute()
{
    const TThreadSettings::Use use(Settings);
    Post(UM_JOB_PHASE, 0);
    if (!QFileInfo(SpotName).isFile()) {
        Post(UM_JOB_FILE_MISSING);
    } else {
        try {
            Body();
        } catch (...) {
            Post(UM_JOB_EXCEPTION);
        }
    }
    finished_.store(true, std::memory_order_release);
}

void TJobThread::WaitRender(TCustomFractal &doc)
{
    // The poll follows the render's length: a twentieth of the time waited so far, from 1 ms up
    // to kPollMs, so a short render is not held up by a long poll and a long one costs little.
    // A stop request wakes the wait at once.
    const auto start = std::chrono::steady_clock::now();
    while (doc.IsRunning()) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        const auto poll = std::chrono::milliseconds(std::clamp<int64_t>(waited.count() / 20, 1, kPollMs));
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait_for(hold, poll, [this] { return Terminated(); });
        }
        if (Terminated()) {
            doc.Stop();
            return;
        }
    }
}

bool TJobThread::SaveImage(TCustomFractal &doc, const QString &fileName, bool signFlag)
{
    auto call = std::make_shared<SaveCall>();
    const int format = Data.ImageFormat;
    // The sign switch of this save only: the program-wide record is left as it is.
    call->work = [&doc, fileName, format, signFlag] {
        TImageSaveOptions o = ImageSaveOptionsOf(doc, format, -1);
        o.SignEnabled = signFlag;
        return ::SaveImage(ImageViewOf(doc), fileName, o);
    };
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (Terminated())
            return false;
        pending_ = call;
    }
    const bool posted = PostToGuiThread([call] {
        std::lock_guard<std::mutex> hold(call->m);
        if (call->state != SaveCall::Pending)
            return; // cancelled: the worker has gone on without it
        try {
            call->result = call->work();
        } catch (const std::exception &e) {
            call->result.Ok = false;
            call->result.Message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            call->result.Ok = false;
        }
        call->state = SaveCall::Done;
        call->cv.notify_all();
    });
    if (!posted) {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.reset();
        throw std::runtime_error("no GUI thread to save with");
    }
    int state;
    {
        std::unique_lock<std::mutex> hold(call->m);
        call->cv.wait(hold, [&] { return call->state != SaveCall::Pending; });
        state = call->state;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.reset();
    }
    if (state == SaveCall::Cancelled)
        return false;
    if (!call->result.Ok)
        throw std::runtime_error(call->result.Message.toStdString());
    return true;
}

void TJobThread::Body()
{
    const TDocumentClass *cls = DocumentClassForFile(SpotName);
    if (!cls || !cls->Create)
        throw std::runtime_error("no document class for the spot");
    std::unique_ptr<TCustomFractal> doc = cls->Create(nullptr);
    if (!doc)
        throw std::runtime_error("no document");
    doc->NotifyWindow = Window;

    if (!PathExists(ThumbFolderOf(SpotName, Data))) {
        Post(UM_JOB_NO_THUMB_PATH);
        return;
    }
    if (!PathExists(ImageFolderOf(SpotName, Data))) {
        Post(UM_JOB_NO_IMAGE_PATH);
        return;
    }
    const QString thumbFile = ThumbFileOf(SpotName, Data);
    const QString imageFile = ImageFileOf(SpotName, Data);

    int spotX = 300, spotY = 300;
    {
        const IniFile ini(SpotName);
        spotX = ini.readInteger(QStringLiteral("DrawSize"), QStringLiteral("X_Size"), 300);
        spotY = ini.readInteger(QStringLiteral("DrawSize"), QStringLiteral("Y_Size"), 300);
    }
    if (spotX <= 0)
        spotX = 300;
    if (spotY <= 0)
        spotY = 300;
    if (Terminated())
        return;

    doc->LoadFromFile(SpotName);
    // A document that could not load the spot reports it and keeps its file name.
    if (doc->FileName != SpotName)
        throw std::runtime_error("the spot could not be loaded");
    doc->Sign.Text = Data.SignText.left(255);
    const long double storedTop = doc->ViewY;
    if (Terminated())
        return;

    auto render = [&](const QSize &size, int anti, int iterations, bool haveIterations) {
        doc->SetSize(size.width(), size.height());
        doc->ViewY = storedTop;
        doc->KeepViewCentre(spotX, spotY, size.width(), size.height());
        doc->SetAntialiasMode(anti);
        if (haveIterations)
            doc->SetMaxIter(iterations);
        doc->Calculate();
        doc->SetThreadPriority(QThread::IdlePriority);
        WaitRender(*doc);
    };

    if (Data.Thumbnails) {
        Post(UM_JOB_PHASE, 1);
        int iter = 0;
        bool haveIter = false;
        if (cls->Kind == TDocumentKind::IFS) {
            iter = Data.IterCount / 40000;
            haveIter = true;
        } else if (cls->Kind == TDocumentKind::Attractor) {
            doc->SetMaxIter(Data.IterCount / 4);
            iter = std::min(doc->GetMaxIter(), 50000000);
            haveIter = true;
        }
        render(ThumbnailSize(spotX, spotY), Data.AntiThumbL, iter, haveIter);
        if (Terminated())
            return;
        doc->JpegQualityOverride = Data.JpegThumb;
        Post(UM_JOB_SAVING);
        if (!SaveImage(*doc, thumbFile, false))
            return;
    }
    if (Terminated())
        return;
    if (Data.Images) {
        Post(UM_JOB_PHASE, 2);
        int iter = 0;
        bool haveIter = false;
        if (cls->Kind == TDocumentKind::IFS) {
            iter = Data.IterCount / 10000;
            haveIter = true;
        } else if (cls->Kind == TDocumentKind::Attractor) {
            iter = Data.IterCount;
            haveIter = true;
        }
        render(ImageSize(spotX, spotY), Data.AntiImageL, iter, haveIter);
        if (Terminated())
            return;
        doc->JpegQualityOverride = Data.JpegImage;
        Post(UM_JOB_SAVING);
        doc->Sign.Text = Data.SignText.left(255);
        if (!SaveImage(*doc, imageFile, Data.PutSign))
            return;
    }
    doc.reset();
    Post(UM_JOB_DONE);
}
