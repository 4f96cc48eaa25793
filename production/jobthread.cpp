/*
 * Runs one batch job on a std::thread of its own. The constructor starts Execute, which reports
 * the phases and the outcome to the notification window by posted messages, while Body loads the
 * spot, checks both output folders, renders the thumbnail and then the full image, and hands each
 * save to the GUI thread through gate_. Terminate sets an atomic flag, wakes the condition
 * variable that WaitRender sleeps on and cancels a pending GUI call; Body checks Terminated
 * between its steps and returns early when it is set. The free functions build the output folders
 * and file names from the spot name and the job options.
 */
#include "production/jobthread.h"

#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/guicall.h"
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

// The last 4 characters are cut whatever they are, so "spot.abc" gives "spot"; a name shorter than
// 4 characters gives an empty stem, because the length is clamped at 0 rather than going negative.
QString SpotStem(const QString &spotName)
{
    return spotName.left(std::max<qsizetype>(0, spotName.size() - 4));
}

// A slash is appended only when the folder does not already end with '/' or '\'. An empty folder
// stays empty, so it is never turned into "/".
QString FolderWithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString SpotFolder(const QString &spotName)
{
    // QFileInfo::path of a bare file name is ".", so a spot given without a folder writes its
    // files to "./".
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
    // With NameType 1 the NameThumb text follows the stem, and with any other value it precedes
    // it: stem "spot" and NameThumb "_tn" give "spot_tn" or "_tnspot".
    const QString name = d.NameType == 1 ? stem + d.NameThumb : d.NameThumb + stem;
    return ThumbFolderOf(spotName, d) + name + ImageFormatExtension(d.ImageFormat);
}

QString ImageFileOf(const QString &spotName, const TGroupData &d)
{
    return ImageFolderOf(spotName, d) + QFileInfo(SpotStem(spotName)).fileName() +
           ImageFormatExtension(d.ImageFormat);
}

// ---- the thread --------------------------------------------------------------------------------

TJobThread::TJobThread(const QString &spotName, const TGroupData &data, TWindowHandle window)
    : SpotName(spotName), Data(data), Window(window)
{
    // thread_ is the last member declared, so the mutex, the condition variable, the gate and the
    // copied job data are all constructed before the worker starts running.
    thread_ = std::thread([this] { Execute(); });
}

TJobThread::~TJobThread()
{
    // The destructor stops the worker and then joins it, so the thread never outlives the object
    // it reaches through this.
    Terminate();
    WaitFor();
}

void TJobThread::Terminate()
{
    terminated_.store(true, std::memory_order_relaxed);
    {
        // The notify happens under lock_, after the flag is stored. A worker inside WaitRender
        // therefore either checks its predicate after this point and sees the flag, or is already
        // waiting and gets woken; the wake-up cannot fall between the two.
        std::lock_guard<std::mutex> hold(lock_);
        wake_.notify_all();
    }
    gate_.Cancel();
}

void TJobThread::WaitFor()
{
    // The id check keeps the worker thread from joining itself, which std::thread refuses. The
    // joinable check turns any later WaitFor into a no-op once the thread has been joined.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

QSize TJobThread::ThumbnailSize(int spotX, int spotY) const
{
    // An out-of-range SizeThumb value picks the nearest end of the boxes 0 to 10 rather than
    // indexing past them.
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
    // Both guards live for the whole run, Body included.
    const TThreadSettings::Use use(Settings);
    const TGuiCallGateUse gate(gate_);
    // Phase 0 is posted before the spot is checked, so the window hears of the run even when the
    // spot file is missing.
    Post(UM_JOB_PHASE, 0);
    if (!QFileInfo(SpotName).isFile()) {
        Post(UM_JOB_FILE_MISSING);
    } else {
        try {
            // Any exception from Body becomes a single UM_JOB_EXCEPTION message. This includes the
            // runtime_errors it throws itself for a missing document class, an unloadable spot or
            // a failed save.
            Body();
        } catch (...) {
            Post(UM_JOB_EXCEPTION);
        }
    }
    // The flag is set on every path, including failures and termination. It is stored last with
    // release order, so a caller that sees Finished() true also sees everything the worker wrote
    // before.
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
        // For example, 1 ms polls are used during the first 20 ms, a 50 ms poll after 1 s, and
        // kPollMs (250 ms) from 5 s on.
        const auto poll = std::chrono::milliseconds(std::clamp<int64_t>(waited.count() / 20, 1, kPollMs));
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait_for(hold, poll, [this] { return Terminated(); });
        }
        if (Terminated()) {
            // The render is stopped before returning, so Body's next Terminated check ends the job
            // without the document still calculating.
            doc.Stop();
            return;
        }
    }
}

