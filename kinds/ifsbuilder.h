#pragma once
// TIFSbuilder, "Visual IFS builder": the modal editor of an IFS window's maps. It copies the
// document's maps into a working copy, shows them as frames over a quick chaos-game preview
// (kinds/ifsbuilderpreview.h), and lets the user add, delete, copy, cut, paste and randomise
// maps, drag frames and handles, edit the probabilities in a grid, and save the working copy
// back into the document or into a new IFS window. The point count, quick drawing and solid
// colour act on the document directly. The numeric editor (kinds/ifsconstructor.h) opens from
// here on the document itself; afterwards the working copy is read again from the document.
#include "kinds/ifsbuilderpreview.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableWidget;
class QToolBar;
class QToolButton;
class TCustomFractalForm;
class TSpinButton;
class IniFile;

// The working copy of the maps and what the commands do to it.
struct TIFSWorkingCopy
{
    int Count = 0;                    // 1 .. 100
    TIFSTransform Maps[kMaxIFSMaps];  // Maps[0] is transformation 1
    int Selected = 0;                 // 1 .. Count, 0 for none

    // The sum of the probabilities, accumulated in a 32-bit float.
    float ProbabilitySum() const;
    // Appends t with the probability a new map gets: when the sum is 1 or more, 0.01 taken from
    // the first map with the largest probability (when one is above 0); otherwise 1 - sum.
    // Selects it. False (nothing changed) when 100 maps are there.
    bool Add(const TIFSTransform &t);
    // Deletes the selected map; the last map first takes its probability. False when nothing
    // is selected or only one map is left.
    bool DeleteSelected();
    // n (2 .. 6) random maps, coefficients 2 r - 1, probability 1 / n each; the last selected.
    bool RandomSet(int n, TRenderRandom &random);
    // A probability typed into the grid for transformation k (1 .. Count): values above 1 keep
    // their fractional part; a text that is no number changes nothing.
    bool SetProbabilityText(int k, const QString &text);
};

// The identity map (with probability 0).
TIFSTransform IFSIdentity();

// "Save to the new window": the view (left, top, width) for a preview's bounding box; false when
// the box has no extent (then the document's own view is kept).
bool ViewFromPreviewBox(const TPreviewBox &box, long double &x, long double &y, long double &w);

class TIFSbuilder : public QDialog
{
    Q_OBJECT
public:
    // CreateForFractal: the builder for the document (not owned). owner is the IFS window (the
    // main window of a new window is found through it); it may be null.
    TIFSbuilder(TIFSFractal *document, TCustomFractalForm *owner, QWidget *parent = nullptr);
    ~TIFSbuilder() override;

    // ---- components --------------------------------------------------------------------------
    TBuilderPanel *PaintBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;  // "Quick calculation"
    QCheckBox *CheckBox2 = nullptr;  // "Solid color:"
    QFrame *Panel5 = nullptr;        // the solid colour swatch
    QLineEdit *Edit8 = nullptr;      // points in hundreds
    TSpinButton *SpinButton8 = nullptr; // +/- 50
    TSpinButton *SpinButton9 = nullptr; // +/- 10
    QToolButton *SpeedButton1 = nullptr; // "<"
    QToolButton *SpeedButton2 = nullptr; // ">"
    QLabel *StaticText1 = nullptr;   // the selected number
    QTableWidget *StringGrid1 = nullptr;
    QLabel *StaticText2 = nullptr;   // the sum of the probabilities
    QStatusBar *StatusBar1 = nullptr;
    std::array<QLabel *, 7> StatusPanels{};
    QLineEdit *tbNameIFS = nullptr;
    QAction *tbSave = nullptr, *tbSaveasnew = nullptr, *tbExit = nullptr, *tbConstructor = nullptr;
    QAction *tbAdd = nullptr, *tbDel = nullptr, *tbCopy = nullptr, *tbCut = nullptr, *tbPaste = nullptr;
    QAction *tbZoomin = nullptr, *tbZoomout = nullptr, *tbDefView = nullptr;
    QAction *tbAxes = nullptr, *tbAllowRnd = nullptr, *tbColor = nullptr;
    std::array<QAction *, 5> tbAddN{};      // "Add 2 transformations" .. "Add 6 transformations"
    std::array<QAction *, 6> tbIterItems{}; // 1000 .. 50000 preview points
    QMenu *OptionsMenu = nullptr;
    QToolBar *ToolBar1 = nullptr; // "IFS builder"

    // ---- state -------------------------------------------------------------------------------
    TIFSWorkingCopy Work;
    TIFSTransform Clipboard;
    bool HasClipboard = false;
    bool Modified = false;
    TBuilderView View;
    TPreviewBox Box;
    enum class TDrag { None, Pan, Move, XHandle, YHandle };
    TDrag Drag = TDrag::None;
    QPoint LastPoint;
    bool NumberDrag = false;
    int NumberDragX = 0, NumberDragStart = 0;

    TIFSFractal *Document() const { return document_; }

    // ---- operations --------------------------------------------------------------------------
    void LoadFromFractal();
    void UpdateGrid();
    void UpdateStatus();
    void DrawPreview();          // PaintBox1Paint
    bool CanClose();             // FormCloseQuery: the question, then the settings
    void Save();
    // Returns the new window (also shown in the main window when there is one).
    TCustomFractalForm *SaveToNewWindow();
    void ShowConstructor();      // the numeric editor on the document, then the copy is read again
    void AddClick();
    void DeleteClick();
    void CopyClick();
    void CutClick();
    void PasteClick();
    void RandomSetClick(int n);
    void IterationsClick(int points);
    void ToggleAxes();
    void ToggleAllowRandom();
    void SelectedColorClick();
    void GridSelect(int k);
    void GridEdited(int k, const QString &text);
    void QuickClick(bool on);
    void SolidClick(bool on);
    void SolidColorClick();
    void Edit8Change();
    void PointSpin(int step, bool up);
    void StepNumber(int delta); // "<" (-1) and ">" (+1)

    // ---- preview mouse, zoom and wheel ----------------------------------------------------------
    void PanelMouseDown(Qt::MouseButton button, QPoint p);
    void PanelMouseMove(QPoint p);
    void PanelMouseUp();
    void ZoomIn(bool shift);
    void ZoomOut(bool shift);
    void DefaultView();
    // The wheel at a global position: true when it was used.
    bool MouseWheel(int delta, QPoint globalPos);
    void NumberMouseDown(QPoint p);
    void NumberMouseMove(QPoint p);
    void NumberMouseUp();

    // Settings of [IFSbuilder] in fractal.ini (the profile folder's unless set).
    void ReadSettings(const IniFile &ini);
    void WriteSettings(IniFile &ini);
    QString SettingsFile;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    // The document's view from the preview's bounding box of the points drawn.
    void TakePreviewView(TIFSFractal &d) const;
    void BuildMenus();
    void Refresh();
    void SelectionChanged(); // status, grid row, preview
    void UpdateZoomItems();
    void SetCursorShape(Qt::CursorShape shape);
    void SetMaxIterFromEdit(int v);

    TIFSFractal *document_;
    QPointer<TCustomFractalForm> owner_;
    bool loading_ = false;
    bool closing_ = false;
};

// Registers the builder as what the IFS window's "select" command opens.
void RegisterVisualIFSBuilder();
