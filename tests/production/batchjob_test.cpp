// Batch jobs: options record and its ini form, sizes, texts, the job's state machine and the
// job thread with a fake document kind and with a real escape-time spot.
#include "production/batchjob.h"
#include "production/batchform.h"
#include "production/jobthread.h"

#include "batchfakes.h"
#include "tests/support/scriptedprompts.h"
#include "tests/testpaths.h"
#include "engine/startup.h"
#include "engine/compilercheck.h"
#include "engine/imagesave.h"
#include "engine/libmanager.h"
#include "engine/mandelfractal.h"
#include "platform/inifile.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Registers the fake document kinds once, before any test runs, so the job-thread tests can open
// their spots as fake documents and count them through FakeDocLog.
class Env : public ::testing::Environment
{
public:
    void SetUp() override { RegisterFakeDocuments(); }
};
// gtest owns the environment; the unused constant exists only so the registration happens during
// static initialisation.
[[maybe_unused]] ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A window recording the job messages it gets.
class Recorder : public QObject
{
public:
    // Registering gives the handle that the job thread posts to. The destructor unregisters it, so
    // a Recorder must outlive every thread given its handle.
    Recorder() { handle = RegisterWindow(this); }
    ~Recorder() override { UnregisterWindow(handle); }
    // Every UM event is consumed. Those from UM_RENDER_STARTED to UM_RENDER_DONE are dropped
    // unrecorded, so the tests can compare an exact list of job-level messages. Other events go to
    // QObject.
    bool event(QEvent *e) override
    {
        if (UmEvent *m = AsUmEvent(e)) {
            if (m->message() < UM_RENDER_STARTED || m->message() > UM_RENDER_DONE)
                got.push_back({m->message(), m->wParam});
            return true;
        }
        return QObject::event(e);
    }
    // Message and wParam pairs, in the order the GUI thread delivered them.
    std::vector<std::pair<int, qintptr>> got;
    TWindowHandle handle = 0;
};

// Writes only the DrawSize section. The job takes X_Size and Y_Size as the spot's picture size for
// its best-fit sizes. The test's notes.txt case shows that the file's contents do not decide its
// kind.
void WriteSpot(const QString &path, int x, int y)
{
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("X_Size"), x);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("Y_Size"), y);
}

// Only the last message counts. An empty list never matches.
bool EndsWith(const std::vector<std::pair<int, qintptr>> &got, int message)
{
    return !got.empty() && got.back().first == message;
}

class JobThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeDocLog::clear();
        data.Thumbnails = true;
        data.Images = true;
        // With the 320 x 240 spot of the main-path test, this box gives the 200 x 150 thumbnail.
        data.SizeThumb = 3;       // 200 x 150
        data.SizeImageW = 64;
        data.SizeImageH = 64;
        data.ImageFormat = ifPNG; // lossless, sizes read back exactly
    }
    // Every fake document the worker created must have been destroyed by the end of each test,
    // whatever the outcome.
    void TearDown() override { EXPECT_EQ(FakeDocLog::alive().load(), 0); }

    // Runs the thread to its end, serving the GUI thread meanwhile.
    void Run(const QString &spot)
    {
        // PumpUntil keeps this thread's events flowing while the worker runs, so requests it sends
        // to the GUI thread get answered. WaitFor then joins it. The final sendPostedEvents
        // delivers messages still queued for rec, so rec.got is complete before any check.
        TJobThread t(spot, data, rec.handle);
        ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
        t.WaitFor();
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }

    // The temporary folder is declared first, so the spots and images written into it stay until
    // after rec and data are gone.
    QTemporaryDir dir;
    TGroupData data = GroupIniDefaults();
    Recorder rec;
};

} // namespace

