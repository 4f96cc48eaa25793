#pragma once
// TAVISetup ("AVI setup"): the one writer of every animation. An animation dialog creates it
// for a document, sets the kind, the enable mask, the frame count and the inputs of the kind's
// frame loop, shows it modally and frees it. "Start rendering" runs the loop and writes every
// frame either into an AVI file (TAviWriter, through the codec chooser) or as numbered image
// files ANIM/anmNNNNN.ext in the profile folder.
//
// The outputs and the free-space query are replaceable (and "Play AVI" goes through the shared
// desktop opener, app/desktopopener.h), so tests drive a whole run offscreen through the prompts
// seam.
#include "production/aviwriter.h"
#include "production/frameloops.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class TCustomFractal;
class T3dFractal;

// Where an AVI run writes its frames: TAviWriter, or a stand-in in the tests.
class IAviOutput
{
public:
    virtual ~IAviOutput() = default;
    virtual TAviOpenStage Open(const QString &fileName, int width, int height, int rate,
                               const TAviCodecChoice &choice) = 0;
    // bits: height rows of width x 3 bytes, bottom row first. Returns an error code (0 = ok).
    virtual int WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height) = 0;
    virtual int Close() = 0;
    virtual int ErrorCode() const = 0;
};
using TAviOutputFactory = std::function<std::unique_ptr<IAviOutput>()>;
// Replaces the output of AVI runs (an empty factory: TAviWriter again).
void SetAviOutputFactory(TAviOutputFactory factory);

// Free bytes on the drive of a folder (-1 when unknown).
using TFreeSpaceQuery = std::function<int64_t(const QString &folder)>;
void SetFreeSpaceQuery(TFreeSpaceQuery query); // empty: the file system's answer

// The disk estimate of an AVI run: (frames + 1) x trunc(0.6 x width x height), in 64 bits.
int64_t AviDiskEstimate(int64_t frames, int64_t width, int64_t height);
// The name of frame file number n: "anm" + five digits ("anm00042"), the full number from
// 100000 on, + the extension of the format (1 ".bmp", 2 ".jpg", 3 ".gif", 4 ".png").
QString FrameFileName(int64_t number, int format);

// The codec chooser's settings, kept for the whole program run.
TAviCodecChoice &AviCompressOptions();

class TAVISetup : public QDialog, private IFrameLoopHost
{
    Q_OBJECT
public:
    // The writer of an animation of document; owner is the window that created it (its
    // closing ends a run). With a T3dFractal the document is the 3D object as well.
    static TAVISetup *CreateForFractal(QWidget *owner, TCustomFractal *document);
    // The same for a zoom animation with its key nodes (at most kMaxZoomNodes are kept).
    static TAVISetup *CreateForNodes(QWidget *owner, int splineMode, const std::vector<TZoomNode> &nodes,
                                     TCustomFractal *document);
    ~TAVISetup() override;

    // ---- set by the creator before showing ------------------------------------------------
    int32_t AnimationKind = 0;
    unsigned EnableMask = 0; // bit 0: "Advanced AVI setup:", bit 1: the frame count
    int32_t Direction = 0;   // kinds 10 and 11
    TAnimationInputs Inputs; // what the kind's loop reads
    void SetFrameCount(int32_t n);

    // ---- state ----------------------------------------------------------------------------
    QString AviFileName() const { return aviFileName_; }
    bool IsRunningAnimation() const { return running_; }
    int32_t FrameFileNumber() const { return frameFileNumber_; }
    int FrameFormat() const { return frameFormat_; }
    int AviError() const { return aviError_; }
    QString AnimFolder() const { return animFolder_; }

    // ---- commands (the buttons) -----------------------------------------------------------
    void StartRendering();        // "Start rendering"
    void CloseOrStop();           // "Close" / "Stop"
    void Stop() { running_ = false; }
    void CycleFrameFormat();      // the frame format button
    void PlayAvi();               // "Play AVI"
    void SetSaveSeparateFrames(bool on);

    // Writes the document's current image as one frame (AVI position or the next frame file).
    bool WriteFrame(int64_t position) override;

