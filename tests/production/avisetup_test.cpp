// The AVI setup dialog's runs, driven offscreen through the prompts seam with a recording
// document and, where the file itself does not matter, a recording AVI output.
#include "production/avisetup.h"
#include "app/desktopopener.h"
#include "tests/support/scriptedprompts.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "engine/customfractal.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "production/preferences.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A document with an image that records the views it is given; hook runs at each SetCoords
// (pressing a button, closing a window, resizing ...).
class RecordingFractal : public TNullFractal
{
public:
    RecordingFractal()
    {
        SetFractalSize(30, 22); // stored 32 x 24
        // Each byte gets its index (wrapping every 256), so saved frames are not uniform images.
        for (int64_t i = 0; i < ImageBytes(); ++i)
            Bits[i] = static_cast<uint8_t>(i);
    }
    // Nothing is rendered: each new view only bumps the count, keeps the width and calls the hook
    // with the count, which lets a test act at a chosen frame.
    void SetCoords(long double, long double, long double w) override
    {
        ++views;
        lastW = w;
        // The hook is optional; tests clear it after their run so the next run is not affected.
        if (hook)
            hook(views);
    }
    int views = 0;
    long double lastW = 0;
    std::function<void(int)> hook;
};

// What FakeOutput saw. It lives in the fixture, so it outlives the output objects made for each
// run.
struct OutputLog
{
    QString file;
    int width = 0, height = 0, rate = 0;
    QString codec;
    // The position of each successful WriteFrame, in call order; a failed write adds nothing.
    std::vector<int64_t> positions;
    bool closed = false;
    // The number of Open calls; 0 means the run ended before any file was opened.
    int opens = 0;
};

class FakeOutput : public IAviOutput
{
public:
    // stage is what Open returns; failWriteAt is the number of logged writes at which a write
    // fails (-1 never matches); closeError is what Close returns.
    FakeOutput(OutputLog &log, TAviOpenStage stage, int failWriteAt, int closeError)
        : log_(log), stage_(stage), failWriteAt_(failWriteAt), closeError_(closeError) {}
    TAviOpenStage Open(const QString &fileName, int width, int height, int rate,
                       const TAviCodecChoice &choice) override
    {
        ++log_.opens;
        log_.file = fileName;
        log_.width = width;
        log_.height = height;
        log_.rate = rate;
        log_.codec = choice.Codec;
        return stage_;
    }
    int WriteFrame(int64_t position, const uint8_t *, int64_t, int, int) override
    {
        // With failWriteAt 2, the first two writes are logged and the third returns -5, which
        // ErrorCode then reports.
        if (static_cast<int>(log_.positions.size()) == failWriteAt_)
            return error_ = -5;
        log_.positions.push_back(position);
        return 0;
    }
    int Close() override
    {
        log_.closed = true;
        return closeError_;
    }
    int ErrorCode() const override { return error_; }

private:
    // A reference to the fixture's log, which must outlive this output.
    OutputLog &log_;
    TAviOpenStage stage_;
    int failWriteAt_;
    int closeError_;
    int error_ = 0;
};

class AVISetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMainSettings();
        ProfileFolder = dir.path() + QStringLiteral("/");
        // A free space of 2^50 bytes keeps the disk-space question from being asked, unless a test
        // sets a smaller figure.
        SetFreeSpaceQuery([](const QString &) { return int64_t(1) << 50; });
        launched.clear();
        // Files are recorded instead of being launched, and the failure callback is dropped, so no
        // program starts during the tests.
        SetDesktopOpener([this](const QString &f, std::function<void()>) { launched << f; });
    }
    void TearDown() override
    {
        // The three seams go back to their defaults, so the next test does not see this fixture's
        // fakes.
        SetAviOutputFactory({});
        SetFreeSpaceQuery({});
        SetDesktopOpener({});
    }
    void UseFakeOutput(TAviOpenStage stage = TAviOpenStage::Ok, int failWriteAt = -1, int closeError = 0)
    {
        // Each run asks the factory for an output, so each gets a new FakeOutput, but all of them
        // write into the one log.
        SetAviOutputFactory([=, this] { return std::make_unique<FakeOutput>(log, stage, failWriteAt, closeError); });
    }
    // A zoom writer over three nodes of 2 and 3 frames (6 frames in all).
    std::unique_ptr<TAVISetup> ZoomSetup()
    {
        // With a time of 3 per frame, frame i is written at position 3 * i: 0, 3, ..., 15 for the
        // six frames.
        std::vector<TZoomNode> nodes = {{0, 0, 4, 2}, {1, 1, 2, 3}, {2, 2, 1, 0}};
        std::unique_ptr<TAVISetup> s(TAVISetup::CreateForNodes(&owner, 0, nodes, &doc));
        s->AnimationKind = akZoom;
        s->EnableMask = 1;
        s->show();
        return s;
    }
    // Any dialog other than the chooser gets 0, so this helper can answer every dialog of a run.
    static int AcceptChooser(QDialog &d, const QString &codec)
    {
        auto *chooser = dynamic_cast<TAviCodecChooser *>(&d);
        if (!chooser)
            return 0;
        chooser->SelectCodec(codec);
        chooser->accept();
        // The codec is selected before accept, so the run takes the chosen codec.
        return QDialog::Accepted;
    }
    QString AviPath(const QString &name = QStringLiteral("clip.avi")) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QWidget owner;
    RecordingFractal doc;
    OutputLog log;
    QStringList launched;
};

} // namespace

TEST_F(AVISetupTest, ControlsStartAsDescribed)
{
    auto s = ZoomSetup();
    EXPECT_EQ(s->windowTitle(), QStringLiteral("AVI setup"));
    EXPECT_EQ(s->FrameRateEdit()->minimum(), 10);
    EXPECT_EQ(s->FrameRateEdit()->maximum(), 100);
    EXPECT_EQ(s->FrameRateEdit()->singleStep(), 5);
    EXPECT_EQ(s->FrameRateEdit()->value(), 15);
    EXPECT_EQ(s->TimeOfFrameBar()->minimum(), 1);
    EXPECT_EQ(s->TimeOfFrameBar()->maximum(), 20);
    EXPECT_EQ(s->TimeOfFrameBar()->value(), 1);
    EXPECT_EQ(s->FrameCountEdit()->minimum(), 10);
    EXPECT_EQ(s->FrameCountEdit()->maximum(), 1000000);
    EXPECT_EQ(s->FrameCountEdit()->value(), 50);
    EXPECT_TRUE(s->AdvancedGroup()->isEnabled());
    // The mask holds only 1 here, so the frame-count edit stays disabled.
    EXPECT_FALSE(s->FrameCountEdit()->isEnabled()); // mask bit 1 not set
    EXPECT_FALSE(s->FormatButton()->isEnabled());
    EXPECT_FALSE(s->PlayButton()->isEnabled());
    EXPECT_EQ(s->FormatButton()->text(), QStringLiteral("BMP"));
    // Checking the separate-frames box enables the format button.
    s->SeparateFramesBox()->setChecked(true);
    EXPECT_TRUE(s->FormatButton()->isEnabled());
    const char *captions[] = {"as JPGs", "as GIFs", "as PNGs", "as BMPs"};
    for (const char *c : captions) {
        s->CycleFrameFormat();
        EXPECT_EQ(s->FormatButton()->text(), QString::fromLatin1(c));
    }
    // Four presses bring the caption back to BMP, whose FrameFormat is 1; FrameFileName maps 1 to
    // .bmp, 2 to .jpg, 3 to .gif and 4 to .png.
    EXPECT_EQ(s->FrameFormat(), 1);
}

