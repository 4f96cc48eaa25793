#pragma once
// The two clip dialogs of the escape-time window:
// - TAVIparamForm ("Julia/params animations"): start and end values of the parameters P1..P4
//   and of the Julia seed, moved linearly together by the writer's parameter loop;
// - TIterForm ("Iteration movie"): a falling list of iteration limits taken from the kept
//   values of the rendered image, previewed back and forth in the window by recolouring (a
//   timer steps it, nothing is recalculated), and written by the writer's iteration loop.
// Their number rules are plain functions, so the tests check them without the dialogs.
#include "production/frameloops.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class TBaseFractal;
class TSpinButton;

// ---- parameter values ---------------------------------------------------------------------------

// A parameter text as a number: empty or not a number gives 0.
double ParamTextValue(const QString &text);
// The value an edit keeps on leaving it: the text's value, magnitudes below 0.001 become 0,
// then clamped into -9999 .. 9999.
double ParamEditValue(const QString &text);
// A spin step from the edit's text: its value plus step; magnitudes below 0.001 become 0; a
// step up ends at 10000 at most, a step down at -9999 at least.
double ParamSpinValue(const QString &text, double step);
// Whether a typed character may enter a parameter edit holding text (digits, backspace, the
// clipboard keys, one "-" and one ".").
bool ParamKeyAccepted(const QString &text, QChar key);

class TAVIparamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAVIparamForm(TBaseFractal *document, QWidget *parent = nullptr);
    static TAVIparamForm *CreateForFractal(TBaseFractal *document, QWidget *parent = nullptr)
    {
        return new TAVIparamForm(document, parent);
    }

    // from (column 1) and to (column 2) of each record; written by the edits.
    TParamAnimationTable Table{};

    // What showing does: enabling by the formula and the Julia mode, values from the document.
    void Prepare();
    // "Create &AVI": the writer with the table, kind 5.
    void CreateAvi();

    // The edit of a record (0..7, 9, 10) and column (1 from, 2 to); nullptr for others.
    QLineEdit *Edit(int record, int column) const;
    // Leaving an edit / one spin step (the first button of a pair steps 0.1, the second 0.01).
    void EditExit(QLineEdit *edit);
    void SpinStep(QLineEdit *edit, double step);
    QWidget *JuliaTab() const { return juliaTab_; }
    QWidget *ParamsTab() const { return paramsTab_; }
    QPushButton *CreateButton() const { return createButton_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TParamEdit
    {
        QLineEdit *Edit = nullptr;
        int Record = 0, Column = 1;
        bool ArrowKeys = false;
        QList<QWidget *> Controls; // the edit and its spin buttons
    };
    TParamEdit *Find(QObject *edit);
    void Show(TParamEdit &e);
    // A row of two edits ("from" and "to"); each flag gives that edit the arrow keys.
    void AddRow(QWidget *page, class QGridLayout *grid, int row, const QString &label, int record,
                const char *fromName, const char *toName, bool fromArrows, bool toArrows);

    TBaseFractal *document_ = nullptr;
    std::vector<TParamEdit> edits_;
    QTabWidget *tabs_ = nullptr;
    QWidget *juliaTab_ = nullptr, *paramsTab_ = nullptr;
    QPushButton *createButton_ = nullptr;
};

// ---- iteration clip -------------------------------------------------------------------------------

// Most entries of an iteration list.
constexpr int kMaxIterationList = 10001;

struct TIterationRange
{
    int32_t Min = 0, Max = 0;
};
// The range of the non-zero values of an image of width x height (value(x, y)), starting from
// min = maxIter and max = 0; values are clamped into the int32 range before rounding; then
// min is lowered by one when above 0.
TIterationRange IterationRange(int32_t width, int32_t height, int32_t maxIter,
                               const std::function<float(int32_t, int32_t)> &value);
TIterationRange IterationRange(const TBaseFractal &document);
// The limits from max down to (not including) min, each step about 1/acceleration of the
// current value but at least 1; at most kMaxIterationList entries.
std::vector<int32_t> BuildIterationList(int32_t min, int32_t max, int32_t acceleration);
// One step of the back-and-forth play over entries 0..last.
void AdvancePlay(int32_t &position, bool &forward, int32_t last);

class TIterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TIterForm(TBaseFractal *document, QWidget *parent = nullptr);
    ~TIterForm() override;
    static TIterForm *CreateForFractal(TBaseFractal *document, QWidget *parent = nullptr)
    {
        return new TIterForm(document, parent);
    }

    // Rebuilds the list from the range and the acceleration; restarts the preview when the list
    // has two limits or more.
    void BuildIterationList();
    // One preview step (the timer calls it).
    void PreviewStep();
    // "&Render": the writer with the list, kind 3.
    void Render();

    const std::vector<int32_t> &List() const { return list_; }
    int32_t LastIndex() const { return static_cast<int32_t>(list_.size()) - 1; }
    int32_t PlayPosition() const { return position_; }
    bool PlayForward() const { return forward_; }
    bool PreviewRunning() const { return running_; }
    TIterationRange Range() const { return range_; }
    QSlider *SpeedBar() const { return trackBar1_; }
    QSlider *AccelerationBar() const { return trackBar3_; }
    QSlider *ProcessingBar() const { return trackBar2_; }
    QLabel *FrameLabel() const { return label3_; }
    QPushButton *RenderButton() const { return renderButton_; }
    QTimer &PreviewTimer() { return timer_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StopPreview();
    void StartPreview();

    TBaseFractal *document_ = nullptr;
    std::vector<int32_t> list_;
    TIterationRange range_;
    int32_t position_ = 0;
    bool forward_ = true;
    bool running_ = false;
    bool closed_ = false;
    QTimer timer_;
    QSlider *trackBar1_ = nullptr, *trackBar2_ = nullptr, *trackBar3_ = nullptr;
    QLabel *label3_ = nullptr;
    QPushButton *renderButton_ = nullptr;
};