TEST(GroupData, IniKeysComeBackAndImageFormatMapsBothWays)
{
    // group.ini codes: 1 JPEG, 2 GIF, 3 BMP, 4 PNG; everything else reads as JPEG.
    const struct { int code; int format; } table[] = {
        {1, ifJPEG}, {2, ifGIF}, {3, ifBMP}, {4, ifPNG}, {0, ifJPEG}, {5, ifJPEG}, {-1, ifJPEG}};
    for (const auto &c : table) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ImageFormatFromIni(c.code), c.format);
    }
    for (int f : {ifBMP, ifJPEG, ifGIF, ifPNG})
        EXPECT_EQ(ImageFormatFromIni(ImageFormatToIni(f)), f);

    TGroupData d = GroupFormDefaults();
    d.PathThumb = QStringLiteral("/Out/Thumbs/");
    d.SignText = QStringLiteral("%name% by me");
    d.ImageFormat = ifPNG;
    d.StartDateTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // An empty in-memory ini: nothing is read from or written to disk.
    IniFile ini = IniFile::fromText(QByteArray());
    WriteGroupData(ini, QStringLiteral("File0"), d, true);
    EXPECT_EQ(ReadGroupData(ini, QStringLiteral("File0"), GroupIniDefaults(), true), d);
    // The start date is stored day first, then month, then four-digit year. The time is stored as
    // hh:mm:ss.
    EXPECT_EQ(ini.readString(QStringLiteral("File0"), QStringLiteral("StartDate"), {}), QStringLiteral("04/03/2026"));
    EXPECT_EQ(ini.readString(QStringLiteral("File0"), QStringLiteral("StartTime"), {}), QStringLiteral("05:06:07"));
    const QStringList keys = ini.readSection(QStringLiteral("File0"));
    // Pins the key order: exactly one key lies between StartDate and IterCount, and ImageFormat is
    // written last.
    EXPECT_EQ(keys.indexOf(QStringLiteral("StartDate")) + 2, keys.indexOf(QStringLiteral("IterCount")));
    EXPECT_EQ(keys.last(), QStringLiteral("ImageFormat"));

    // Missing keys take the group.ini defaults; a date that cannot be read is "now".
    IniFile bad = IniFile::fromText("[F]\nStartDate=31/02/2026\nStartTime=10:00:00\nSizeThumb=99\n");
    // The read happens at an unknown moment, so the check allows one second on either side.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TGroupData r = ReadGroupData(bad, QStringLiteral("F"), GroupIniDefaults(), true);
    EXPECT_GE(r.StartDateTime, before);
    EXPECT_LE(r.StartDateTime, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(r.SizeThumb, 10);
    EXPECT_EQ(r.IterCount, 300000);
    EXPECT_EQ(r.NameThumb, QStringLiteral("a"));
    EXPECT_EQ(r.ImageFormat, ifJPEG);
}

TEST(GroupData, SizesFollowTheBestFitRule)
{
    // The box width is kept and the height follows the spot's ratio: 200 * 240 / 320 = 150, and
    // 200 * 400 / 300 = 266.67, which becomes 267. With fit off, the box is used as it is. A zero
    // or negative spot side counts as square.
    const struct { int bw, bh; bool fit; int x, y; QSize want; } table[] = {
        {200, 200, true, 320, 240, QSize(200, 150)},
        {200, 150, true, 320, 240, QSize(200, 150)},
        {200, 200, true, 300, 400, QSize(200, 267)},
        {200, 200, false, 300, 400, QSize(200, 200)},
        {150, 150, true, 0, -5, QSize(150, 150)},    // unusable spot size: 300 x 300
        {800, 800, true, 300, 0, QSize(800, 800)},
        {30000, 30000, true, 100000, 90000, QSize(30000, 27000)}, // product beyond 32 bits
        {64, 64, true, 400, 100, QSize(64, 16)},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3x%4").arg(c.bw).arg(c.bh).arg(c.x).arg(c.y).toStdString());
        EXPECT_EQ(FitSize(c.bw, c.bh, c.fit, c.x, c.y), c.want);
    }
    TGroupData d;
    d.SizeThumb = 2;
    d.SizeImageW = 400;
    d.SizeImageH = 300;
    d.BestFitTb = true;
    d.BestFitIm = false;
    const QString spot = QStringLiteral("/s/x.frs");
    // By default the thumbnail is named with a leading "a", sits in the spot's folder and gets the
    // format's extension, here jpg.
    EXPECT_EQ(ThumbFileOf(spot, d), QStringLiteral("/s/ax.jpg"));
    EXPECT_EQ(ImageFileOf(spot, d), QStringLiteral("/s/x.jpg"));
    d.NameType = 1;
    d.PathThumb = QStringLiteral("/T");
    d.ImageFormat = ifGIF;
    // NameType 1 moves the "a" after the base name. A PathThumb without a trailing slash still
    // gets one. The ".FRS" is replaced by ".gif" whatever its case, while the base name's case is
    // kept.
    EXPECT_EQ(ThumbFileOf(QStringLiteral("/Spots/Big Star.FRS"), d), QStringLiteral("/T/Big Stara.gif"));
}

