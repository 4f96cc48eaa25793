/*
 * Implements the two clip dialogs of the escape-time window and the number rules they use.
 * TAVIparamForm keeps one TParamEdit per edit, each naming a Table record and column; leaving an
 * edit, pressing a spin button or an arrow key writes the parsed value into Table and shows it
 * back formatted, and "Create &AVI" hands Table to a modal TAVISetup. TIterForm, on each show made
 * by the program, takes the image's iteration range, builds a falling list of limits and previews
 * it with a single-shot timer that recolours the document to one limit per tick. Rendering stops
 * the preview, restores the full colouring, hands the list to the writer and restarts the preview
 * afterwards.
 */
#include "production/aviparamform.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/selecthelpers.h"
#include "app/spinbutton.h"
#include "engine/basefractal.h"
#include "engine/orbitfractal.h"
#include "engine/prompts.h"
#include "kernels/formulatable.h"
#include "platform/inifile.h"
#include "platform/numtext.h"
#include "production/avisetup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// Formula number for which Prepare enables every edit and both tabs instead of deciding by the
// formula's parameter pairs and Julia mode.
constexpr int kUserFormula = 3000;

// The settings file that holds the TIterForm window place under the "IterForm" section.
QString SettingsFile() { return ProfileFolder + QStringLiteral("fractal.ini"); }

} // namespace

// ---- parameter values ---------------------------------------------------------------------------

double ParamTextValue(const QString &text)
{
    // Parsed as long double; empty text, text TextToFloat rejects and non-finite results all give
    // 0.
    long double v = 0;
    if (text.trimmed().isEmpty() || !TextToFloat(text, v) || !std::isfinite(v))
        return 0;
    return static_cast<double>(v);
}

double ParamEditValue(const QString &text)
{
    // Example: "0.0004" gives 0 and "12345" gives 9999; the tiny-value cut comes before the clamp.
    double v = ParamTextValue(text);
    if (std::fabs(v) < 0.001)
        v = 0;
    return std::clamp(v, -9999.0, 9999.0);
}

double ParamSpinValue(const QString &text, double step)
{
    // The step is added to the parsed text, not to the stored record, so typed text that was not
    // yet committed is stepped too. Example: "9999.95" stepped by 0.1 gives 10000.05, cut to
    // 10000; "0.005" stepped by -0.01 gives -0.005, which becomes 0.
    double v = ParamTextValue(text) + step;
    if (std::fabs(v) < 0.001)
        v = 0;
    // Only the bound in the direction of the step applies: "-20000" stepped up by 0.1 stays at
    // -19999.9.
    if (step > 0 && v > 10000)
        v = 10000;
    if (step < 0 && v < -9999)
        v = -9999;
    return v;
}

bool ParamKeyAccepted(const QString &text, QChar key)
{
    const char16_t c = key.unicode();
    // Digits and the listed control codes are accepted whatever the text holds; the caret position
    // is not looked at.
    if (key.isDigit() || c == 8 || c == 1 || c == 3 || c == 22 || c == 24)
        return true;
    // One minus sign and one point in the whole text, wherever they go; a second one is refused
    // even when the selection would replace the first.
    if (c == u'-')
        return !text.contains(QLatin1Char('-'));
    if (c == u'.')
        return !text.contains(QLatin1Char('.'));
    return false;
}

// ---- TAVIparamForm --------------------------------------------------------------------------------

