/*
 * Sets up and runs the writing of an animation. A modal dialog collects the frame count, frame
 * rate and time per frame, then passes itself as the frame-loop host to RunFrameLoop, which steps
 * the document through its frames and calls back WriteFrame. WriteFrame either feeds the
 * document's pixels to an IAviOutput, opened after a save prompt, a free-space check and the codec
 * chooser, or saves a numbered image into the ANIM folder. inRun_ marks a run under way and
 * freezes its settings, while running_ is the stop flag reported through Running(). Function-local
 * statics hold the output factory, the free-space query and the codec choice that the chooser
 * reads and writes.
 */
#include "production/avisetup.h"

#include "app/desktopopener.h"
#include "app/modaldialogs.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/services.h"
#include "engine/3dfractal.h"
#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/imagesave.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "platform/inifile.h"
#include "production/preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace {

// The default output when no factory is set: each call goes unchanged to its own TAviWriter.
class TAviWriterOutput : public IAviOutput
{
public:
    TAviOpenStage Open(const QString &fileName, int width, int height, int rate,
                       const TAviCodecChoice &choice) override
    {
        return writer_.Open(fileName, width, height, rate, choice);
    }
    int WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height) override
    {
        return writer_.WriteFrame(position, bits, bytes, width, height);
    }
    int Close() override { return writer_.Close(); }
    int ErrorCode() const override { return writer_.ErrorCode(); }

private:
    TAviWriter writer_;
};

// Built on first use, so it does not depend on static initialisation order. While it is empty,
// RunAvi creates a TAviWriterOutput.
TAviOutputFactory &OutputFactory()
{
    static TAviOutputFactory factory;
    return factory;
}

// While this is empty, RunAvi asks QStorageInfo instead.
TFreeSpaceQuery &FreeSpace()
{
    static TFreeSpaceQuery query;
    return query;
}

// This path and the ANIM folder are both plain concatenations onto ProfileFolder, so ProfileFolder
// must already end in a separator.
QString FractalIniPath() { return ProfileFolder + QStringLiteral("fractal.ini"); }

const char *const kSeparateFramesHint =
    "Each fracme of this clip will be written as separate images.\r\n"
    "All files will be placed into \"ANIM\" folder.\r\n"
    "After generation of all frames you can build a clip with\r\n"
    "another software.";

} // namespace

// Moving in an empty function restores the default for the next RunAvi. A run already under way
// keeps the output it opened, because output_ is created once per run.
void SetAviOutputFactory(TAviOutputFactory factory) { OutputFactory() = std::move(factory); }
void SetFreeSpaceQuery(TFreeSpaceQuery query) { FreeSpace() = std::move(query); }

int64_t AviDiskEstimate(int64_t frames, int64_t width, int64_t height)
{
    // Each frame is counted at 0.6 byte per pixel, and one extra frame is added. For 100 frames of
    // 640x480: trunc(0.6 x 307200) = 184320 bytes, times 101 = 18,616,320. The long double product
    // keeps large sizes from overflowing before the truncation.
    const int64_t frameBytes = static_cast<int64_t>(std::trunc(0.6L * width * height));
    return (frames + 1) * frameBytes;
}

QString FrameFileName(int64_t number, int format)
{
    static const char *const ext[] = {".bmp", ".jpg", ".gif", ".png"};
    // A format outside 1..4 falls back to .bmp, so the table is never read out of range. For
    // example, FrameFileName(42, 2) gives "anm00042.jpg".
    const int f = format >= 1 && format <= 4 ? format - 1 : 0;
    // Numbers past five digits keep all their digits instead of wrapping onto earlier files.
    return QStringLiteral("anm") + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')) +
           QLatin1String(ext[f]);
}

// Shared by every dialog. ChooseCodec resets codec and quality before each chooser, the chooser
// seeds its controls from it, accept() overwrites it, and RunAvi hands it to Open.
TAviCodecChoice &AviCompressOptions()
{
    static TAviCodecChoice options;
    return options;
}

// ---- TAVISetup ---------------------------------------------------------------------------