TEST(GroupData, RowTexts)
{
    // Progress comes in tenths of a percent: 455 shows as 45.5, padded to width five. Step 0 adds
    // no prefix, steps 1 and 2 add "step n: ", and step 7 gives an empty text.
    EXPECT_EQ(ProgressText(455, 0), QStringLiteral(" 45.5%"));
    EXPECT_EQ(ProgressText(455, 2), QStringLiteral("step 2:  45.5%"));
    EXPECT_EQ(ProgressText(1000, 1), QStringLiteral("step 1: 100.0%"));
    EXPECT_EQ(ProgressText(455, 7), QString());
    // 25 hours show as 01:00:00, so the hours wrap at 24. 3723000 ms is 1 h 2 min 3 s.
    EXPECT_EQ(JobElapsedText(25u * 3600 * 1000), QStringLiteral("01:00:00"));
    EXPECT_EQ(JobElapsedText(3723000), QStringLiteral("01:02:03"));
    // The type follows the extension regardless of case. An extension without a type gives an
    // empty text.
    EXPECT_EQ(SpotTypeText(QStringLiteral("/A/B.FR3")), QStringLiteral("Attractor spot"));
    EXPECT_EQ(SpotTypeText(QStringLiteral("/a/b.frp")), QString());
}

TEST(Job, StateMachineAndMessages)
{
    TJob job(QStringLiteral("/Spots/Star.FRS"));
    int changes = 0;
    job.OnStateChange = [&](TJob &) { ++changes; };
    EXPECT_EQ(job.Row.Text, QStringLiteral("/Spots/Star.FRS"));
    EXPECT_EQ(job.SpotName, QStringLiteral("/Spots/Star.FRS"));
    job.Enqueue();
    EXPECT_EQ(job.State, JobState::Queued);
    EXPECT_EQ(job.Row.Image, 4);
    // A start time a day ahead makes Schedule park the job. Passing a time past the start sends it
    // back to Queued, so the argument acts as "now".
    job.Data.StartDateTime = QDateTime::currentDateTime().addDays(1);
    job.Schedule();
    EXPECT_EQ(job.State, JobState::Scheduled);
    EXPECT_EQ(job.Row.State, ScheduleText(job.Data.StartDateTime));
    job.Schedule(job.Data.StartDateTime.addSecs(1));
    EXPECT_EQ(job.State, JobState::Queued);

    job.Notify(UM_RENDER_STARTED, 0, 0);
    EXPECT_EQ(job.State, JobState::Running);
    EXPECT_EQ(job.Row.Done, QStringLiteral("0%"));
    job.Enqueue(); // running: nothing
    EXPECT_EQ(job.State, JobState::Running);
    job.Notify(UM_RENDER_PROGRESS, 455, 0);
    EXPECT_EQ(job.Row.Done, QStringLiteral(" 45.5%"));
    // Step 9 gives an empty progress text, and the earlier " 45.5%" stays rather than being
    // blanked.
    job.Notify(UM_RENDER_PROGRESS, 600, 9);
    EXPECT_EQ(job.Row.Done, QStringLiteral(" 45.5%"));
    job.Notify(UM_JOB_PHASE, 2, 0);
    EXPECT_EQ(job.Row.State, QStringLiteral("full image"));
    // On UM_JOB_DONE the row shows the done icon, and its state shows the elapsed time, zero here.
    job.Notify(UM_JOB_DONE, 0, 0);
    EXPECT_EQ(job.State, JobState::Done);
    EXPECT_EQ(job.Row.Image, 1);
    EXPECT_EQ(job.Row.State, QStringLiteral("00:00:00"));

    // The row follows the end of a render and the saving at once.
    for (int msg : {int(UM_RENDER_DONE), int(UM_JOB_SAVING)}) {
        const int before = changes;
        job.Notify(msg, 0, 0);
        EXPECT_EQ(changes, before + 1) << msg;
    }

    // The thumb and image folder errors put "thumb" or "image" into Done. For UM_JOB_NO_RENDER the
    // wParam chooses the reason text, and an unknown value such as 99 gives "no image".
    const struct { int msg; qintptr w; QString done, state; } errors[] = {
        {UM_JOB_FILE_MISSING, 0, "", "file not found"},
        {UM_JOB_EXCEPTION, 0, "", "exception"},
        {UM_JOB_NO_THUMB_PATH, 0, "thumb", "path not exist"},
        {UM_JOB_NO_IMAGE_PATH, 0, "image", "path not exist"},
        {UM_JOB_NO_RENDER, static_cast<qintptr>(TRenderProblem::FormulaRefused), "", "formula refused"},
        {UM_JOB_NO_RENDER, static_cast<qintptr>(TRenderProblem::NoPluginLibrary), "", "no plug-in library"},
        {UM_JOB_NO_RENDER, 99, "", "no image"},
    };
    for (const auto &e : errors) {
        // Each error case starts again from a running job, so every case begins from the same
        // state.
        job.Notify(UM_RENDER_STARTED, 0, 0);
        job.Notify(e.msg, e.w, 0);
        EXPECT_EQ(job.State, JobState::Error);
        EXPECT_EQ(job.Row.Image, 5);
        EXPECT_EQ(job.Row.Done, e.done);
        EXPECT_EQ(job.Row.State, e.state);
    }
    // Stop returns the job to Idle and blanks both row texts, even after an error.
    job.Stop();
    EXPECT_EQ(job.State, JobState::Idle);
    EXPECT_TRUE(job.Row.Done.isEmpty() && job.Row.State.isEmpty());
    // The bound counts the changes from every transition above, including the error loop.
    EXPECT_GT(changes, 10);
}