    // The controls, for the tests.
    QSpinBox *FrameRateEdit() const { return spinEdit2_; }
    QSlider *TimeOfFrameBar() const { return trackBar1_; }
    QSpinBox *FrameCountEdit() const { return spinEdit1_; }
    QCheckBox *SeparateFramesBox() const { return checkBox1_; }
    QPushButton *FormatButton() const { return bitBtn1_; }
    QPushButton *StartButton() const { return button1_; }
    QPushButton *CloseButton() const { return button2_; }
    QPushButton *PlayButton() const { return button3_; }
    QGroupBox *AdvancedGroup() const { return groupBox1_; }
    QProgressBar *Progress() const { return gauge2_; }
    QLabel *FrameText() const { return st1_; }

    void reject() override; // Esc and "Close": during a run, Stop

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TAVISetup(QWidget *owner, TCustomFractal *document);
    void BuildControls();
    void PrepareShowing(); // the state of a new showing
    void EnterRunning(const QString &name);
    void LeaveRunning(const QString &createdName);
    void RunFrameFiles();
    void RunAvi();
    void RunLoop(const QString &stoppedText);
    bool SaveFrameFile();
    bool ChooseCodec(int width, int height);
    void SavePosition();

    // IFrameLoopHost
    bool Running() const override { return running_; }
    int AviErrorCode() const override { return aviError_; }
    int32_t FrameCount() const override;
    int32_t TimeOfFrame() const override;
    void SetProgressMax(int32_t max) override;
    void SetProgress(int32_t position) override;
    void ShowFrameNumber(int32_t k) override;
    bool WaitForRender() override;
    void PumpOnce() override;

    // The owner holds the document: once it is gone, so is the document.
    bool OwnerGone() const { return hadOwner_ && owner_.isNull(); }
    QPointer<QObject> owner_;
    bool hadOwner_ = false;
    TCustomFractal *document_ = nullptr;
    T3dFractal *object3D_ = nullptr;
    bool documentGone_ = false;
    QString aviFileName_;
    QString saveDialogName_ = QStringLiteral("untitled");
    QString saveDialogFolder_;
    bool running_ = false;
    bool inRun_ = false;
    // The settings of the run under way, taken at its start.
    int32_t runFrameCount_ = 0;
    int32_t runTimeOfFrame_ = 1;
    int32_t runFrameRate_ = 15;
    int32_t frameWidth_ = 0, frameHeight_ = 0;
    int32_t frameFileNumber_ = 0;
    QString animFolder_;
    int frameFormat_ = 1;
    int aviError_ = 0;
    bool aviRun_ = false;
    std::unique_ptr<IAviOutput> output_;

    QGroupBox *groupBox1_ = nullptr;
    QSpinBox *spinEdit2_ = nullptr;
    QSlider *trackBar1_ = nullptr;
    QLabel *frameCountLabel_ = nullptr;
    QSpinBox *spinEdit1_ = nullptr;
    QCheckBox *checkBox1_ = nullptr;
    QPushButton *bitBtn1_ = nullptr;
    QPushButton *button1_ = nullptr;
    QPushButton *button2_ = nullptr;
    QPushButton *button3_ = nullptr;
    QProgressBar *gauge2_ = nullptr;
    QLabel *st1_ = nullptr;
    QLabel *label16_ = nullptr;
};

// The codec chooser: the encoders that work at the frame size, and the quality, key-frame
// and data-rate settings the chosen one takes. Accepting stores the choice in AviCompressOptions.
class TAviCodecChooser : public QDialog
{
    Q_OBJECT
public:
    TAviCodecChooser(QWidget *parent, int width, int height);
    // The list of encoders shown (names), for the tests.
    QStringList Codecs() const { return codecs_; }
    QSlider *QualitySlider() const { return quality_; }
    QLabel *QualityLabel() const { return qualityLabel_; }
    void SelectCodec(const QString &name);
    TAviCodecChoice Choice() const;
    void accept() override;

private:
    void UpdateAbilities();
    QStringList codecs_;
    class QComboBox *list_ = nullptr;
    QSlider *quality_ = nullptr;
    QLabel *qualityLabel_ = nullptr;
    QCheckBox *keyFrames_ = nullptr;
    QSpinBox *keyFrameEvery_ = nullptr;
    QCheckBox *dataRate_ = nullptr;
    QSpinBox *dataRateValue_ = nullptr;
};