bool TJobThread::SaveImage(TCustomFractal &doc, const QString &fileName, bool signFlag)
{
    const int format = Data.ImageFormat;
    TImageSaveResult result;
    // The sign switch of this save only: the program-wide record is left as it is.
    if (!gate_.Call([&] {
            TImageSaveOptions o = ImageSaveOptionsOf(doc, format, -1);
            o.SignEnabled = signFlag;
            result = ::SaveImage(ImageViewOf(doc), fileName, o);
        }))
        return false;
    // A refused save becomes an exception, which Execute reports as UM_JOB_EXCEPTION.
    if (!result.Ok)
        throw std::runtime_error(result.Message.toStdString());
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

    // Both folders are checked before anything is rendered. A missing folder ends the job with its
    // own message and no exception.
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

    // The spot's drawing size is read from its own [DrawSize] section. Missing or non-positive
    // values become 300, so the sizes fitted from it never start from zero.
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

    // A render that cannot show the spot (a user formula refused, not compiled or its compile
    // cancelled, the plug-in library missing, no memory) ends the job with the reason: no image
    // of something else, and no empty one, is written.
    auto failed = [&] {
        // A problem that shows up after Terminate is not posted, so a stopped job ends quietly.
        if (doc->RenderProblem == TRenderProblem::None || Terminated())
            return false;
        doc->Stop();
        Post(UM_JOB_NO_RENDER, static_cast<qintptr>(doc->RenderProblem));
        return true;
    };
    doc->LoadFromFile(SpotName);
    // A document that could not load the spot reports it and keeps its file name.
    if (doc->FileName != SpotName)
        throw std::runtime_error("the spot could not be loaded");
    // Loading may have calculated already (and asked for the user formula then).
    if (failed())
        return;
    doc->Sign.Text = Data.SignText.left(255);
    // The loaded ViewY is kept so that each render starts from the same top, not from the value
    // the previous KeepViewCentre left behind.
    const long double storedTop = doc->ViewY;
    if (Terminated())
        return;

    // Each render sets the size, the view and the antialiasing, then calculates and waits. It
    // returns false only when failed() has posted a render problem.
    auto render = [&](const QSize &size, int anti, int iterations, bool haveIterations) {
        doc->SetSize(size.width(), size.height());
        doc->ViewY = storedTop;
        doc->KeepViewCentre(spotX, spotY, size.width(), size.height());
        doc->SetAntialiasMode(anti);
        if (haveIterations)
            doc->SetMaxIter(iterations);
        doc->Calculate();
        if (failed())
            return false;
        doc->SetThreadPriority(QThread::IdlePriority);
        WaitRender(*doc);
        return true;
    };

    if (Data.Thumbnails) {
        Post(UM_JOB_PHASE, 1);
        int iter = 0;
        bool haveIter = false;
        // Thumbnail iterations: an IFS spot takes IterCount/40000, so 40000000 gives 1000. An
        // attractor stores a quarter of IterCount, reads back the document's value and caps it at
        // 50000000. Other kinds keep their loaded count.
        if (cls->Kind == TDocumentKind::IFS) {
            iter = Data.IterCount / 40000;
            haveIter = true;
        } else if (cls->Kind == TDocumentKind::Attractor) {
            doc->SetMaxIter(Data.IterCount / 4);
            iter = std::min(doc->GetMaxIter(), 50000000);
            haveIter = true;
        }
        if (!render(ThumbnailSize(spotX, spotY), Data.AntiThumbL, iter, haveIter))
            return;
        if (Terminated())
            return;
        doc->JpegQualityOverride = Data.JpegThumb;
        Post(UM_JOB_SAVING);
        // The thumbnail is always saved without the sign; only the image save follows PutSign.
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
            // The full image takes four times the thumbnail's IFS count (IterCount/10000), and the
            // whole IterCount for an attractor.
            iter = Data.IterCount / 10000;
            haveIter = true;
        } else if (cls->Kind == TDocumentKind::Attractor) {
            iter = Data.IterCount;
            haveIter = true;
        }
        if (!render(ImageSize(spotX, spotY), Data.AntiImageL, iter, haveIter))
            return;
        if (Terminated())
            return;
        doc->JpegQualityOverride = Data.JpegImage;
        Post(UM_JOB_SAVING);
        doc->Sign.Text = Data.SignText.left(255);
        if (!SaveImage(*doc, imageFile, Data.PutSign))
            return;
    }
    // The document is destroyed before UM_JOB_DONE, so its teardown has finished by the time the
    // window hears the job is done.
    doc.reset();
    Post(UM_JOB_DONE);
}