TEST(Job, IniRoundTripQueuesARunningJob)
{
    IniFile ini = IniFile::fromText(QByteArray());
    // A running job comes back Queued, so a reloaded list runs it again. Every other state is
    // restored as saved.
    const struct { JobState saved, back; } table[] = {
        {JobState::Done, JobState::Done},       {JobState::Error, JobState::Error},
        {JobState::Running, JobState::Queued},  {JobState::Queued, JobState::Queued},
        {JobState::Scheduled, JobState::Scheduled}, {JobState::Idle, JobState::Idle},
    };
    for (const auto &c : table) {
        TJob a(QStringLiteral("/Spots/Mixed Case.frs"));
        a.State = c.saved;
        a.Data.SignText = QStringLiteral("sig");
        a.SaveToIni(ini, QStringLiteral("File0"));
        // This job starts nameless, so its name, row text and sign text can only have come from
        // the ini.
        TJob b(QString{});
        b.LoadFromIni(ini, QStringLiteral("File0"));
        EXPECT_EQ(b.State, c.back);
        EXPECT_EQ(b.Row.Image, StateImage(c.back));
        EXPECT_EQ(b.SpotName, a.SpotName);
        EXPECT_EQ(b.Row.Text, QStringLiteral("/Spots/Mixed Case.frs"));
        EXPECT_EQ(b.Data.SignText, QStringLiteral("sig"));
    }
    // State 17 matches no state and loads as Idle.
    IniFile odd = IniFile::fromText("[File0]\nName=/x.frs\nState=17\n");
    TJob c(QString{});
    c.LoadFromIni(odd, QStringLiteral("File0"));
    EXPECT_EQ(c.State, JobState::Idle);
}

TEST_F(JobThreadTest, MainPathWritesBothImagesAtTheirSizesAndPostsInOrder)
{
    const QString spot = dir.filePath(QStringLiteral("Wide Spot.fr4"));
    WriteSpot(spot, 320, 240);
    Run(spot);
    // Phases 0 and 1 are followed by the thumbnail save, then phase 2 and the image save, then
    // UM_JOB_DONE. The render range is filtered out by the Recorder.
    const std::vector<std::pair<int, qintptr>> want = {
        {UM_JOB_PHASE, 0}, {UM_JOB_PHASE, 1}, {UM_JOB_SAVING, 0},
        {UM_JOB_PHASE, 2}, {UM_JOB_SAVING, 0}, {UM_JOB_DONE, 0}};
    EXPECT_EQ(rec.got, want);
    const QImage thumb(dir.filePath(QStringLiteral("aWide Spot.png")));
    const QImage image(dir.filePath(QStringLiteral("Wide Spot.png")));
    // For the 320 x 240 spot, the 200 box gives 200 x 150 and the 64 box gives 64 x 48.
    EXPECT_EQ(thumb.size(), QSize(200, 150));
    EXPECT_EQ(image.size(), QSize(64, 48));
}

