#include "production/batchjob.h"

#include "engine/imagesave.h"
#include "platform/inifile.h"
#include "production/jobthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

// ---- options record ------------------------------------------------------------------------

int ImageFormatToIni(int format)
{
    switch (format) {
    case ifGIF: return 2;
    case ifBMP: return 3;
    case ifPNG: return 4;
    default: return 1;
    }
}

int ImageFormatFromIni(int code)
{
    switch (code) {
    case 2: return ifGIF;
    case 3: return ifBMP;
    case 4: return ifPNG;
    default: return ifJPEG;
    }
}

QString ImageFormatExtension(int format)
{
    switch (format) {
    case ifBMP: return QStringLiteral(".bmp");
    case ifGIF: return QStringLiteral(".gif");
    case ifPNG: return QStringLiteral(".png");
    default: return QStringLiteral(".jpg");
    }
}

TGroupData GroupIniDefaults()
{
    return TGroupData{};
}

TGroupData GroupFormDefaults()
{
    TGroupData d;
    d.Thumbnails = true;
    d.SizeThumb = 2;
    d.NameType = 1;
    d.Images = true;
    d.IterCount = 100000;
    d.PutSign = true;
    return d;
}

const std::array<QSize, 11> ThumbnailSizes = {
    QSize(64, 64),   QSize(128, 128), QSize(150, 150), QSize(200, 150), QSize(200, 200), QSize(256, 256),
    QSize(300, 300), QSize(320, 240), QSize(350, 350), QSize(400, 300), QSize(400, 400),
};

namespace {
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
} // namespace

QString IniDateText(const QDateTime &t) { return t.date().toString(kDateFormat); }
QString IniTimeText(const QDateTime &t) { return t.time().toString(kTimeFormat); }

QDateTime ParseIniDateTime(const QString &date, const QString &time)
{
    const QDate d = QDate::fromString(date.trimmed(), kDateFormat);
    QTime t = QTime::fromString(time.trimmed(), kTimeFormat);
    if (!t.isValid())
        t = QTime::fromString(time.trimmed(), QStringLiteral("H:mm:ss"));
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t);
}

TGroupData ReadGroupData(const IniFile &ini, const QString &s, const TGroupData &def, bool withDate)
{
    TGroupData d;
    d.Thumbnails = ini.readBool(s, QStringLiteral("Thumbnails"), def.Thumbnails);
    d.SizeThumb = std::clamp(ini.readInteger(s, QStringLiteral("SizeThumb"), def.SizeThumb), 0, 10);
    d.BestFitTb = ini.readBool(s, QStringLiteral("BestFitTb"), def.BestFitTb);
    d.PathThumb = ini.readString(s, QStringLiteral("PathThumb"), def.PathThumb);
    d.AntiThumbL = std::clamp(ini.readInteger(s, QStringLiteral("AntiThumbL"), def.AntiThumbL), 0, 3);
    d.JpegThumb = std::clamp(ini.readInteger(s, QStringLiteral("JpegThumb"), def.JpegThumb), 0, 100);
    d.NameType = ini.readInteger(s, QStringLiteral("NameType"), def.NameType) == 1 ? 1 : 0;
    d.NameThumb = ini.readString(s, QStringLiteral("NameThumb"), def.NameThumb);
    d.Images = ini.readBool(s, QStringLiteral("Images"), def.Images);
    d.SizeImageW = ini.readInteger(s, QStringLiteral("SizeImageW"), def.SizeImageW);
    d.SizeImageH = ini.readInteger(s, QStringLiteral("SizeImageH"), def.SizeImageH);
    d.BestFitIm = ini.readBool(s, QStringLiteral("BestFitIm"), def.BestFitIm);
    d.PathImage = ini.readString(s, QStringLiteral("PathImage"), def.PathImage);
    d.AntiImageL = std::clamp(ini.readInteger(s, QStringLiteral("AntiImageL"), def.AntiImageL), 0, 3);
    d.PutSign = ini.readBool(s, QStringLiteral("PutSign"), def.PutSign);
    d.SignText = ini.readString(s, QStringLiteral("SignText"), def.SignText);
    d.JpegImage = std::clamp(ini.readInteger(s, QStringLiteral("JpegImage"), def.JpegImage), 0, 100);
    d.IterCount = ini.readInteger(s, QStringLiteral("IterCount"), def.IterCount);
    d.ImageFormat = static_cast<uint8_t>(
        ImageFormatFromIni(ini.readInteger(s, QStringLiteral("ImageFormat"), ImageFormatToIni(def.ImageFormat))));
    if (withDate) {
        const QDateTime t = ParseIniDateTime(ini.readString(s, QStringLiteral("StartDate"), QString()),
                                             ini.readString(s, QStringLiteral("StartTime"), QString()));
        d.StartDateTime = t.isValid() ? t : QDateTime::currentDateTime();
    } else {
        d.StartDateTime = def.StartDateTime;
    }
    return d;
}

