#pragma once
// T_OrbitaForm: the window of orbit fractals (".fro" spot files, and ".frs" spots whose formula
// number lies in 500..999). It is the escape-time window over a TOrbitFractal: zoom box, keys,
// wheel, palette editor, colour balance, histograms, recovery file and saving all come from
// T_MandelForm. What differs: its document, icons, file filter and recovery names (from the
// orbit kind's descriptor), the commands it enables, its selection dialog (TSelectOrbit) and
// that it has no Julia preview.
#include "app/mandelform.h"

class TOrbitFractal;

class T_OrbitaForm : public T_MandelForm
{
    Q_OBJECT
public:
    using T_MandelForm::T_MandelForm;

    static TFractalFormClass Class();
    // The orbit document (nullptr only while the window is being built).
    TOrbitFractal *OrbitDocument() const;

    // The escape-time window's enable table with smoothing, the Julia window, antialiasing and
    // the first animation off and the second animation on.
    static std::span<const TKindCommandState> CommandStates();
    std::span<const TKindCommandState> KindCommandStates() const override;

    // The selection dialog: on OK the document becomes the dialog's preview (one undo step).
    void SelectOrbit();

protected:
    void FormCreate() override;
    std::unique_ptr<TBaseFractal> NewEscapeDocument() override;
    // The orbit document comes with its own view (formula 500, X -7, Y 3.5, W 7).
    void SetDefaultView(TBaseFractal &document) override;
    bool HandleMessage(UmEvent &message) override;
};

// Attaches T_OrbitaForm to the orbit kind's descriptor (class, icons, save filter). Called at
// start-up; calling it again is harmless.
void RegisterOrbitaForm();