TEST_F(JobThreadTest, ErrorsEndTheJobAndFreeTheDocument)
{
    const QString spot = dir.filePath(QStringLiteral("s.fr4"));
    WriteSpot(spot, 100, 100);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // A spot with valid DrawSize keys but an unknown extension, so that only the kind is wrong.
    WriteSpot(text, 100, 100);
    struct Case { const char *name; QString spot; QString thumbPath, imagePath; bool thumbs; bool failLoad; int msg; };
    const Case table[] = {
        {"missing file", dir.filePath(QStringLiteral("gone.fr4")), {}, {}, true, false, UM_JOB_FILE_MISSING},
        {"missing thumb folder", spot, dir.filePath(QStringLiteral("nothere")), {}, true, false, UM_JOB_NO_THUMB_PATH},
        {"thumbs off, folder missing", spot, dir.filePath(QStringLiteral("nothere")), {}, false, false, UM_JOB_NO_THUMB_PATH},
        {"missing image folder", spot, {}, dir.filePath(QStringLiteral("nothere/")), true, false, UM_JOB_NO_IMAGE_PATH},
        {"unknown kind", text, {}, {}, true, false, UM_JOB_EXCEPTION},
        {"spot not loadable", spot, {}, {}, true, true, UM_JOB_EXCEPTION},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        rec.got.clear();
        data.PathThumb = c.thumbPath;
        data.PathImage = c.imagePath;
        data.Thumbnails = c.thumbs;
        FakeDocLog::failLoad() = c.failLoad;
        Run(c.spot);
        // On failure this prints the last message received and how many arrived.
        EXPECT_TRUE(EndsWith(rec.got, c.msg)) << (rec.got.empty() ? -1 : rec.got.back().first) << " n=" << rec.got.size();
        // The document must be freed after every error, not only at the end of the test.
        EXPECT_EQ(FakeDocLog::alive().load(), 0);
        // No error path may leave a thumbnail of s.fr4 behind.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("as.png"))));
    }
}

TEST_F(JobThreadTest, IterationBudgetsByKind)
{
    // For fri the thumbnail gets a count of 40000 and the image a count of 10000: 1000000 gives 25
    // and 100. For 300000 the thumbnail's 7.5 falls below the minimum, so only the image's 30 is
    // recorded. For fr3, 400 gives 100, 100 and 400, so a tenth of 40 is raised to 100.
    const struct { const char *ext; int count; std::vector<int> want; } table[] = {
        {"fri", 300000, {30}},                       // thumbnail 7 is below the minimum of 10
        {"fri", 1000000, {25, 100}},
        {"fr3", 500000000, {125000000, 50000000, 500000000}},
        {"fr3", 400, {100, 100, 400}},
        {"fr4", 500000000, {}},                      // other kinds keep their own
    };
    // Tiny sizes keep each of the five renders fast.
    data.SizeThumb = 0;
    data.SizeImageW = data.SizeImageH = 16;
    for (const auto &c : table) {
        SCOPED_TRACE(c.ext);
        FakeDocLog::clear();
        data.IterCount = c.count;
        const QString spot = dir.filePath(QStringLiteral("it.") + QLatin1String(c.ext));
        WriteSpot(spot, 100, 100);
        Run(spot);
        EXPECT_EQ(FakeDocLog::maxIters(), c.want);
    }
    EXPECT_EQ(FakeDocLog::antialias(), (std::vector<int>{1, 1}));
}

