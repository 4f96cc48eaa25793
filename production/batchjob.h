#pragma once
// Batch rendering jobs: the options record of a job (TGroupData), its state, its ini form in
// group.ini and fractal.ini, and TJob, which runs one spot file through a TJobThread and keeps
// the texts of its row in the batch window.
//
// A job reports through a small notification object registered as a window handle; the job's
// worker and the render thread of its document post to that handle. A new handle is made for
// every run, so messages left over from a stopped run are dropped on arrival.
#include "engine/messages.h"
#include "production/groupdata.h"

#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class IniFile;
class TJobThread;

// Messages of a job's worker to its notification window.
enum TJobMessage : int {
    UM_JOB_SAVING = 1891,
    UM_JOB_PHASE = 1892,
    UM_JOB_DONE = 1893,
    UM_JOB_FILE_MISSING = 1894,
    UM_JOB_EXCEPTION = 9122,
    UM_JOB_NO_THUMB_PATH = 9123,
    UM_JOB_NO_IMAGE_PATH = 9124,
    UM_JOB_NO_RENDER = 9125, // wParam: the TRenderProblem of a render that made nothing
};

// "dd/MM/yyyy HH:mm:ss" of the scheduled start, as the job's row shows it.
QString ScheduleText(const QDateTime &t);
// "hh:mm:ss" of an elapsed time; hours wrap at 24.
QString JobElapsedText(uint32_t milliseconds);
// The "%Done" text of a progress message; empty (leave the text) for an unknown stage.
QString ProgressText(qintptr perMille, qintptr stage);
// "Fractal spot", "IFS spot", ... for a spot path; empty when no kind matches.
QString SpotTypeText(const QString &path);

// The size rule of a thumbnail or an image box for a spot of size (x, y); a spot size of 0
// or less is taken as 300. Products in 64 bits, halves to even.
QSize FitSize(int boxW, int boxH, bool bestFit, int spotX, int spotY);

enum class JobState : uint8_t { Idle = 0, Scheduled = 1, Running = 2, Queued = 3, Done = 4, Error = 5 };
// The image of a state in the list's state images.
int StateImage(JobState s);

// The texts and image the job's row shows. The row's own text is the spot path in its own case.
struct TJobRow
{
    QString Text;
    QString Type;
    QString Done;  // "%Done"
    QString State; // "State"
    int Image = 0;
};

class TJobNotifier;

class TJob
{
public:
    explicit TJob(const QString &spotName);
    ~TJob(); // stops and frees the thread, releases the notification window
    TJob(const TJob &) = delete;
    TJob &operator=(const TJob &) = delete;

    uint32_t StartTick = 0;
    std::unique_ptr<TJobThread> Thread;
    TWindowHandle Window = 0;
    TJobRow Row;
    QString SpotName; // the real path, case kept
    TGroupData Data;
    JobState State = JobState::Idle;
    std::function<void(TJob &)> OnStateChange;

    void Enqueue();
    void Stop();
    void Schedule(const QDateTime &now = QDateTime::currentDateTime());
    void Start();
    void LoadFromIni(const IniFile &ini, const QString &section);
    void SaveToIni(IniFile &ini, const QString &section) const;

    // Handles one message of the notification window (also callable directly).
    void Notify(int message, qintptr wParam, qintptr lParam);

    // Milliseconds of a steady clock (32 bits, wraps).
    static uint32_t TickCount();

private:
    void Changed();
    void SetState(JobState s);
    void StopThread();
    std::unique_ptr<TJobNotifier> notifier_;
};