TEST_F(AVISetupTest, ChooserQualityCaptionGreysWithItsSlider)
{
    // A chooser for 32 x 24 frames, the stored size of the recording document.
    TAviCodecChooser chooser(nullptr, 32, 24);
    // Encoders with and without a quality setting: msvideo1 works at one fixed quality.
    ASSERT_TRUE(chooser.Codecs().contains(QStringLiteral("msvideo1")));
    ASSERT_TRUE(chooser.Codecs().contains(QStringLiteral("mjpeg")));
    // msvideo1 is chosen twice, so the slider and caption are checked changing both ways: to mjpeg
    // and back again.
    for (const char *codec : {"msvideo1", "mjpeg", "msvideo1"}) {
        chooser.SelectCodec(QString::fromLatin1(codec));
        EXPECT_EQ(chooser.QualitySlider()->isEnabled(), AviCodecAbilities(QString::fromLatin1(codec)).Quality)
            << codec;
        EXPECT_EQ(chooser.QualityLabel()->isEnabled(), chooser.QualitySlider()->isEnabled()) << codec;
    }
}

TEST_F(AVISetupTest, AviRunWritesEveryFrameAtItsPositionAndEnablesPlay)
{
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    auto s = ZoomSetup();
    // Time of frame 3 sets the spacing of the positions checked below.
    s->TimeOfFrameBar()->setValue(3);
    s->FrameRateEdit()->setValue(20);
    s->StartRendering();
    EXPECT_EQ(log.positions, (std::vector<int64_t>{0, 3, 6, 9, 12, 15}));
    // 32 x 24 is the stored size of the 30 x 22 document.
    EXPECT_EQ(log.width, 32);
    EXPECT_EQ(log.height, 24);
    EXPECT_EQ(log.rate, 20);
    EXPECT_EQ(log.codec, QStringLiteral("msvideo1"));
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(s->AviError(), 0);
    EXPECT_TRUE(s->PlayButton()->isEnabled());
    EXPECT_EQ(s->AviFileName(), AviPath());
    EXPECT_EQ(s->windowTitle(), AviPath() + QStringLiteral(" created"));
    EXPECT_EQ(s->CloseButton()->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(s->FrameText()->text().startsWith(QStringLiteral("Elapsed time: ")));
    EXPECT_FALSE(s->IsRunningAnimation());
    // Two prompts: the save dialog, then the chooser; a good run shows no message.
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].caption, QStringLiteral("Save movie as"));

    // "Play AVI" goes to the launcher; a missing file is reported.
    QFile(AviPath()).open(QIODevice::WriteOnly);
    // The file exists now, so its path goes to the launcher.
    s->PlayAvi();
    EXPECT_EQ(launched, QStringList{AviPath()});
    QFile::remove(AviPath());
    // The file is gone now, so PlayAvi reports it with a prompt instead of launching.
    s->PlayAvi();
    EXPECT_EQ(p.calls().back().text, QStringLiteral("File ") + AviPath() + QStringLiteral(" not found !"));
}

TEST_F(AVISetupTest, PlayWithoutAPlayerSaysSo)
{
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    auto s = ZoomSetup();
    s->StartRendering();
    QFile(AviPath()).open(QIODevice::WriteOnly);
    const QString unable = QStringLiteral("Unable to play ") + AviPath() + QStringLiteral(" !");

    // The launcher's failure may come after the call has returned.
    std::function<void()> later;
    // The failure callback is kept rather than called, so it can be fired after PlayAvi has
    // returned.
    SetDesktopOpener([&](const QString &, std::function<void()> failed) { later = std::move(failed); });
    s->PlayAvi();
    const size_t before = p.calls().size();
    ASSERT_TRUE(later);
    later();
    // Firing the stored failure adds exactly one prompt: the "unable to play" error.
    ASSERT_EQ(p.calls().size(), before + 1);
    EXPECT_EQ(p.calls().back().text, unable);
    EXPECT_EQ(p.calls().back().icon, PromptIcon::Error);

    // The desktop's opener that finds no player ends with an error code: that is reported too.
    QTemporaryDir bin;
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder goes first on PATH, so it is found before any other opener.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    bool failed = false;
    OpenWithDesktopPrograms(AviPath(), [&] { failed = true; });
    // PATH is restored right after the call; from here the test only waits for the failure
    // callback.
    qputenv("PATH", path);
    while (!failed) // the opener's end arrives as an event
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(failed);
}