TEST_F(JobThreadTest, StopDuringASlowRenderEndsWithoutAMessage)
{
    const QString spot = dir.filePath(QStringLiteral("slow.fr4"));
    WriteSpot(spot, 100, 100);
    FakeDocLog::slow() = true;
    TJob job(spot);
    job.Data = data;
    job.Start();
    // The row reads "thumbnail" once the thumbnail phase has begun, so the stop lands inside the
    // slow render.
    ASSERT_TRUE(PumpUntil([&] { return job.Row.State == QStringLiteral("thumbnail"); }));
    job.Stop();
    EXPECT_EQ(job.State, JobState::Idle);
    // Stop returns only after it has let go of the thread, so no pointer to it stays behind.
    EXPECT_EQ(job.Thread, nullptr);
    // Messages the stopped run had already posted are delivered here and must leave the job Idle.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_EQ(job.State, JobState::Idle); // nothing of the old run arrives
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("aslow.png"))));
}

TEST_F(JobThreadTest, StopWhileTheSaveWaitsForTheGuiThreadNeverDeadlocks)
{
    const QString spot = dir.filePath(QStringLiteral("blocked.fr4"));
    WriteSpot(spot, 100, 100);
    TJob job(spot);
    job.Data = data;
    job.Start();
    // This (GUI) thread serves nothing: the worker's save waits for it.
    QDeadlineTimer limit(60000);
    while (!job.Thread->WaitsForGui() && !limit.hasExpired())
        std::this_thread::yield();
    ASSERT_TRUE(job.Thread->WaitsForGui());
    // Stop runs on the very thread the worker waits for, so it must not wait for the worker to
    // finish.
    job.Stop();
    EXPECT_EQ(job.State, JobState::Idle);
    QCoreApplication::sendPostedEvents(nullptr, 0); // the cancelled save runs now: nothing
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ablocked.png"))));
    EXPECT_EQ(job.State, JobState::Idle);
}

TEST_F(JobThreadTest, TheThreadWorksOnCopiesTakenAtTheStart)
{
    const QString spot = dir.filePath(QStringLiteral("copy.fr4"));
    WriteSpot(spot, 100, 100);
    TJob job(spot);
    job.Data = data;
    job.Start();
    // These changes come after Start. The run still writes copy's files in PNG with a thumbnail,
    // which shows it works from the values taken at Start.
    job.SpotName = dir.filePath(QStringLiteral("other.fr4"));
    job.Data.Thumbnails = false;
    job.Data.ImageFormat = ifBMP;
    ASSERT_TRUE(PumpUntil([&] { return job.State != JobState::Running; }));
    EXPECT_EQ(job.State, JobState::Done);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("acopy.png"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("copy.png"))));
}

TEST_F(JobThreadTest, DocumentsRenderWithTheSettingsOfTheStart)
{
    const QString spot = dir.filePath(QStringLiteral("settings.fr4"));
    WriteSpot(spot, 100, 100);
    const TFractalSettings saved = FractalSettings();
    // The value before the thread is built should reach the documents. The change made after
    // construction should not.
    FractalSettings().AntialiasingLevel = 77;
    {
        TJobThread t(spot, data, rec.handle);
        FractalSettings().AntialiasingLevel = 12; // the GUI changes them meanwhile
        ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
        t.WaitFor();
    }
    // Restores the global settings before anything else reads them.
    FractalSettings() = saved;
    QCoreApplication::sendPostedEvents(nullptr, 0);
    const std::vector<std::pair<bool, int>> want = {{false, 77}, {false, 77}};
    EXPECT_EQ(FakeDocLog::settings(), want);
    // Only the worker's documents see the copied settings. This thread's documents still use the
    // global ones.
    EXPECT_EQ(&DocumentSettings(), &FractalSettings()); // this thread's documents are unchanged
}