TAVISetup::TAVISetup(QWidget *owner, TCustomFractal *document)
    : QDialog(nullptr), owner_(owner), hadOwner_(owner != nullptr), document_(document)
{
    // Not a child of the owner: closing the owner during a run must not free the dialog
    // while the run is inside it. The owner is watched instead (owner_ is a guarded pointer).
    setWindowModality(Qt::ApplicationModal);
    // Null when the document is not a T3dFractal; StartRendering then measures the frame on the
    // document itself.
    object3D_ = dynamic_cast<T3dFractal *>(document);
    setWindowTitle(QStringLiteral("AVI setup"));
    // The controls must exist before the place is restored and before any showEvent reaches
    // PrepareShowing.
    BuildControls();
    // Centred on the screen, unless fractal.ini remembers a place.
    CentreOnScreen(this);
    IniFile ini(FractalIniPath());
    // Only a stored Left decides whether to restore. If Top is missing, it defaults to 64.
    if (ini.valueExists(QStringLiteral("AVISetup"), QStringLiteral("Left")))
        RestorePlace(this, QPoint(ini.readInteger(QStringLiteral("AVISetup"), QStringLiteral("Left"), 64),
                                  ini.readInteger(QStringLiteral("AVISetup"), QStringLiteral("Top"), 64)));
}

// The caller owns the result: the dialog has no Qt parent, so nothing frees it implicitly.
TAVISetup *TAVISetup::CreateForFractal(QWidget *owner, TCustomFractal *document)
{
    return new TAVISetup(owner, document);
}

TAVISetup *TAVISetup::CreateForNodes(QWidget *owner, int splineMode, const std::vector<TZoomNode> &nodes,
                                     TCustomFractal *document)
{
    auto *setup = new TAVISetup(owner, document);
    setup->Inputs.SplineMode = splineMode;
    // Nodes past kMaxZoomNodes are dropped, and a shorter list is copied whole.
    setup->Inputs.ZoomNodes.assign(nodes.begin(),
                                   nodes.begin() + std::min<size_t>(nodes.size(), kMaxZoomNodes));
    return setup;
}

TAVISetup::~TAVISetup() = default;

void TAVISetup::BuildControls()
{
    auto *top = new QVBoxLayout(this);

    groupBox1_ = new QGroupBox(QStringLiteral("Advanced AVI setup:"), this);
    auto *grid = new QGridLayout(groupBox1_);
    grid->addWidget(new QLabel(QStringLiteral("Frame rate:"), groupBox1_), 0, 0);
    spinEdit2_ = new QSpinBox(groupBox1_);
    // The frame-rate range 10..100 in steps of 5, with its default of 15, matches runFrameRate_'s
    // initial value.
    spinEdit2_->setRange(10, 100);
    spinEdit2_->setSingleStep(5);
    spinEdit2_->setValue(15);
    grid->addWidget(spinEdit2_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time of each frame:"), groupBox1_), 1, 0, 1, 2);
    trackBar1_ = new QSlider(Qt::Horizontal, groupBox1_);
    // Time of each frame runs from 1 (Normal) to 20 (Slow); StartRendering stores the value in
    // runTimeOfFrame_.
    trackBar1_->setRange(1, 20);
    trackBar1_->setValue(1);
    trackBar1_->setTickPosition(QSlider::TicksBelow);
    trackBar1_->setTickInterval(2);
    grid->addWidget(trackBar1_, 2, 0, 1, 2);
    auto *ticks = new QHBoxLayout;
    // Ten odd-numbered labels, 1 to 19, each with equal stretch, sit under the ticks drawn every 2
    // steps.
    for (int t = 1; t <= 19; t += 2)
        ticks->addWidget(new QLabel(QString::number(t), groupBox1_), 1, Qt::AlignCenter);
    grid->addLayout(ticks, 3, 0, 1, 2);
    auto *ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("Normal"), groupBox1_));
    ends->addStretch();
    ends->addWidget(new QLabel(QStringLiteral("Slow"), groupBox1_));
    grid->addLayout(ends, 4, 0, 1, 2);
    top->addWidget(groupBox1_);

    auto *count = new QHBoxLayout;
    frameCountLabel_ = new QLabel(QStringLiteral("Count of the &frames:"), this);
    spinEdit1_ = new QSpinBox(this);
    // The frame count goes from 10 to 1,000,000, starting at 50. It is read only when a run
    // starts.
    spinEdit1_->setRange(10, 1000000);
    spinEdit1_->setSingleStep(10);
    spinEdit1_->setValue(50);
    frameCountLabel_->setBuddy(spinEdit1_);
    count->addWidget(frameCountLabel_);
    count->addWidget(spinEdit1_);
    top->addLayout(count);

    auto *frames = new QHBoxLayout;
    checkBox1_ = new QCheckBox(QStringLiteral("Save separate frames"), this);
    checkBox1_->setToolTip(QString::fromLatin1(kSeparateFramesHint));
    bitBtn1_ = new QPushButton(QStringLiteral("BMP"), this);
    bitBtn1_->setToolTip(QStringLiteral("Select image format for frames."));
    // Off until the box is ticked; the toggled connection below keeps the two in step.
    bitBtn1_->setEnabled(false);
    frames->addWidget(checkBox1_);
    frames->addWidget(bitBtn1_);
    top->addLayout(frames);

    label16_ = new QLabel(QStringLiteral("Please, use only \"Microsoft Video 1\" videocompression.\r\n"
                                         "Other videocompressors can work incorrectly."),
                          this);
    top->addWidget(label16_);

    // The progress bar and frame text stay hidden until EnterRunning shows them.
    gauge2_ = new QProgressBar(this);
    gauge2_->setVisible(false);
    top->addWidget(gauge2_);
    st1_ = new QLabel(this);
    st1_->setVisible(false);
    top->addWidget(st1_);

    auto *buttons = new QHBoxLayout;
    button1_ = new QPushButton(QStringLiteral("Start rendering"), this);
    button2_ = new QPushButton(QStringLiteral("Close"), this);
    button3_ = new QPushButton(QStringLiteral("Play AVI"), this);
    // Play is enabled only after an AVI run whose Close returned 0.
    button3_->setEnabled(false);
    button1_->setDefault(true);
    buttons->addWidget(button1_);
    buttons->addWidget(button2_);
    buttons->addWidget(button3_);
    top->addLayout(buttons);

    connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { bitBtn1_->setEnabled(on); });
    connect(bitBtn1_, &QPushButton::clicked, this, [this] { CycleFrameFormat(); });
    // Only Start goes through RunGuarded; the other buttons call straight in.
    connect(button1_, &QPushButton::clicked, this, [this] { RunGuarded([this] { StartRendering(); }); });
    connect(button2_, &QPushButton::clicked, this, [this] { CloseOrStop(); });
    connect(button3_, &QPushButton::clicked, this, [this] { PlayAvi(); });
}