TEST_F(AVISetupTest, KindsWithoutALoopStillWriteAValidEmptyFile)
{
    for (int kind : {0, 1, 4, 8, 9}) {
        SCOPED_TRACE(kind);
        ScriptedPrompts p;
        const QString file = AviPath(QStringLiteral("k%1.avi").arg(kind));
        p.file(file).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
        // Each of these kinds runs through the real writer, as no fake output factory is set.
        std::unique_ptr<TAVISetup> s(TAVISetup::CreateForFractal(&owner, &doc));
        s->AnimationKind = kind;
        s->show();
        s->StartRendering();
        EXPECT_EQ(s->AviError(), 0);
        // avformat_open_input fills a null context itself and frees it again on failure.
        AVFormatContext *fmt = nullptr;
        const QByteArray path = QFile::encodeName(file);
        ASSERT_EQ(avformat_open_input(&fmt, path.constData(), nullptr, nullptr), 0);
        ASSERT_EQ(fmt->nb_streams, 1u);
        EXPECT_EQ(fmt->streams[0]->codecpar->width, 32);
        EXPECT_EQ(fmt->streams[0]->nb_frames, 0);
        avformat_close_input(&fmt);
        // No kind here set a view on the document: the file holds its one stream and no frames.
        EXPECT_EQ(doc.views, 0);
    }
}

TEST_F(AVISetupTest, StopCloseAndEscapeEndTheRunAtTheNextTest)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // The log and the view count are reset for each way, as the fixture is shared by all
        // three.
        log = OutputLog();
        doc.views = 0;
        UseFakeOutput();
        ScriptedPrompts p;
        p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
        auto s = ZoomSetup();
        TAVISetup *raw = s.get();
        doc.hook = [raw, way](int views) {
            // The hook acts only at the third view; by then the first two frames have been
            // written.
            if (views != 3)
                return;
            if (way == 0)
                raw->CloseOrStop(); // the button reads "Stop" now
            else if (way == 1)
                raw->close();
            else
                raw->reject(); // Esc
        };
        s->StartRendering();
        doc.hook = nullptr;
        EXPECT_EQ(log.positions.size(), 2u); // the third view was rendered, not written
        EXPECT_TRUE(log.closed);
        EXPECT_TRUE(s->isVisible()); // the dialog stayed
        EXPECT_TRUE(s->PlayButton()->isEnabled());
    }
}