TEST(RealJob, EscapeTimeSpotRendersToJpegAndThumbnail)
{
    QTemporaryDir dir;
    const QString spot = dir.filePath(QStringLiteral("Mandel Test.frs"));
    {
        TMandelFractal d(nullptr);
        d.SetSize(40, 30);
        d.Params.MaxIter = 50;
        d.SetView(0, -2.2L, 1.2L, 3.2L);
        d.Stop();
        // Saves a small 40 x 30 spot, so the box sizes below can be traced: 64 x 48 and 48 x 36.
        d.SaveToFile(spot, 40, 30);
    }
    TJob job(spot);
    job.Data = GroupFormDefaults(); // thumbnail 150 x 150 box as suffix "a", image 800 x 800 box
    job.Data.SizeThumb = 0;         // 64 x 64 box
    job.Data.SizeImageW = 48;
    job.Data.SizeImageH = 48;
    job.Data.PutSign = false;
    std::vector<JobState> seen;
    job.OnStateChange = [&](TJob &j) { seen.push_back(j.State); };
    job.Start();
    ASSERT_TRUE(PumpUntil([&] { return job.State != JobState::Running; }));
    EXPECT_EQ(job.State, JobState::Done) << job.Row.State.toStdString();
    const QImage thumb(dir.filePath(QStringLiteral("Mandel Testa.jpg")), "JPEG");
    const QImage image(dir.filePath(QStringLiteral("Mandel Test.jpg")), "JPEG");
    EXPECT_EQ(thumb.size(), QSize(64, 48));
    EXPECT_EQ(image.size(), QSize(48, 36));
    // A Mandelbrot view shows more than one colour.
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(2, 2), image.pixel(30, 18));
}

// ---- user formulas through the job thread (the real compiler) --------------------------------

namespace {

// Records the thread every compile waits on; may cancel the compile, or do something in the
// middle of it (the GUI thread's nested wait).
class WatchedWait : public ICompileWait
{
public:
    // Installs itself as the compile wait and restores the previous one on destruction, so
    // instances must nest by scope.
    WatchedWait() : previous_(SetCompileWait(this)) {}
    ~WatchedWait() override { SetCompileWait(previous_); }
    // Records the calling thread first, then runs the hook. A cancel returns false without waiting
    // for the process. Otherwise it waits up to timeoutMs and reports success either way.
    bool wait(QProcess &process, int timeoutMs) override
    {
        threads.push_back(QThread::currentThread());
        if (during)
            during();
        if (cancel)
            return false;
        process.waitForFinished(timeoutMs);
        return true;
    }
    std::vector<QThread *> threads;
    bool cancel = false;
    std::function<void()> during;

private:
    ICompileWait *previous_;
};

class UserFormulaJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears earlier approvals, so each test sees the prompt again.
        ForgetApprovedUserFormulaTexts();
        savedUnits_ = FormulaCompilerUnits;
        FormulaCompilerUnits.clear(); // the units lie in the program folder, not beside the test
        savedTemp_ = TempFolder;
        // Compiler output goes into this test's own temporary folder. Both globals are restored in
        // TearDown.
        TempFolder = temp.path() + QLatin1Char('/');
        StartFormulaLibraries(QStringLiteral(MV_BIN_DIR));
    }
    void TearDown() override
    {
        // Workers post their library releases. Delivering them first lets the manager's records
        // empty before the check.
        QCoreApplication::sendPostedEvents(nullptr, 0); // releases posted by the workers
        EXPECT_TRUE(LibManager()->Records().empty());
        StopFormulaLibraries();
        TempFolder = savedTemp_;
        FormulaCompilerUnits = savedUnits_;
        ForgetApprovedUserFormulaTexts();
    }
    // A spot of formula 3000 with the default text, as the program saves it (the text is not
    // approved for this run: it comes from a file).
    QString Spot(const QString &name)
    {
        const QString path = dir.filePath(name);
        TMandelFractal d(nullptr);
        d.SetSize(40, 30);
        d.Params.MaxIter = 50;
        d.ViewX = -2.2L;
        d.ViewY = 1.2L;
        d.ViewW = 3.2L;
        d.SetNumber(3000);
        d.FormulaText = DefaultUserFormulaText();
        d.SaveToFile(path, 40, 30);
        return path;
    }
    // Shrinks both images and drops the signature, so the user-formula renders stay quick.
    static void Small(TJob &job)
    {
        job.Data = GroupFormDefaults();
        job.Data.SizeThumb = 0;
        job.Data.SizeImageW = job.Data.SizeImageH = 48;
        job.Data.PutSign = false;
    }
    QTemporaryDir dir, temp;
    QString savedTemp_;
    QStringList savedUnits_;
};

} // namespace