TAVIparamForm::TAVIparamForm(TBaseFractal *document, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), document_(document)
{
    setWindowTitle(QStringLiteral("Julia/params animations"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    juliaTab_ = new QWidget(tabs_);
    paramsTab_ = new QWidget(tabs_);
    auto *juliaGrid = new QGridLayout(juliaTab_);
    auto *paramsGrid = new QGridLayout(paramsTab_);
    // Ten rows of two edits each make 20 entries.
    edits_.reserve(20);
    // Both Julia edits accept the arrow keys.
    AddRow(juliaTab_, juliaGrid, 0, QStringLiteral("Re"), 9, "Edit11", "Edit13", true, true);
    AddRow(juliaTab_, juliaGrid, 1, QStringLiteral("Im"), 10, "Edit12", "Edit14", true, true);
    juliaGrid->setRowStretch(2, 1);
    const char *names[8][2] = {{"Edit31", "Edit33"}, {"Edit32", "Edit34"}, {"Edit35", "Edit36"},
                               {"Edit37", "Edit38"}, {"Edit39", "Edit40"}, {"Edit41", "Edit42"},
                               {"Edit1", "Edit4"},   {"Edit2", "Edit3"}};
    const char *labels[8] = {"P1.R", "P1.I", "P2.R", "P2.I", "P3.R", "P3.I", "P4.R", "P4.I"};
    // Row r edits record r; of the parameter edits only the "from" edit of P1.R gets the arrow
    // keys.
    for (int r = 0; r < 8; ++r)
        AddRow(paramsTab_, paramsGrid, r, QLatin1String(labels[r]), r, names[r][0], names[r][1], r == 0, false);
    tabs_->addTab(juliaTab_, QStringLiteral("Julia:"));
    tabs_->addTab(paramsTab_, QStringLiteral("Parameters"));
    layout->addWidget(tabs_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    createButton_ = new QPushButton(QStringLiteral("Create &AVI"), this);
    createButton_->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    // The button runs CreateAvi through RunGuarded and leaves the dialog open; only Close rejects
    // it.
    connect(createButton_, &QPushButton::clicked, this, [this] { RunGuarded([this] { CreateAvi(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(createButton_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void TAVIparamForm::AddRow(QWidget *page, QGridLayout *grid, int row, const QString &label, int record,
                           const char *fromName, const char *toName, bool fromArrows, bool toArrows)
{
    grid->addWidget(new QLabel(label, page), row, 0);
    // Column 1 is the "from" edit, placed in grid columns 1 to 4 (label, edit, two spin buttons);
    // column 2 is the "to" edit in grid columns 5 to 8.
    for (int column = 1; column <= 2; ++column) {
        TParamEdit e;
        e.Record = record;
        e.Column = column;
        e.ArrowKeys = column == 1 ? fromArrows : toArrows;
        grid->addWidget(new QLabel(column == 1 ? QStringLiteral("from") : QStringLiteral("to"), page), row,
                        column == 1 ? 1 : 5);
        e.Edit = new QLineEdit(page);
        e.Edit->setObjectName(QLatin1String(column == 1 ? fromName : toName));
        e.Edit->installEventFilter(this);
        grid->addWidget(e.Edit, row, column == 1 ? 2 : 6);
        e.Controls << e.Edit;
        // The lambdas keep the edit pointer and the step; SpinStep finds the entry by that
        // pointer, so the handlers need no record of their own.
        for (int b = 0; b < 2; ++b) {
            auto *spin = new TSpinButton(page, record + 1);
            spin->setProperty("column", column); // 1 from, 2 to: which edit of the row it steps
            const double step = b == 0 ? 0.1 : 0.01;
            QLineEdit *edit = e.Edit;
            connect(spin, &TSpinButton::UpClick, this, [this, edit, step] { SpinStep(edit, step); });
            connect(spin, &TSpinButton::DownClick, this, [this, edit, step] { SpinStep(edit, -step); });
            grid->addWidget(spin, row, (column == 1 ? 3 : 7) + b);
            e.Controls << spin;
        }
        // Added once all its controls are listed; Prepare enables or disables them together
        // through Controls.
        edits_.push_back(e);
    }
}

TAVIparamForm::TParamEdit *TAVIparamForm::Find(QObject *edit)
{
    // Linear search by edit pointer; any other watched object gives nullptr, which eventFilter
    // passes on to QDialog.
    for (TParamEdit &e : edits_)
        if (e.Edit == edit)
            return &e;
    return nullptr;
}

QLineEdit *TAVIparamForm::Edit(int record, int column) const
{
    for (const TParamEdit &e : edits_)
        if (e.Record == record && e.Column == column)
            return e.Edit;
    return nullptr;
}

void TAVIparamForm::Show(TParamEdit &e)
{
    // The record's value is shown, not the typed text, so after EditExit or SpinStep the edit
    // holds the clamped, formatted number.
    TParamAnimationRecord &rec = Table[static_cast<size_t>(e.Record)];
    const double v = e.Column == 1 ? rec.From : rec.To;
    e.Edit->setText(FormatTrimmed(FloatFormat, v));
}

void TAVIparamForm::Prepare()
{
    if (!document_)
        return;
    const TFormulaParams &P = document_->Params;
    bool juliaOn = true, paramsOn = true;
    // For an ordinary formula the pair count k decides the parameter edits and the Julia flag
    // decides the Julia edits.
    if (document_->GetNumber() != kUserFormula) {
        const int k = ParamPairsOfFormula(document_->GetNumber());
        paramsOn = k > 0;
        juliaOn = P.JulieSet;
        for (TParamEdit &e : edits_) {
            // Records 9 and up are the Julia seed; record r belongs to pair r/2. Example: with k =
            // 2, records 0..3 (P1 and P2) are enabled and 4..7 disabled.
            const bool on = e.Record >= 9 ? juliaOn : e.Record / 2 < k;
            for (QWidget *w : e.Controls)
                w->setEnabled(on);
        }
    } else {
        for (TParamEdit &e : edits_)
            for (QWidget *w : e.Controls)
                w->setEnabled(true);
    }
    // A tab with nothing enabled is disabled too; when only parameters are on, their tab is
    // brought to the front, and Create is disabled when both are off.
    tabs_->setTabEnabled(0, juliaOn);
    tabs_->setTabEnabled(1, paramsOn);
    if (!juliaOn && paramsOn)
        tabs_->setCurrentIndex(1);
    createButton_->setEnabled(juliaOn || paramsOn);

    // Each show sets from and to of every record to the document's current value, so entries from
    // an earlier showing are discarded.
    const double p[8] = {P.P1real, P.P1imag, P.P2real, P.P2imag, P.P3real, P.P3imag, P.P4real, P.P4imag};
    for (int r = 0; r < 8; ++r)
        Table[static_cast<size_t>(r)].From = Table[static_cast<size_t>(r)].To = p[r];
    Table[9].From = Table[9].To = static_cast<double>(P.PJreal);
    Table[10].From = Table[10].To = static_cast<double>(P.PJimag);
    for (TParamEdit &e : edits_)
        Show(e);
}

void TAVIparamForm::EditExit(QLineEdit *edit)
{
    TParamEdit *e = Find(edit);
    if (!e)
        return;
    // Typed text is committed through ParamEditValue and then shown back from the record.
    const double v = ParamEditValue(edit->text());
    TParamAnimationRecord &rec = Table[static_cast<size_t>(e->Record)];
    (e->Column == 1 ? rec.From : rec.To) = v;
    Show(*e);
}

void TAVIparamForm::SpinStep(QLineEdit *edit, double step)
{
    TParamEdit *e = Find(edit);
    if (!e)
        return;
    // Used by the spin buttons and the arrow keys; the value goes through ParamSpinValue's
    // one-sided limits rather than ParamEditValue's clamp.
    const double v = ParamSpinValue(edit->text(), step);
    TParamAnimationRecord &rec = Table[static_cast<size_t>(e->Record)];
    (e->Column == 1 ? rec.From : rec.To) = v;
    Show(*e);
}

void TAVIparamForm::CreateAvi()
{
    if (!document_)
        return;
    // The value still being typed counts as well.
    for (TParamEdit &e : edits_)
        if (e.Edit->hasFocus())
            EditExit(e.Edit);
    // The setup is owned here and deleted once its modal run ends; the writer receives the whole
    // table, both tabs' records included.
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForFractal(this, document_));
    setup->EnableMask = 3;
    setup->AnimationKind = akParams;
    setup->Inputs.ParamTable = Table;
    RunModal(*setup);
}

void TAVIparamForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only a show by the program reloads the values, so restoring keeps the user's entries.
    if (!event->spontaneous())
        Prepare();
}

bool TAVIparamForm::eventFilter(QObject *watched, QEvent *event)
{
    TParamEdit *e = Find(watched);
    if (!e)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        EditExit(e->Edit);
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Up and Down act as spin steps only on edits given ArrowKeys; Shift selects 0.1,
        // otherwise 0.01, and the key is consumed.
        if (e->ArrowKeys && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const double step = (key->modifiers() & Qt::ShiftModifier) ? 0.1 : 0.01;
            SpinStep(e->Edit, key->key() == Qt::Key_Up ? step : -step);
            return true;
        }
        const QString text = key->text();
        // Only single-character key texts are checked; keys with no text, such as Delete or the
        // arrows on other edits, reach the edit unchanged.
        if (text.size() == 1 && !ParamKeyAccepted(e->Edit->text(), text.front()))
            return true; // dropped
    }
    return QDialog::eventFilter(watched, event);
}

// ---- iteration clip -------------------------------------------------------------------------------

namespace {

int32_t RoundClamped(float v)
{
    // Clamping to the int32 range before rounding keeps the cast defined for huge floats;
    // nearbyint rounds by the current rounding mode.
    const double d = std::clamp(static_cast<double>(v), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    return static_cast<int32_t>(std::nearbyint(d));
}

} // namespace

TIterationRange IterationRange(int32_t width, int32_t height, int32_t maxIter,
                               const std::function<float(int32_t, int32_t)> &value)
{
    // Min starts at maxIter and Max at 0, so when every value is 0 or NaN the range stays inverted
    // and BuildIterationList gives an empty list.
    TIterationRange r;
    r.Min = maxIter;
    r.Max = 0;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
            const float v = value(x, y);
            // Zero values are skipped along with NaN, so only pixels with a kept value count.
            if (v == 0 || std::isnan(v))
                continue;
            if (v > static_cast<float>(r.Max))
                r.Max = RoundClamped(v);
            if (v < static_cast<float>(r.Min))
                r.Min = RoundClamped(v);
        }
    // Lowering Min by one keeps the smallest found value in the list, since BuildIterationList
    // stops above min. Example: values 5.4 and 12.6 with maxIter 100 give Min 5, then 4, and Max
    // 13.
    if (r.Min > 0)
        --r.Min;
    return r;
}

TIterationRange IterationRange(const TBaseFractal &document)
{
    return IterationRange(document.Width, document.Height, document.GetMaxIter(),
                          [&](int32_t x, int32_t y) { return document.GetPixelValue(x, y); });
}

std::vector<int32_t> BuildIterationList(int32_t min, int32_t max, int32_t acceleration)
{
    std::vector<int32_t> list;
    // An acceleration below 1 counts as 1, avoiding division by zero; with 1 the first step is max
    // + 1, so the list holds max alone.
    const int32_t a = std::max(acceleration, 1);
    int32_t cur = max;
    // Example: min 4, max 100, acceleration 10 gives 100, 89, 80, 71, 63, ... with steps cur/10 +
    // 1, ending at the last value above 4.
    while (cur > min && static_cast<int>(list.size()) < kMaxIterationList) {
        list.push_back(cur);
        // Below 0 the step would shrink to nothing: the list ends there.
        const int32_t step = cur / a + 1;
        if (step <= 0)
            break;
        cur -= step;
    }
    return list;
}

void AdvancePlay(int32_t &position, bool &forward, int32_t last)
{
    // Example with last 3: positions run 0, 1, 2, 3, 2, 1, 0, 1, ...; one full cycle shows 2 *
    // last frames.
    if (forward) {
        ++position;
        if (position > last) {
            forward = false;
            position = last - 1;
        }
    } else {
        --position;
        if (position < 0) {
            forward = true;
            position = 1;
        }
    }
    // The clamp covers a one-entry list: last 0 turns forward into -1, clamped back to 0;
    // max(last, 0) keeps the upper bound from falling below the lower one.
    position = std::clamp(position, 0, std::max(last, 0));
}

TIterForm::TIterForm(TBaseFractal *document, QWidget *parent) : QDialog(parent), document_(document)
{
    setWindowTitle(QStringLiteral("Iteration movie"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    auto *grid = new QGridLayout(page);
    auto bar = [page](int min, int max, int value) {
        auto *s = new QSlider(Qt::Horizontal, page);
        s->setRange(min, max);
        s->setValue(value);
        return s;
    };
    grid->addWidget(new QLabel(QStringLiteral("Speed:"), page), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Fast"), page), 0, 1);
    // Speed 0..19 becomes a pause of value * 10 ms between preview steps; acceleration 2..100
    // feeds BuildIterationList, which reruns on every change.
    trackBar1_ = bar(0, 19, 10);
    grid->addWidget(trackBar1_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Slow"), page), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Acceleration:"), page), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Big"), page), 1, 1);
    trackBar3_ = bar(2, 100, 10);
    grid->addWidget(trackBar3_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Small"), page), 1, 3);
    tabs->addTab(page, QStringLiteral("Iterations"));
    layout->addWidget(tabs);
    layout->addWidget(new QLabel(QStringLiteral("Processing:"), this));
    trackBar2_ = new QSlider(Qt::Horizontal, this);
    // The processing bar only shows the play position; it is disabled so the user cannot drag it.
    trackBar2_->setEnabled(false);
    trackBar2_->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(trackBar2_);
    label3_ = new QLabel(QStringLiteral("..."), this);
    layout->addWidget(label3_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    renderButton_ = new QPushButton(QStringLiteral("&Render"), this);
    renderButton_->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(renderButton_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(renderButton_, &QPushButton::clicked, this, [this] {
        if (RunGuarded([this] { Render(); }))
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(trackBar3_, &QSlider::valueChanged, this, [this] { BuildIterationList(); });
    // Single-shot: PreviewStep restarts the timer itself after each frame, so ticks do not pile up
    // behind a slow recolour.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { PreviewStep(); });

    // A settings file that cannot be read leaves the dialog at its default place.
    try {
        const IniFile ini(SettingsFile());
        RestorePlace(this, QPoint(ini.readInteger(QStringLiteral("IterForm"), QStringLiteral("Left"), 0),
                                  ini.readInteger(QStringLiteral("IterForm"), QStringLiteral("Top"), 0)));
    } catch (const std::exception &) {
    }
}

TIterForm::~TIterForm()
{
    timer_.stop();
    // The place is saved only with Autosave on; auto-flush is off so both values reach the file
    // through the one updateFile.
    if (MainSettings().Autosave)
        RunGuarded([this] {
            IniFile ini(SettingsFile());
            ini.setAutoFlush(false);
            const QPoint place = StoredPlace(this);
            ini.writeInteger(QStringLiteral("IterForm"), QStringLiteral("Left"), place.x());
            ini.writeInteger(QStringLiteral("IterForm"), QStringLiteral("Top"), place.y());
            ini.updateFile();
        });
}

void TIterForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || !document_)
        return;
    // Clears the flag set by done, so a dialog shown again after closing previews once more.
    closed_ = false;
    range_ = IterationRange(*document_);
    position_ = 0;
    forward_ = true;
    BuildIterationList();
}

void TIterForm::BuildIterationList()
{
    StopPreview();
    // Built from the range kept at show time, so moving the acceleration bar does not rescan the
    // image.
    list_ = ::BuildIterationList(range_.Min, range_.Max, trackBar3_->value());
    const int32_t last = LastIndex();
    trackBar2_->setRange(0, std::max(last, 0));
    trackBar2_->setValue(0);
    // About 50 ticks at most: one per entry below 50 entries, otherwise one every last/50 entries.
    trackBar2_->setTickInterval(last < 50 ? 1 : last / 50);
    position_ = 0;
    forward_ = true;
    // A clip needs two limits at least: with fewer there is nothing to play or write.
    const bool playable = list_.size() >= 2;
    renderButton_->setEnabled(playable);
    if (!playable) {
        label3_->setText(QStringLiteral("..."));
        return;
    }
    StartPreview();
}

void TIterForm::StartPreview()
{
    if (closed_ || list_.size() < 2)
        return;
    running_ = true;
    // Interval 0 runs the first step as soon as the event loop is idle.
    timer_.start(0);
}

void TIterForm::StopPreview()
{
    running_ = false;
    timer_.stop();
}

void TIterForm::PreviewStep()
{
    // A tick does nothing while the dialog is hidden or the list is too short to play.
    if (!running_ || !isVisible() || list_.size() < 2 || !document_)
        return;
    try {
        // Only the colours change to this limit; a recolour that throws ends the preview, not the
        // dialog.
        document_->RecolorToIterLimit(list_[static_cast<size_t>(position_)]);
    } catch (...) {
        StopPreview();
        return;
    }
    AdvancePlay(position_, forward_, LastIndex());
    trackBar2_->setValue(position_);
    // The label counts from 0, so the last frame reads "Frame N from N".
    label3_->setText(QStringLiteral("Frame %1 from %2").arg(position_).arg(LastIndex()));
    // Checked again so a stop made during the recolour is not undone by restarting the timer.
    if (running_)
        timer_.start(trackBar1_->value() * 10);
}

void TIterForm::Render()
{
    if (!document_ || list_.size() < 2)
        return;
    StopPreview();
    // Restores the colouring without a limit before the writer starts, since the preview left the
    // image at some limit.
    document_->Recolor();
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForFractal(this, document_));
    setup->EnableMask = 1;
    setup->AnimationKind = akIterations;
    // Twice the last index is one full back-and-forth cycle of AdvancePlay; example: 11 limits
    // give 20 frames.
    setup->SetFrameCount(2 * LastIndex());
    setup->Inputs.IterationLimits = list_;
    RunModal(*setup);
    // The preview resumes after the modal writer returns; when RunGuarded reports success the
    // button handler then accepts, and done stops it.
    StartPreview();
}

void TIterForm::done(int result)
{
    // closed_ makes the clean-up run once per showing: the preview stops, the document is
    // recoloured without a limit and the list is emptied.
    if (!closed_) {
        closed_ = true;
        StopPreview();
        if (document_)
            RunGuarded([this] { document_->Recolor(); });
        list_.clear();
    }
    QDialog::done(result);
}