TEST_F(AVISetupTest, ARestoreOrShowDuringARunShowsItAsItIsWithItsSettingsLocked)
{
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    auto s = ZoomSetup();
    s->hide();
    // The mask is changed while the dialog is hidden, so the showing that follows enables both
    // groups.
    s->EnableMask = 3; // both groups of settings open before the run
    s->show();
    ASSERT_TRUE(s->FrameCountEdit()->isEnabled());
    s->TimeOfFrameBar()->setValue(3);
    TAVISetup *raw = s.get();
    struct Seen
    {
        // Each field starts at the opposite of what the test expects, so a hook that never runs
        // fails the checks.
        bool progress = false, counter = false, advanced = true, slider = true, rate = true, count = true;
        QString counterText, stopText;
        int progressValue = -1;
    } seen;
    // At the third view, the counter and progress value are kept, then the dialog is restored and
    // reshown to see what survives.
    doc.hook = [raw, &seen](int views) {
        if (views != 3)
            return;
        const QString counter = raw->FrameText()->text();
        const int progress = raw->Progress()->value();
        // Minimised and restored (a spontaneous show), then hidden and shown again.
        raw->setWindowState(raw->windowState() | Qt::WindowMinimized);
        raw->setWindowState(raw->windowState() & ~Qt::WindowMinimized);
        raw->hide();
        raw->show();
        seen.progress = raw->Progress()->isVisible();
        // The progress value is kept only when the reshow left it unchanged, else -1; the counter
        // text is treated the same way below.
        seen.progressValue = raw->Progress()->value() == progress ? progress : -1;
        seen.counter = raw->FrameText()->isVisible();
        seen.counterText = raw->FrameText()->text() == counter ? counter : QString();
        seen.advanced = raw->AdvancedGroup()->isEnabled();
        seen.slider = raw->TimeOfFrameBar()->isEnabled();
        seen.rate = raw->FrameRateEdit()->isEnabled();
        seen.count = raw->FrameCountEdit()->isEnabled();
        seen.stopText = raw->CloseButton()->text();
        // A value put into a locked control does not reach the run.
        raw->TimeOfFrameBar()->setValue(10);
        raw->FrameCountEdit()->setValue(10);
    };
    s->StartRendering();
    doc.hook = nullptr;
    EXPECT_TRUE(seen.progress);
    EXPECT_GE(seen.progressValue, 0);
    EXPECT_TRUE(seen.counter);
    EXPECT_FALSE(seen.counterText.isEmpty());
    EXPECT_FALSE(seen.advanced || seen.slider || seen.rate || seen.count);
    EXPECT_EQ(seen.stopText, QStringLiteral("Stop"));
    EXPECT_EQ(log.positions, (std::vector<int64_t>{0, 3, 6, 9, 12, 15})); // the spacing the run began with
    EXPECT_TRUE(s->FrameCountEdit()->isEnabled()); // open again after the run

    // After the run a restore keeps its result; only a new showing starts afresh.
    s->setWindowState(s->windowState() | Qt::WindowMinimized);
    s->setWindowState(s->windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(s->PlayButton()->isEnabled());
    // A restore keeps the finished run's Play button, elapsed-time caption and file name.
    EXPECT_TRUE(s->FrameText()->text().startsWith(QStringLiteral("Elapsed time: ")));
    EXPECT_EQ(s->AviFileName(), AviPath());
    s->hide();
    s->show();
    // A new showing clears the result: Play disabled, counter hidden and no file name.
    EXPECT_FALSE(s->PlayButton()->isEnabled());
    EXPECT_FALSE(s->FrameText()->isVisible());
    EXPECT_TRUE(s->AviFileName().isEmpty());
}

TEST_F(AVISetupTest, FailuresGiveTheirMessages)
{
    struct Case
    {
        // The stage Open returns; Open failures end the run before any frame.
        TAviOpenStage stage;
        int failWriteAt;
        int closeError;
        QString message;
        bool play;
    };
    const QString name = AviPath();
    // Each Open stage has its own message and leaves Play disabled. A write failing at the third
    // frame reports -5 but leaves Play enabled for the two frames written; a Close error of -28
    // reports its code and leaves Play disabled.
    const std::vector<Case> cases = {
        {TAviOpenStage::File, -1, 0, QStringLiteral("Unable to create file ") + name + QStringLiteral(" !"), false},
        {TAviOpenStage::Stream, -1, 0, QStringLiteral("Unable to create stream in ") + name + QStringLiteral(" !"), false},
        {TAviOpenStage::Codec, -1, 0,
         QStringLiteral("Unable to create compressed stream in ") + name + QStringLiteral(" !"), false},
        {TAviOpenStage::Format, -1, 0, QStringLiteral("Unable to set format for compressed stream !"), false},
        {TAviOpenStage::Ok, 2, 0, QStringLiteral("AVI-rendering error code: -5"), true},
        {TAviOpenStage::Ok, -1, -28, QStringLiteral("AVI-rendering error code: -28"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        log = OutputLog();
        UseFakeOutput(c.stage, c.failWriteAt, c.closeError);
        ScriptedPrompts p;
        p.file(name).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
        auto s = ZoomSetup();
        s->StartRendering();
        ASSERT_FALSE(p.calls().empty());
        EXPECT_EQ(p.calls().back().text, c.message);
        EXPECT_EQ(p.calls().back().caption, QStringLiteral("Morvelle"));
        EXPECT_EQ(p.calls().back().icon, PromptIcon::Error);
        EXPECT_EQ(s->PlayButton()->isEnabled(), c.play);
        if (c.failWriteAt == 2) {
            // Two positions were logged before the third write failed.
            EXPECT_EQ(log.positions.size(), 2u); // the run ended at the failed frame, file closed
        }
        if (c.stage == TAviOpenStage::Ok) {
            // Whenever Open succeeded the file is closed, even when a write or Close failed.
            EXPECT_TRUE(log.closed);
        }
    }
}

TEST_F(AVISetupTest, AnErrorInsideALoopStopsWithItsMessageAndClosesTheFile)
{
    // An escape-time parameter animation on a document of another kind throws in its loop.
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    std::unique_ptr<TAVISetup> s(TAVISetup::CreateForFractal(&owner, &doc));
    // akParams on the recording document, which is not of the kind that animation expects.
    s->AnimationKind = akParams;
    s->show();
    s->StartRendering();
    ASSERT_FALSE(p.calls().empty());
    EXPECT_EQ(p.calls().back().text, QStringLiteral("Redndering stopped !  Error message: \r\n"
                                                     "This animation does not fit the fractal of this window."));
    // The error inside the loop still leaves the file closed and the run ended.
    EXPECT_TRUE(log.closed);
    EXPECT_FALSE(s->IsRunningAnimation());
}

TEST_F(AVISetupTest, AFrameOfAnotherSizeFailsWithTheErrorCode)
{
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    auto s = ZoomSetup();
    // At the second view the document grows to 64 x 64, so the second frame differs in size from
    // the opened stream.
    doc.hook = [this](int views) {
        if (views == 2)
            doc.SetSize(64, 64);
    };
    s->StartRendering();
    doc.hook = nullptr;
    EXPECT_EQ(log.positions.size(), 1u);
    // FakeOutput returns only 0 or -5, so -EINVAL comes from the setup itself, before the second
    // frame reaches the output.
    EXPECT_EQ(s->AviError(), -EINVAL);
    EXPECT_EQ(p.calls().back().text, QStringLiteral("AVI-rendering error code: %1").arg(-EINVAL));
}

TEST_F(AVISetupTest, ChooserCancelAndDiskQuestionNoLeaveNoFile)
{
    UseFakeOutput();
    {
        // An existing file at the path the save dialog will return.
        QFile old(AviPath());
        old.open(QIODevice::WriteOnly);
    }
    {
        // An existing file chosen: the program asks about it (the save dialog does not).
        ScriptedPrompts p;
        // Yes to the overwrite question, then 0 for the chooser, which cancels it.
        p.file(AviPath()).answer(PromptAnswer::Yes).dialog([](QDialog &) { return 0; });
        auto s = ZoomSetup();
        s->StartRendering();
        ASSERT_GE(p.calls().size(), 2u);
        EXPECT_EQ(p.calls()[1].text, QStringLiteral("Overwrite ") + AviPath() + QStringLiteral(" ?"));
        // After Yes and a cancelled chooser the old file is gone and no output was opened.
        EXPECT_FALSE(QFile::exists(AviPath()));
        EXPECT_EQ(log.opens, 0);
        EXPECT_FALSE(s->PlayButton()->isEnabled());
    }
    {
        // 1000 bytes is below the estimate, so the disk-space question is asked.
        SetFreeSpaceQuery([](const QString &) { return int64_t(1000); });
        ScriptedPrompts p;
        // No to the disk question; the run ends before a chooser is shown, so none is scripted.
        p.file(AviPath()).answer(PromptAnswer::No);
        auto s = ZoomSetup();
        s->FrameCountEdit()->setValue(100);
        s->StartRendering();
        ASSERT_EQ(p.calls().size(), 2u);
        EXPECT_EQ(p.calls()[1].caption, QStringLiteral("AVI setup"));
        EXPECT_EQ(p.calls()[1].icon, PromptIcon::Question);
        // The expected estimates fit (frames + 1) * width * height * 3 / 5, truncated: 100 frames
        // at 32 x 24 give 101 * 460 = 46460.
        EXPECT_TRUE(p.calls()[1].text.startsWith(
            QStringLiteral("Approximate size of the AVI file is %1 bytes.\r\n"
                           "Presumably, net enought free space on the destination drive (")
                .arg(101 * 460)));
        EXPECT_TRUE(p.calls()[1].text.endsWith(QStringLiteral("). Do you want to continue ?")));
        EXPECT_EQ(log.opens, 0);
    }
    // Save dialog cancelled: nothing at all.
    ScriptedPrompts p;
    auto s = ZoomSetup();
    s->StartRendering();
    EXPECT_EQ(log.opens, 0);
    EXPECT_EQ(doc.views, 0);
}

TEST_F(AVISetupTest, DiskEstimateDoesNotOverflow)
{
    EXPECT_EQ(AviDiskEstimate(50, 32, 24), 51 * 460);
    // 1000001 * 60000000 is about 6 * 10^13, far past 32 bits, so the estimate has to be computed
    // in 64 bits.
    EXPECT_EQ(AviDiskEstimate(1000000, 10000, 10000), int64_t(1000001) * 60000000);
    EXPECT_EQ(AviDiskEstimate(1000000, 1000, 1000), int64_t(1000001) * 600000);
}

TEST_F(AVISetupTest, FrameFileNames)
{
    EXPECT_EQ(FrameFileName(0, 1), QStringLiteral("anm00000.bmp"));
    EXPECT_EQ(FrameFileName(42, 2), QStringLiteral("anm00042.jpg"));
    EXPECT_EQ(FrameFileName(99999, 3), QStringLiteral("anm99999.gif"));
    // Past 99999 the number just grows to six digits: anm100000.
    EXPECT_EQ(FrameFileName(100000, 4), QStringLiteral("anm100000.png"));
}

TEST_F(AVISetupTest, FrameFileRunWritesNumberedImages)
{
    ScriptedPrompts p;
    // The file list rests while the frames are written: it is told so before the first frame
    // and watches again after the last.
    const QDir anim(ProfileFolder + QStringLiteral("ANIM"));
    // Records each watch switch, with the number of frame files in ANIM at that moment.
    struct WatchLog : IFileBrowser
    {
        void SetBrowserVisible(bool) override {}
        void AttachMainWindow(TMVMainForm *) override {}
        void MainWindowClosing() override {}
        void SetFileListWatch(bool on) override { calls.emplace_back(on, framesThen()); }
        std::function<qsizetype()> framesThen;
        std::vector<std::pair<bool, qsizetype>> calls;
    };
    auto watch = std::make_shared<WatchLog>();
    // anim lives until the end of the test, so capturing it by reference is fine here.
    watch->framesThen = [&anim] { return anim.entryList(QDir::Files).size(); };
    RegisterService<IFileBrowser>(watch);
    auto s = ZoomSetup();
    s->SetSaveSeparateFrames(true);
    s->CycleFrameFormat(); // JPEG
    s->CycleFrameFormat(); // GIF
    s->CycleFrameFormat(); // PNG
    s->StartRendering();
    EXPECT_EQ(anim.entryList(QDir::Files),
              (QStringList{"anm00000.png", "anm00001.png", "anm00002.png", "anm00003.png", "anm00004.png",
                           "anm00005.png"}));
    // 6 is the number the next frame file would take, one past anm00005.
    EXPECT_EQ(s->FrameFileNumber(), 6);
    // The browser is unregistered right after the run, so later tests do not see it.
    RegisterService<IFileBrowser>(nullptr);
    // The watch is turned off before any frame exists and turned on again once all six are
    // written.
    EXPECT_EQ(watch->calls, (std::vector<std::pair<bool, qsizetype>>{{false, 0}, {true, 6}}));
    EXPECT_TRUE(p.calls().empty());
    // A run of frame files does not enable Play.
    EXPECT_FALSE(s->PlayButton()->isEnabled());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("untitled created"));
    QImage first(anim.filePath(QStringLiteral("anm00000.png")));
    // Frame files keep the document's 30 x 22 size, not the stored 32 x 24 that the AVI is given.
    EXPECT_EQ(first.size(), QSize(30, 22));
}

TEST_F(AVISetupTest, PositionComesFromAndGoesToFractalIni)
{
    {
        // The writer is scoped, so it is gone before the dialog reads the file.
        IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
        ini.writeInteger(QStringLiteral("AVISetup"), QStringLiteral("Left"), 100);
        ini.writeInteger(QStringLiteral("AVISetup"), QStringLiteral("Top"), 120);
    }
    std::unique_ptr<TAVISetup> s(TAVISetup::CreateForFractal(&owner, &doc));
    EXPECT_EQ(s->pos(), QPoint(100, 120));
    s->move(140, 150);
    // Closing the dialog writes its position back to fractal.ini.
    s->reject();
    IniFile ini(ProfileFolder + QStringLiteral("fractal.ini"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("AVISetup"), QStringLiteral("Left"), 0), 140);
    EXPECT_EQ(ini.readInteger(QStringLiteral("AVISetup"), QStringLiteral("Top"), 0), 150);

    // With SaveLastPos off, the move to (10, 20) is not written, so Left stays 140.
    SaveLastPos() = false;
    std::unique_ptr<TAVISetup> s2(TAVISetup::CreateForFractal(&owner, &doc));
    s2->move(10, 20);
    s2->reject();
    IniFile again(ProfileFolder + QStringLiteral("fractal.ini"));
    EXPECT_EQ(again.readInteger(QStringLiteral("AVISetup"), QStringLiteral("Left"), 0), 140);
}

TEST_F(AVISetupTest, OwnerClosedDuringTheRunEndsItWithoutTouchingTheDocument)
{
    UseFakeOutput();
    ScriptedPrompts p;
    p.file(AviPath()).dialog([](QDialog &d) { return AcceptChooser(d, QStringLiteral("msvideo1")); });
    // A separate owner that the hook deletes during the run.
    auto *owner2 = new QWidget;
    // Five frames to the last node, but the run is expected to end after the owner goes.
    std::vector<TZoomNode> nodes = {{0, 0, 4, 5}, {1, 1, 2, 0}};
    std::unique_ptr<TAVISetup> s(TAVISetup::CreateForNodes(owner2, 0, nodes, &doc));
    s->AnimationKind = akZoom;
    s->show();
    doc.hook = [owner2](int views) {
        if (views == 2)
            delete owner2;
    };
    s->StartRendering();
    doc.hook = nullptr;
    // No view follows the owner's deletion: one frame written and the file closed.
    EXPECT_EQ(doc.views, 2);
    EXPECT_EQ(log.positions.size(), 1u);
    EXPECT_TRUE(log.closed);
}

TEST(Preferences, OneCopyWithItsDefaults)
{
    ResetMainSettings();
    // An ini with only an unrelated section, so every setting keeps its default.
    LoadMainSettings(IniFile::fromText("[Other]\nx=1\n"));
    EXPECT_TRUE(Autosave());
    EXPECT_FALSE(SaveToolbars());
    EXPECT_TRUE(SaveLastPos());
    EXPECT_TRUE(ConfirmProj());
    EXPECT_TRUE(ConfirmExit());
    EXPECT_TRUE(StartSpot().isEmpty());
    int w = 0, h = 0;
    GetDefaultImageSize(w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 300);
    // The same variables the main window reads and writes.
    Autosave() = false;
    ConfirmProj() = false;
    EXPECT_FALSE(MainSettings().Autosave);
    EXPECT_FALSE(FractalFormOptions().ConfirmProj);
    // Reset again so the changed values do not carry into later tests.
    ResetMainSettings();
}