void WriteGroupData(IniFile &ini, const QString &s, const TGroupData &d, bool withDate)
{
    ini.writeBool(s, QStringLiteral("Thumbnails"), d.Thumbnails);
    ini.writeInteger(s, QStringLiteral("SizeThumb"), d.SizeThumb);
    ini.writeBool(s, QStringLiteral("BestFitTb"), d.BestFitTb);
    ini.writeString(s, QStringLiteral("PathThumb"), d.PathThumb);
    ini.writeInteger(s, QStringLiteral("AntiThumbL"), d.AntiThumbL);
    ini.writeInteger(s, QStringLiteral("JpegThumb"), d.JpegThumb);
    ini.writeInteger(s, QStringLiteral("NameType"), d.NameType);
    ini.writeString(s, QStringLiteral("NameThumb"), d.NameThumb);
    ini.writeBool(s, QStringLiteral("Images"), d.Images);
    ini.writeInteger(s, QStringLiteral("SizeImageW"), d.SizeImageW);
    ini.writeInteger(s, QStringLiteral("SizeImageH"), d.SizeImageH);
    ini.writeBool(s, QStringLiteral("BestFitIm"), d.BestFitIm);
    ini.writeString(s, QStringLiteral("PathImage"), d.PathImage);
    ini.writeInteger(s, QStringLiteral("AntiImageL"), d.AntiImageL);
    ini.writeBool(s, QStringLiteral("PutSign"), d.PutSign);
    ini.writeString(s, QStringLiteral("SignText"), d.SignText);
    ini.writeInteger(s, QStringLiteral("JpegImage"), d.JpegImage);
    if (withDate) {
        ini.writeString(s, QStringLiteral("StartDate"), IniDateText(d.StartDateTime));
        ini.writeString(s, QStringLiteral("StartTime"), IniTimeText(d.StartDateTime));
    }
    ini.writeInteger(s, QStringLiteral("IterCount"), d.IterCount);
    ini.writeInteger(s, QStringLiteral("ImageFormat"), ImageFormatToIni(d.ImageFormat));
}

// ---- texts -----------------------------------------------------------------------------------

QString ScheduleText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString JobElapsedText(uint32_t ms)
{
    const uint32_t s = (ms / 1000) % 86400;
    return QString::asprintf("%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

QString ProgressText(qintptr perMille, qintptr stage)
{
    const double v = static_cast<double>(perMille) * 0.1;
    switch (stage) {
    case 0: return QString::asprintf("%5.1f%%", v);
    case 1: case 2: case 3: return QString::asprintf("step %d: %5.1f%%", static_cast<int>(stage), v);
    default: return QString();
    }
}

QString SpotTypeText(const QString &path)
{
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
    const int64_t x = spotX > 0 ? spotX : 300;
    const int64_t y = spotY > 0 ? spotY : 300;
    if (std::nearbyint(static_cast<double>(y * boxW) / static_cast<double>(x)) == boxH)
        return QSize(boxW, boxH);
    const int w = std::min(boxW, boxH);
    const double h = std::nearbyint(static_cast<double>(y * w) / static_cast<double>(x));
    return QSize(w, static_cast<int>(std::clamp(h, 1.0, 1e9)));
}

int StateImage(JobState s)
{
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
    Row.Text = spotName.toLower();
    Row.Type = SpotTypeText(spotName);
}

TJob::~TJob()
{
    StopThread();
}

uint32_t TJob::TickCount()
{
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
    notifier_ = std::make_unique<TJobNotifier>(this);
    Window = notifier_->Handle();
    Thread = std::make_unique<TJobThread>(SpotName, Data, Window);
    SetState(JobState::Running);
    Changed();
}

void TJob::LoadFromIni(const IniFile &ini, const QString &section)
{
    SpotName = ini.readString(section, QStringLiteral("Name"), QString());
    Row.Text = SpotName.toLower();
    Row.Type = SpotTypeText(SpotName);
    Data = ReadGroupData(ini, section, GroupIniDefaults(), true);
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
        StartTick = TickCount();
        SetState(JobState::Running);
        Row.Done = QStringLiteral("0%");
        Changed();
        break;
    case UM_RENDER_PROGRESS: {
        const QString t = ProgressText(wParam, lParam);
        if (!t.isEmpty())
            Row.Done = t;
        Changed();
        break;
    }
    case UM_RENDER_DONE:
        Row.Done = QStringLiteral("100%");
        break;
    case UM_JOB_SAVING:
        Row.Done = QStringLiteral("Saving");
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
    default: break;
    }
}