void TAVISetup::SetFrameCount(int32_t n) { spinEdit1_->setValue(n); }

// Each new showing unticks the box in PrepareShowing, so a value set before show() does not
// survive it.
void TAVISetup::SetSaveSeparateFrames(bool on) { checkBox1_->setChecked(on); }

void TAVISetup::showEvent(QShowEvent *event)
{
    // Only a new showing starts afresh. A restore from the task bar (a spontaneous show) and
    // any show during a run find the dialog as it was: the run's progress, its frame counter
    // and its locked settings stay, and so do the results of a finished run.
    if (!event->spontaneous() && !inRun_)
        PrepareShowing();
    QDialog::showEvent(event);
}

// Clears the last run's results and applies EnableMask, which the creator must set before showing.
// For example, a mask of 2 leaves frame rate and time per frame fixed at their current values but
// allows the frame count to be edited.
void TAVISetup::PrepareShowing()
{
    gauge2_->setValue(0);
    gauge2_->setVisible(false);
    st1_->clear();
    st1_->setVisible(false);
    checkBox1_->setChecked(false);
    button3_->setEnabled(false);
    aviFileName_.clear();
    const bool advanced = EnableMask & 1u;
    groupBox1_->setEnabled(advanced);
    // Each child is disabled on its own as well. LeaveRunning re-enables only the group, so these
    // children stay disabled after a run when bit 0 is clear.
    for (QWidget *w : groupBox1_->findChildren<QWidget *>())
        w->setEnabled(advanced);
    const bool count = EnableMask & 2u;
    frameCountLabel_->setEnabled(count);
    spinEdit1_->setEnabled(count);
}