TEST_F(UserFormulaJobTest, TheFormulaIsAskedForAndCompiledOnTheGuiThreadAndRenders)
{
    WatchedWait wait;
    ScriptedPrompts prompts;
    prompts.answer(PromptAnswer::Yes);
    TJob job(Spot(QStringLiteral("user.frs")));
    Small(job);
    job.Start();
    ASSERT_TRUE(PumpUntil([&] { return job.State != JobState::Running; }));
    EXPECT_EQ(job.State, JobState::Done) << job.Row.State.toStdString();
    ASSERT_EQ(wait.threads.size(), 1u); // one compile for the thumbnail and the image
    // The compile must happen on the application's main thread, not on the worker.
    EXPECT_EQ(wait.threads[0], QCoreApplication::instance()->thread());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, UserFormulaQuestion());
    const QImage image(dir.filePath(QStringLiteral("user.jpg")), "JPEG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(48, 36));
    EXPECT_NE(image.pixel(2, 2), image.pixel(30, 18)); // the Mandelbrot set, not a black picture
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("usera.jpg"))));
}

// A refused or cancelled compile ends the job in error with its reason and writes nothing; the
// scheduler then starts the next job.
TEST_F(UserFormulaJobTest, ARefusedOrCancelledFormulaEndsTheJobAndTheNextOneStarts)
{
    // If the user refuses, the compile never starts, so no wait is recorded. If the user agrees
    // and the wait returns false, one wait is recorded and the job reports "compile cancelled".
    const struct { const char *name; bool cancel; const char *state; } table[] = {
        {"refused", false, "formula refused"},
        {"cancelled", true, "compile cancelled"},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.name);
        WatchedWait wait;
        wait.cancel = c.cancel;
        ScriptedPrompts prompts;
        prompts.answer(c.cancel ? PromptAnswer::Yes : PromptAnswer::No);
        const QString name = QLatin1String(c.name);
        TJob first(Spot(name + QStringLiteral(".frs")));
        Small(first);
        // A plain spot without a user formula, so the second job needs no prompt and no compile.
        const QString plain = dir.filePath(name + QStringLiteral("-plain.frs"));
        {
            TMandelFractal d(nullptr);
            d.SetSize(40, 30);
            d.Params.MaxIter = 20;
            d.SaveToFile(plain, 40, 30);
        }
        TJob second(plain);
        Small(second);
        first.Enqueue();
        second.Enqueue();
        const std::vector<TJob *> jobs = {&first, &second};
        // The first tick starts the first job. The second tick, after that job has ended in error,
        // starts the second one.
        SchedulerTick(jobs, QDateTime::currentDateTime(), [](TJob &j) { j.Start(); });
        ASSERT_TRUE(PumpUntil([&] { return first.State != JobState::Running; }));
        EXPECT_EQ(first.State, JobState::Error);
        EXPECT_EQ(first.Row.State, QLatin1String(c.state));
        EXPECT_EQ(first.Row.Image, 5);
        EXPECT_FALSE(QFile::exists(dir.filePath(name + QStringLiteral(".jpg"))));
        EXPECT_FALSE(QFile::exists(dir.filePath(name + QStringLiteral("a.jpg"))));
        EXPECT_EQ(wait.threads.size(), c.cancel ? 1u : 0u);
        SchedulerTick(jobs, QDateTime::currentDateTime(), [](TJob &j) { j.Start(); });
        EXPECT_EQ(second.State, JobState::Running);
        ASSERT_TRUE(PumpUntil([&] { return second.State != JobState::Running; }));
        EXPECT_EQ(second.State, JobState::Done);
    }
}

// Stopping the job while its compile runs on the GUI thread (from the compile's own wait, as
// the batch window's Stop would) neither deadlocks nor keeps the library built for nobody.
TEST_F(UserFormulaJobTest, StoppingTheJobDuringItsCompileLetsGoOfEverything)
{
    WatchedWait wait;
    ScriptedPrompts prompts;
    prompts.answer(PromptAnswer::Yes);
    TJob job(Spot(QStringLiteral("stopped.frs")));
    Small(job);
    // Stop is called from inside the compile's wait on the GUI thread, the same nesting a Stop
    // from the batch window would cause.
    wait.during = [&] { job.Stop(); };
    job.Start();
    ASSERT_TRUE(PumpUntil([&] { return !wait.threads.empty() && job.State == JobState::Idle; }));
    // The library built for the stopped job must still be released, which shows up as an empty
    // record list.
    ASSERT_TRUE(PumpUntil([&] { return LibManager()->Records().empty(); }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stoppeda.jpg"))));
}
