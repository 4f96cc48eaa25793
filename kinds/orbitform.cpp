/*
 * The orbit-fractal window reuses the escape-time window and changes only what the orbit kind
 * needs. Registration copies the orbit kind's descriptor, if one exists, and fills in this form's
 * class, icons and file filter. The enable table is the escape-time table with a few entries
 * switched. Fractal selection and the Julia window message are answered here; all other messages
 * go to the escape-time window.
 */
#include "kinds/orbitform.h"

#include "app/fractalformclasses.h"
#include "app/paintpanel.h"
#include "app/windowkinds.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/messages.h"
#include "engine/orbitfractal.h"
#include "engine/prompts.h"
#include "kinds/selectorbit.h"

#include <QColor>
#include <cstring>
#include <vector>

namespace {

// The escape-time table with the orbit window's changes.
std::vector<TKindCommandState> MakeOrbitStates()
{
    // Copied from the escape-time table; set switches an entry in place, or appends {id, enabled}
    // when that table has no entry for id.
    std::vector<TKindCommandState> states(T_MandelForm::CommandStates().begin(), T_MandelForm::CommandStates().end());
    auto set = [&](const char *id, bool enabled) {
        for (TKindCommandState &s : states)
            if (std::strcmp(s.Id, id) == 0) {
                s.Enabled = enabled;
                return;
            }
        states.push_back({id, enabled});
    };
    for (const char *id : {"tbSmooth", "tbJuliaWind", "tbAntiAlias0", "tbAntiAlias1", "tbAntiAlias2", "tbAntiAlias3",
                           "tbAnim1"})
        set(id, false);
    set("tbAnim2", true);
    return states;
}

} // namespace

TFractalFormClass T_OrbitaForm::Class()
{
    return ClassOf<T_OrbitaForm>("T_OrbitaForm");
}

void RegisterOrbitaForm()
{
    // Starts from the existing descriptor so fields set elsewhere survive; calling this again only
    // writes the same fields again.
    TWindowKind kind = WindowKindOf(TDocumentKind::Orbit) ? *WindowKindOf(TDocumentKind::Orbit) : TWindowKind();
    kind.Kind = TDocumentKind::Orbit;
    kind.FormClass = T_OrbitaForm::Class();
    kind.NormalIconName = QStringLiteral("N1_ORBITNORMAL");
    kind.ChangedIconName = QStringLiteral("N1_ORBITCHANGED");
    kind.SpotFilter = QStringLiteral("Orbita spots (*.fro);;All files (*)");
    RegisterWindowKind(std::move(kind));
}

TOrbitFractal *T_OrbitaForm::OrbitDocument() const
{
    return dynamic_cast<TOrbitFractal *>(Fractal.get());
}

void T_OrbitaForm::FormCreate()
{
    T_MandelForm::FormCreate();
    setWindowTitle(QStringLiteral("Orbita"));
    FormClass = Class();
    TakeKindDescriptor(TDocumentKind::Orbit);
}

std::unique_ptr<TBaseFractal> T_OrbitaForm::NewEscapeDocument()
{
    return std::make_unique<TOrbitFractal>(PaintBox1);
}

// Does nothing, so the document keeps the view it was built with.
void T_OrbitaForm::SetDefaultView(TBaseFractal &) {}

std::span<const TKindCommandState> T_OrbitaForm::CommandStates()
{
    // Built on the first call and reused afterwards.
    static const std::vector<TKindCommandState> states = MakeOrbitStates();
    return states;
}

std::span<const TKindCommandState> T_OrbitaForm::KindCommandStates() const
{
    return CommandStates();
}

bool T_OrbitaForm::HandleMessage(UmEvent &m)
{
    switch (m.message()) {
    case UM_SELECT_FRACTAL:
        SelectOrbit();
        return true;
    case UM_JULIA_WINDOW:
        // No Julia preview for orbit fractals.
        m.result = 1;
        return true;
    default:
        return T_MandelForm::HandleMessage(m);
    }
}

void T_OrbitaForm::SelectOrbit()
{
    TOrbitFractal *d = OrbitDocument();
    if (!d)
        return;
    TSelectOrbit *dialog = nullptr;
    {
        // The hourglass shows only while the dialog is fetched, not while it runs.
        HourglassGuard wait;
        dialog = TSelectOrbit::Instance();
    }
    TOrbitFractal *preview = dialog ? dialog->Preview() : nullptr;
    if (!preview) {
        prompts().message(QStringLiteral("Morvelle"), QStringLiteral("The fractal selection window can not be shown!"),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    // The preview is stopped before it copies this document, then its view is fitted to the
    // preview's own size.
    preview->Stop();
    preview->Assign(*d);
    preview->KeepViewCentre(d->Width, d->Height, preview->Width, preview->Height);
    // Cancel returns before any change, so no undo step is taken.
    if (!dialog->Execute(this))
        return;
    // The undo snapshot is taken before the document takes the preview's settings; the render
    // starts last, after PerformChanged.
    PushUndo();
    IFractalFormHost &host = FractalFormHost();
    host.SetCommandDown(QStringLiteral("tbMedian"), false);
    d->Assign(*preview);
    host.SetStatusText(kStatusPanelIterations, QStringLiteral("MI=") + QString::number(d->GetMaxIter()));
    host.SetStatusHint(kStatusPanelSpotInfo,
                       QStringLiteral("The hint over this panel will show the information about currently loaded spot."),
                       QColor(0xC0, 0xC0, 0xC0));
    d->Sign.Text = DefaultSignOptions.Text;
    d->Comment.clear();
    d->KeepViewCentre(d->Width, d->Width, d->Width, d->Height);
    PerformChanged();
    d->Calculate();
}