void TAVISetup::SavePosition()
{
    // Nothing is written when SaveLastPos() says no.
    if (!SaveLastPos())
        return;
    // An ini failure is shown rather than thrown, so closing still goes ahead.
    try {
        IniFile ini(FractalIniPath());
        const QPoint place = StoredPlace(this);
        ini.writeInteger(QStringLiteral("AVISetup"), QStringLiteral("Left"), place.x());
        ini.writeInteger(QStringLiteral("AVISetup"), QStringLiteral("Top"), place.y());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void TAVISetup::closeEvent(QCloseEvent *event)
{
    // Closing during a run stops it; the dialog goes only when the run has ended.
    if (inRun_) {
        running_ = false;
        // The window stays up while the loop keeps updating its progress; a close after the run
        // has ended goes through.
        event->ignore();
        return;
    }
    SavePosition();
    QDialog::closeEvent(event);
}

void TAVISetup::reject()
{
    // Esc and the Close button both arrive here. During a run they only clear the stop flag;
    // otherwise the place is saved before the dialog goes.
    if (inRun_) {
        running_ = false;
        return;
    }
    SavePosition();
    QDialog::reject();
}

// One handler for the button that EnterRunning relabels "Stop" and LeaveRunning relabels "Close".
void TAVISetup::CloseOrStop()
{
    if (inRun_)
        running_ = false;
    else
        reject();
}

void TAVISetup::CycleFrameFormat()
{
    static const char *const captions[] = {"as BMPs", "as JPGs", "as GIFs", "as PNGs"};
    // Cycles 1 to 2 to 3 to 4 and back to 1. The button starts as "BMP" with format 1, so the
    // first click shows "as JPGs".
    frameFormat_ = frameFormat_ % 4 + 1;
    bitBtn1_->setText(QString::fromLatin1(captions[frameFormat_ - 1]));
}

void TAVISetup::PlayAvi()
{
    // aviFileName_ is set only by a successful AVI close and is cleared by each new showing.
    if (aviFileName_.isEmpty() || !QFileInfo::exists(aviFileName_)) {
        ShowError(QStringLiteral("File ") + aviFileName_ + QStringLiteral(" not found !"));
        return;
    }
    const QString text = QStringLiteral("Unable to play ") + aviFileName_ + QStringLiteral(" !");
    // The error text is captured by value for the callback that OpenWithDesktop may call if the
    // file cannot be opened.
    OpenWithDesktop(aviFileName_, [text] { ShowError(text); });
}

// ---- running state -------------------------------------------------------------------------

void TAVISetup::EnterRunning(const QString &name)
{
    // Set first, so a Stop delivered during the first event pump clears it.
    running_ = true;
    gauge2_->setVisible(true);
    st1_->setVisible(true);
    groupBox1_->setEnabled(false);
    // The frame count is one of the run's settings as well: it stays as the run took it.
    frameCountLabel_->setEnabled(false);
    spinEdit1_->setEnabled(false);
    checkBox1_->setEnabled(false);
    button1_->setEnabled(false);
    // Hidden, and the box is disabled, so the format and the output choice cannot change mid-run.
    bitBtn1_->setVisible(false);
    button2_->setText(QStringLiteral("Stop"));
    setWindowTitle(QStringLiteral("Rendering: ") + name);
    // Paints at once, before the loop starts holding events between its pumps.
    repaint();
}

void TAVISetup::LeaveRunning(const QString &createdName)
{
    // Also cleared when the loop ended by itself rather than by Stop.
    running_ = false;
    gauge2_->setValue(0);
    gauge2_->setVisible(false);
    // The group is re-enabled whatever bit 0 of EnableMask says; only the frame count follows the
    // mask again.
    groupBox1_->setEnabled(true);
    const bool count = EnableMask & 2u;
    frameCountLabel_->setEnabled(count);
    spinEdit1_->setEnabled(count);
    checkBox1_->setEnabled(true);
    button1_->setEnabled(true);
    bitBtn1_->setVisible(true);
    button2_->setText(QStringLiteral("&Close"));
    setWindowTitle(createdName + QStringLiteral(" created"));
}

void TAVISetup::StartRendering()
{
    // A Start click delivered while the loop pumps events would otherwise nest a second run inside
    // the first.
    if (inRun_)
        return;
    if (!document_ || documentGone_ || OwnerGone())
        return;
    const TCustomFractal *source = document_;
    // For kinds 7, 9 and 10, when a 3D object is present, the frame size comes from it rather than
    // from the document.
    if ((AnimationKind == 7 || AnimationKind == 9 || AnimationKind == 10) && object3D_)
        source = object3D_;
    frameWidth_ = static_cast<int32_t>(TCustomFractal::StoredSize(source->Width));
    frameHeight_ = static_cast<int32_t>(TCustomFractal::StoredSize(source->Height));
    // The run's settings are taken now and hold until it ends, whatever the controls show.
    runFrameCount_ = spinEdit1_->value();
    runTimeOfFrame_ = trackBar1_->value();
    runFrameRate_ = spinEdit2_->value();
    inRun_ = true;
    // Scope guard: inRun_ returns to false on every exit, including an exception out of
    // RunFrameFiles or RunAvi, so the dialog can close and start again.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{inRun_};
    if (checkBox1_->isChecked())
        RunFrameFiles();
    else
        RunAvi();
}

namespace {

// The document's operations, each only while its window is there: a message box shown during
// the run lets events through, and the window may close meanwhile.
class TGuardedAnimation : public IAnimationDocument
{
public:
    // gone is asked before every operation; it comes from RunLoop and reads the dialog's live
    // state.
    TGuardedAnimation(TCustomFractal &doc, std::function<bool()> gone) : doc_(doc), gone_(std::move(gone)) {}
    void SetCoords(long double x, long double y, long double w) override { Doc().SetCoords(x, y, w); }
    void SetPValues(const long double p[8]) override { Doc().SetPValues(p); }
    void SetJuliaPoint(long double re, long double im) override { Doc().SetJuliaPoint(re, im); }
    void RecolorToIterLimit(int32_t limit) override { Doc().RecolorToIterLimit(limit); }
    int32_t GetMaxIter() override { return Doc().GetMaxIter(); }
    void SetMaxIter(int32_t n) override { Doc().SetMaxIter(n); }
    void Calculate() override { Doc().Calculate(); }
    void Rotate(float a, float b) override { Doc().Rotate(a, b); }
    void PrepareIFS(int32_t mapCount) override { Doc().PrepareIFS(mapCount); }
    void SetIFSMap(int m, const double values[7]) override { Doc().SetIFSMap(m, values); }
    void SetIFSMaps(const TIFSTransform maps[kMaxIFSMaps]) override { Doc().SetIFSMaps(maps); }
    void PrepareAttractor(int32_t type) override { Doc().PrepareAttractor(type); }
    void SetAttractorValues(const TAttractorMorphBlock &values) override { Doc().SetAttractorValues(values); }

private:
    // When the window is gone, this throws instead of touching the document; RunLoop catches the
    // exception and shows its text after the stopped message.
    TDocumentAnimation &Doc()
    {
        if (gone_())
            throw std::runtime_error("The window of the animation has been closed.");
        return doc_;
    }
    TDocumentAnimation doc_;
    std::function<bool()> gone_;
};

} // namespace

void TAVISetup::RunLoop(const QString &stoppedText)
{
    // The callback reads documentGone_ and the guarded owner at each call, so it sees a closing
    // that happens mid-run.
    TGuardedAnimation doc(*document_, [this] { return documentGone_ || OwnerGone(); });
    // Direction is copied in at each run, so a change between runs takes effect.
    Inputs.Direction = Direction;
    // The main window's file list rests while the frames are written, so that it does not
    // refresh for each one, and watches its folder again afterwards, whatever happens.
    struct FileListRest
    {
        FileListRest() { Watch(false); }
        ~FileListRest() { Watch(true); }
        static void Watch(bool on)
        {
            if (IFileBrowser *browser = Service<IFileBrowser>())
                browser->SetFileListWatch(on);
        }
    } rest;
    // Only std::exception is caught here; its message is appended to stoppedText.
    try {
        RunFrameLoop(AnimationKind, doc, *this, Inputs);
    } catch (const std::exception &e) {
        ShowError(stoppedText + QString::fromLocal8Bit(e.what()));
    }
}

void TAVISetup::changeEvent(QEvent *event)
{
    // Minimising the dialog minimises the whole program; restoring it brings the program back.
    FollowApplicationMinimize(this, event);
    QDialog::changeEvent(event);
}

void TAVISetup::RunFrameFiles()
{
    // With aviRun_ false, WriteFrame routes every frame to SaveFrameFile.
    aviRun_ = false;
    // Numbering restarts at 0 each run, so a new run writes over anm00000 onward.
    frameFileNumber_ = 0;
    animFolder_ = ProfileFolder + QStringLiteral("ANIM/");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(animFolder_)) {
        ShowError(QStringLiteral("Unable to create folder ") + animFolder_ + QStringLiteral(" !"));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The title uses saveDialogName_: the last AVI name chosen, or "untitled".
    EnterRunning(saveDialogName_);
    RunLoop(QStringLiteral("Rendering stopped !  Error message:\r\n"));
    LeaveRunning(saveDialogName_);
    // st1_ stays visible after LeaveRunning and now shows the elapsed time instead of the frame
    // number.
    st1_->setText(QStringLiteral("Elapsed time: ") + ElapsedTimeText(clock.elapsed()));
    QApplication::beep();
    raise();
    activateWindow();
}

bool TAVISetup::ChooseCodec(int width, int height)
{
    TAviCodecChoice &options = AviCompressOptions();
    // Each run opens the chooser on msvideo1 at quality 8500, shown as 85 on the slider. Key-frame
    // and data-rate settings carry over from the last accepted choice.
    options.Codec = QStringLiteral("msvideo1");
    options.Quality = 8500;
    TAviCodecChooser chooser(this, width, height);
    return RunModal(chooser) == QDialog::Accepted;
}

void TAVISetup::RunAvi()
{
    aviRun_ = true;
    FileRequest request;
    request.caption = QStringLiteral("Save movie as");
    request.filter = QStringLiteral("Video for Windows files (*.avi)");
    request.defaultSuffix = QStringLiteral("avi");
    request.folder = saveDialogFolder_;
    request.fileName = saveDialogName_;
    request.mustExist = false;
    // An empty name means the prompt was cancelled; no state has changed yet.
    QString name = prompts().saveFileName(request);
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".avi");
    // MayWriteOver can still end the run here, before anything is stored.
    if (!MayWriteOver(name))
        return;
    // Remembered for the next prompt even if a later step cancels.
    saveDialogName_ = name;
    saveDialogFolder_ = QFileInfo(name).absolutePath();

    // Disk estimate.
    const int64_t estimate = AviDiskEstimate(runFrameCount_, frameWidth_, frameHeight_);
    const QString folder = QFileInfo(name).absolutePath();
    int64_t freeBytes = -1;
    // A set query replaces QStorageInfo. If either gives -1, the space check is skipped.
    if (FreeSpace())
        freeBytes = FreeSpace()(folder);
    else {
        QStorageInfo storage(folder);
        if (storage.isValid())
            freeBytes = storage.bytesAvailable();
    }
    // Asks only when the free space is known and below the estimate. For example, an estimate of
    // 18,616,320 bytes with 10,000,000 free asks first.
    if (freeBytes >= 0 && freeBytes < estimate) {
        // The drive root when QStorageInfo knows the folder, otherwise the folder itself.
        const QString drive = QStorageInfo(folder).isValid() ? QStorageInfo(folder).rootPath() : folder;
        const QString text = QStringLiteral("Approximate size of the AVI file is ") + QString::number(estimate) +
                             QStringLiteral(" bytes.") + QStringLiteral("\r\n") +
                             QStringLiteral("Presumably, net enought free space on the destination drive (") +
                             drive + QStringLiteral("). Do you want to continue ?");
        if (!AskYesNo(text, QStringLiteral("AVI setup")))
            return;
    }

    if (QFileInfo::exists(name))
        QFile::remove(name);

    // The chooser comes before the file is made, so cancelling leaves nothing behind.
    if (!ChooseCodec(frameWidth_, frameHeight_))
        return;

    // A fresh output for each run; an empty factory gives the TAviWriter-backed default.
    output_ = OutputFactory() ? OutputFactory()() : std::make_unique<TAviWriterOutput>();
    aviError_ = 0;
    // On every failing stage the output is freed, so WriteFrame finds no output_ and never writes
    // to a half-open stream.
    switch (output_->Open(name, frameWidth_, frameHeight_, runFrameRate_, AviCompressOptions())) {
    case TAviOpenStage::Ok:
        break;
    case TAviOpenStage::File:
        ShowError(QStringLiteral("Unable to create file ") + name + QStringLiteral(" !"));
        output_.reset();
        return;
    case TAviOpenStage::Stream:
        ShowError(QStringLiteral("Unable to create stream in ") + name + QStringLiteral(" !"));
        output_.reset();
        return;
    case TAviOpenStage::Codec:
        ShowError(QStringLiteral("Unable to create compressed stream in ") + name + QStringLiteral(" !"));
        output_.reset();
        return;
    case TAviOpenStage::Format:
        ShowError(QStringLiteral("Unable to set format for compressed stream !"));
        output_.reset();
        return;
    }

    QElapsedTimer clock;
    clock.start();
    EnterRunning(name);
    // The loop ends by Stop, by the owner closing, by an error or by running out of frames.
    RunLoop(QStringLiteral("Redndering stopped !  Error message: \r\n"));
    setWindowTitle(QStringLiteral("AVI setup"));
    // Closing drains the encoder and writes the index: its errors count like a frame's.
    const int closeError = output_->Close();
    output_.reset();
    // A frame's error takes precedence in the report over the close's.
    if (aviError_ == 0)
        aviError_ = closeError;
    if (aviError_ != 0)
        ShowError(QStringLiteral("AVI-rendering error code: ") + QString::number(aviError_));
    LeaveRunning(name);
    st1_->setText(QStringLiteral("Elapsed time: ") + ElapsedTimeText(clock.elapsed()));
    QApplication::beep();
    raise();
    activateWindow();
    // This depends only on Close: a frame error followed by a clean close still enables Play.
    if (closeError == 0) {
        aviFileName_ = name;
        button3_->setEnabled(true);
        button3_->setFocus();
    }
}

bool TAVISetup::SaveFrameFile()
{
    // Post-increment, so the first file is anm00000 and the counter always names the next file.
    const int32_t number = frameFileNumber_++;
    const QString file = animFolder_ + FrameFileName(number, frameFormat_);
    // SaveImage takes the zero-based format, so 1 (BMP) becomes 0.
    const TImageSaveResult result = ::SaveImage(*document_, frameFormat_ - 1, file, -1);
    if (result.Ok)
        return true;
    // The number shown is that of the file that failed.
    ShowError(QString::fromUtf8("Unable to save frame \u2116") + QString::number(number) +
              QStringLiteral(". Error:") + QStringLiteral("\r\n") + result.Message);
    return false;
}

bool TAVISetup::WriteFrame(int64_t position)
{
    // With the document or its owner gone, no frame is written in either mode.
    if (documentGone_ || !document_ || OwnerGone())
        return false;
    if (!aviRun_)
        return SaveFrameFile();
    // Null when Open failed, or after the run has been closed.
    if (!output_)
        return false;
    const TCustomFractal &d = *document_;
    // A stream opened at 640x480 rejects a frame that arrives at 800x600 and records -EINVAL,
    // which WriteFrame then returns as false.
    if (!d.Bits || d.StoredWidth() != frameWidth_ || d.StoredHeight() != frameHeight_) {
        // A picture of another size than the stream's is not fed to the encoder.
        aviError_ = -EINVAL;
        return false;
    }
    // The result of each frame replaces the last, so aviError_ always holds the latest write's
    // code.
    aviError_ = output_->WriteFrame(position, d.Bits, d.ImageBytes(), d.StoredWidth(), d.StoredHeight());
    return aviError_ == 0;
}

// ---- loop host -----------------------------------------------------------------------------

int32_t TAVISetup::FrameCount() const { return inRun_ ? runFrameCount_ : spinEdit1_->value(); }

// During a run, the value taken at its start; otherwise whatever the control shows now.
int32_t TAVISetup::TimeOfFrame() const { return inRun_ ? runTimeOfFrame_ : trackBar1_->value(); }

// At least 1, so a zero or negative count still leaves a valid range.
void TAVISetup::SetProgressMax(int32_t max) { gauge2_->setMaximum(std::max(max, 1)); }

// Positions past the maximum pin the bar full.
void TAVISetup::SetProgress(int32_t position) { gauge2_->setValue(std::min(position, gauge2_->maximum())); }

void TAVISetup::ShowFrameNumber(int32_t k) { st1_->setText(QString::number(k)); }

bool TAVISetup::WaitForRender()
{
    if (documentGone_ || !document_ || OwnerGone())
        return false;
    // A false wait or a vanished owner is taken as the document having gone; both flags are set so
    // that later calls stop at once.
    if (!WaitForRenderEnd(*document_, owner_) || OwnerGone()) {
        // The window that owns the document closed during the wait.
        documentGone_ = true;
        running_ = false;
        return false;
    }
    return true;
}

void TAVISetup::PumpOnce()
{
    // One event pass per call. This is how Stop, Close and Esc reach running_, and where the
    // owner's closing is noticed.
    QCoreApplication::processEvents();
    if (OwnerGone()) {
        documentGone_ = true;
        running_ = false;
    }
}

// ---- TAviCodecChooser ----------------------------------------------------------------------

TAviCodecChooser::TAviCodecChooser(QWidget *parent, int width, int height) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Video compression"));
    // Only the encoders returned for this frame size are listed; an empty list disables OK below.
    codecs_ = AvailableAviCodecs(width, height);
    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Compressor:"), this));
    list_ = new QComboBox(this);
    // Each item shows the title and carries the codec name as data; SelectCodec and Choice work on
    // the data.
    for (const QString &c : codecs_)
        list_->addItem(AviCodecTitle(c), c);
    top->addWidget(list_);
    auto *grid = new QGridLayout;
    qualityLabel_ = new QLabel(QStringLiteral("Compression quality:"), this);
    grid->addWidget(qualityLabel_, 0, 0);
    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setRange(0, 100);
    grid->addWidget(quality_, 0, 1);
    keyFrames_ = new QCheckBox(QStringLiteral("Key frame every"), this);
    keyFrameEvery_ = new QSpinBox(this);
    keyFrameEvery_->setRange(1, 10000);
    keyFrameEvery_->setSuffix(QStringLiteral(" frames"));
    grid->addWidget(keyFrames_, 1, 0);
    grid->addWidget(keyFrameEvery_, 1, 1);
    dataRate_ = new QCheckBox(QStringLiteral("Data rate"), this);
    dataRateValue_ = new QSpinBox(this);
    dataRateValue_->setRange(1, 1000000);
    dataRateValue_->setSuffix(QStringLiteral(" KB/sec"));
    grid->addWidget(dataRate_, 2, 0);
    grid->addWidget(dataRateValue_, 2, 1);
    top->addLayout(grid);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const TAviCodecChoice &options = AviCompressOptions();
    // Stored quality is 100 times the slider value, so 8500 shows as 85.
    quality_->setValue(options.Quality / 100);
    keyFrames_->setChecked(options.KeyFrameEvery > 0);
    // Zero in the stored choice means off; the boxes then start unticked, with 15 frames and 300
    // KB/sec ready.
    keyFrameEvery_->setValue(options.KeyFrameEvery > 0 ? options.KeyFrameEvery : 15);
    dataRate_->setChecked(options.DataRate > 0);
    dataRateValue_->setValue(options.DataRate > 0 ? options.DataRate : 300);
    SelectCodec(options.Codec);
    // Connected after seeding, and applied once below, so the enabled state matches the selected
    // codec from the start.
    connect(list_, &QComboBox::currentIndexChanged, this, [this] { UpdateAbilities(); });
    connect(keyFrames_, &QCheckBox::toggled, this, [this] { UpdateAbilities(); });
    connect(dataRate_, &QCheckBox::toggled, this, [this] { UpdateAbilities(); });
    UpdateAbilities();
    if (codecs_.isEmpty())
        box->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void TAviCodecChooser::SelectCodec(const QString &name)
{
    // An unknown name leaves the current item as it is.
    const int i = list_->findData(name);
    if (i >= 0)
        list_->setCurrentIndex(i);
}

void TAviCodecChooser::UpdateAbilities()
{
    // Each setting is enabled only when the codec supports it; the two value boxes also need their
    // boxes ticked.
    const TAviCodecAbilities can = AviCodecAbilities(list_->currentData().toString());
    quality_->setEnabled(can.Quality);
    qualityLabel_->setEnabled(can.Quality);
    keyFrames_->setEnabled(can.KeyFrames);
    keyFrameEvery_->setEnabled(can.KeyFrames && keyFrames_->isChecked());
    dataRate_->setEnabled(can.DataRate);
    dataRateValue_->setEnabled(can.DataRate && dataRate_->isChecked());
}

TAviCodecChoice TAviCodecChooser::Choice() const
{
    TAviCodecChoice c;
    c.Codec = list_->currentData().toString();
    // Slider 85 becomes 8500. Unticked key-frame and data-rate boxes give 0, which reopens as off.
    c.Quality = quality_->value() * 100;
    c.KeyFrameEvery = keyFrames_->isChecked() ? keyFrameEvery_->value() : 0;
    c.DataRate = dataRate_->isChecked() ? dataRateValue_->value() : 0;
    return c;
}

void TAviCodecChooser::accept()
{
    // Even with OK enabled, an empty list keeps the dialog open and the stored choice unchanged.
    if (list_->currentIndex() < 0)
        return;
    AviCompressOptions() = Choice();
    QDialog::accept();
}
