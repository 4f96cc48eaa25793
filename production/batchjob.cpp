/*
 * Implements the batch job: text helpers for its list row (schedule time, elapsed time, progress,
 * spot type, state image), a fit of the output size, and TJob's changes of state. Start makes a
 * private notifier object and hands its handle to a TJobThread, which posts messages to it. The
 * notifier passes each message to Notify, which updates Row and State and calls Changed so
 * OnStateChange can show the change. Start, Stop and Schedule all end the current run through
 * StopThread before setting the new state. LoadFromIni and SaveToIni keep the name, state and
 * group data in one ini section.
 */
#include "production/batchjob.h"

#include "engine/customfractal.h"
#include "engine/imagesave.h"
#include "platform/inifile.h"
#include "production/jobthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

// ---- texts -----------------------------------------------------------------------------------

QString ScheduleText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString JobElapsedText(uint32_t ms)
{
    // Time wraps at one day: 90061000 ms gives 90061 s, which modulo 86400 is 3661 and shows as
    // 01:01:01.
    const uint32_t s = (ms / 1000) % 86400;
    return QString::asprintf("%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

QString ProgressText(qintptr perMille, qintptr stage)
{
    // perMille counts tenths of a percent, so 523 gives " 52.3%" at stage 0 and "step 2:  52.3%"
    // at stage 2. Any other stage gives an empty text, which Notify ignores.
    const double v = static_cast<double>(perMille) * 0.1;
    switch (stage) {
    case 0: return QString::asprintf("%5.1f%%", v);
    case 1: case 2: case 3: return QString::asprintf("step %d: %5.1f%%", static_cast<int>(stage), v);
    default: return QString();
    }
}

QString SpotTypeText(const QString &path)
{
    // The tests run in order and the last match wins, so "a.frs.fri" is an IFS spot. An extension
    // counts anywhere in the name, and no match gives an empty type.
    const QString l = path.toLower();
    QString t;
    if (l.contains(QStringLiteral(".frs"))) t = QStringLiteral("Fractal spot");
    if (l.contains(QStringLiteral(".fri"))) t = QStringLiteral("IFS spot");
    if (l.contains(QStringLiteral(".fr3"))) t = QStringLiteral("Attractor spot");
    if (l.contains(QStringLiteral(".fr4"))) t = QStringLiteral("Quaternion spot");
    if (l.contains(QStringLiteral(".fro"))) t = QStringLiteral("Orbita spot");
    return t;
}

QSize FitSize(int boxW, int boxH, bool bestFit, int spotX, int spotY)
{
    if (!bestFit)
        return QSize(boxW, boxH);
    // A spot size that is not positive counts as 300, so it is treated as square. The 64-bit
    // products keep y * boxW from overflowing int.
    const int64_t x = spotX > 0 ? spotX : 300;
    const int64_t y = spotY > 0 ? spotY : 300;
    if (std::nearbyint(static_cast<double>(y * boxW) / static_cast<double>(x)) == boxH)
        return QSize(boxW, boxH);
    // When the box does not have the spot's aspect, the width becomes the smaller box side and the
    // height follows the aspect. For a 800x600 box and a 400x200 spot, 200*800/400 = 400 is not
    // 600, so w = 600, h = 200*600/400 = 300, giving 600x300.
    const int w = std::min(boxW, boxH);
    const double h = std::nearbyint(static_cast<double>(y * w) / static_cast<double>(x));
    // The clamp keeps the height at 1 or more, even for a very wide spot.
    return QSize(w, static_cast<int>(std::clamp(h, 1.0, 1e9)));
}

int StateImage(JobState s)
{
    // The image index order differs from the enum order; done is image 1.
    switch (s) {
    case JobState::Idle: return 0;
    case JobState::Scheduled: return 2;
    case JobState::Running: return 3;
    case JobState::Queued: return 4;
    case JobState::Done: return 1;
    case JobState::Error: return 5;
    }
    return 0;
}

// ---- notification window ---------------------------------------------------------------------

class TJobNotifier : public QObject
{
public:
    explicit TJobNotifier(TJob *job) : job_(job) { handle_ = RegisterWindow(this); }
    ~TJobNotifier() override { UnregisterWindow(handle_); }
    TWindowHandle Handle() const { return handle_; }

protected:
    bool event(QEvent *e) override
    {
        // Only UM messages are handed to the job; every other event goes to QObject.
        if (UmEvent *m = AsUmEvent(e)) {
            job_->Notify(m->message(), m->wParam, m->lParam);
            return true;
        }
        return QObject::event(e);
    }

private:
    TJob *job_;
    TWindowHandle handle_ = 0;
};

// ---- the job ---------------------------------------------------------------------------------

TJob::TJob(const QString &spotName) : SpotName(spotName)
{
    Row.Text = spotName;
    Row.Type = SpotTypeText(spotName);
}

TJob::~TJob()
{
    StopThread();
}

uint32_t TJob::TickCount()
{
    // The clock starts on the first call. Because the count is uint32_t, the unsigned difference
    // in the UM_JOB_DONE case stays right across one wrap.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(clock.elapsed());
}

void TJob::Changed()
{
    if (OnStateChange)
        OnStateChange(*this);
}

void TJob::SetState(JobState s)
{
    State = s;
    // Setting the image together with the state keeps the row icon in step with State.
    Row.Image = StateImage(s);
}

void TJob::StopThread()
{
    // Terminate cancels a save hand-over that waits for this (GUI) thread, so waiting here
    // cannot deadlock. The run's notification window goes with it: whatever the old run still
    // had on its way is dropped.
    if (Thread) {
        Thread->Terminate();
        Thread->WaitFor();
        Thread.reset();
    }
    notifier_.reset();
    Window = 0;
}

void TJob::Enqueue()
{
    // Enqueue leaves a running job as it is.
    if (State == JobState::Running)
        return;
    SetState(JobState::Queued);
    Changed();
}

void TJob::Stop()
{
    StopThread();
    Row.Done.clear();
    Row.State.clear();
    SetState(JobState::Idle);
    Changed();
}

void TJob::Schedule(const QDateTime &now)
{
    // A job is due when its start time is not after now. A due running job keeps running, but a
    // running job with a later start is stopped and scheduled.
    const bool due = now >= Data.StartDateTime;
    if (due && State == JobState::Running)
        return;
    StopThread();
    Row.Done.clear();
    if (due) {
        SetState(JobState::Queued);
        Row.State.clear();
    } else {
        SetState(JobState::Scheduled);
        Row.State = ScheduleText(Data.StartDateTime);
    }
    Changed();
}

void TJob::Start()
{
    StopThread();
    // The notifier must exist first because the thread gets its handle.
    notifier_ = std::make_unique<TJobNotifier>(this);
    Window = notifier_->Handle();
    Thread = std::make_unique<TJobThread>(SpotName, Data, Window);
    SetState(JobState::Running);
    Changed();
}

void TJob::LoadFromIni(const IniFile &ini, const QString &section)
{
    SpotName = ini.readString(section, QStringLiteral("Name"), QString());
    Row.Text = SpotName;
    Row.Type = SpotTypeText(SpotName);
    Data = ReadGroupData(ini, section, GroupIniDefaults(), true);
    // Stored values 2 and 3 both load as queued, and any unknown value loads as idle.
    switch (ini.readInteger(section, QStringLiteral("State"), 0)) {
    case 1: SetState(JobState::Scheduled); break;
    case 2: case 3: SetState(JobState::Queued); break;
    case 4: SetState(JobState::Done); break;
    case 5: SetState(JobState::Error); break;
    default: SetState(JobState::Idle); break;
    }
    Changed();
}

void TJob::SaveToIni(IniFile &ini, const QString &section) const
{
    ini.writeString(section, QStringLiteral("Name"), SpotName);
    ini.writeInteger(section, QStringLiteral("State"), static_cast<int>(State));
    WriteGroupData(ini, section, Data, true);
}

void TJob::Notify(int message, qintptr wParam, qintptr lParam)
{
    auto fail = [this](const QString &done, const QString &state) {
        SetState(JobState::Error);
        Row.Done = done;
        Row.State = state;
        Changed();
    };
    switch (message) {
    case UM_RENDER_STARTED:
        // Elapsed time counts from the render start, not from Start.
        StartTick = TickCount();
        SetState(JobState::Running);
        Row.Done = QStringLiteral("0%");
        Changed();
        break;
    case UM_RENDER_PROGRESS: {
        const QString t = ProgressText(wParam, lParam);
        // An empty progress text keeps the old Done text, but the row is still refreshed.
        if (!t.isEmpty())
            Row.Done = t;
        Changed();
        break;
    }
    case UM_RENDER_DONE:
        Row.Done = QStringLiteral("100%");
        Changed();
        break;
    case UM_JOB_SAVING:
        Row.Done = QStringLiteral("Saving");
        Changed();
        break;
    case UM_JOB_PHASE:
        Row.State = wParam == 1 ? QStringLiteral("thumbnail")
                    : wParam == 2 ? QStringLiteral("full image")
                                  : QStringLiteral("preparing...");
        Changed();
        break;
    case UM_JOB_DONE:
        SetState(JobState::Done);
        Row.Done = QStringLiteral("100%");
        Row.State = JobElapsedText(TickCount() - StartTick);
        Changed();
        break;
    case UM_JOB_FILE_MISSING: fail(QString(), QStringLiteral("file not found")); break;
    case UM_JOB_EXCEPTION: fail(QString(), QStringLiteral("exception")); break;
    case UM_JOB_NO_THUMB_PATH: fail(QStringLiteral("thumb"), QStringLiteral("path not exist")); break;
    case UM_JOB_NO_IMAGE_PATH: fail(QStringLiteral("image"), QStringLiteral("path not exist")); break;
    case UM_JOB_NO_RENDER: {
        // wParam carries the render problem; when it has no text, the row shows "no image".
        const QString why = RenderProblemText(static_cast<TRenderProblem>(wParam));
        fail(QString(), why.isEmpty() ? QStringLiteral("no image") : why);
        break;
    }
    default: break;
    }
}
