#pragma once
// T_IFSForm: the window of IFS fractals. "New IFS", ".fri" spots, ".ifs" definition files, the
// IFS recovery file and the duplicate command open one. On top of the fractal window base it
// adds:
// - its document, a TIFSFractal (the fern) that keeps its per-pixel hit values, with the
//   default palette;
// - the handlers of the main window's commands for IFS documents (render commands, palettes,
//   the palette editor and the IFS animation setup as tool windows, centering) and its
//   recovery file "recovery_ifs";
// - navigation through the shared TFractalNavigator (app/fractalnavigator.h) with the IFS
//   rules: pans store an undo snapshot but send no UM_CHANGED, Insert stores a snapshot of its
//   own before the default view's;
// - for windows opened from an ".ifs" file, the strip with the "Select formula" button and
//   its picker of the file's formulas (kinds/ifsfile.h reads the file).
#include "app/customfractalform.h"
#include "kinds/ifsfile.h"
#include "app/fractalnavigator.h"

#include <QPointer>
#include <QSize>
#include <functional>
#include <vector>

class QFrame;
class QListWidget;
class QPushButton;
class TIFSFractal;

// The visual IFS builder (registered by its module): shows it modally on the window's document.
using TIFSBuilderRunner = std::function<void(TCustomFractalForm *owner, TIFSFractal *document)>;
void RegisterIFSBuilder(TIFSBuilderRunner runner);

class T_IFSForm : public TCustomFractalForm, protected INavigationHooks
{
    Q_OBJECT
public:
    explicit T_IFSForm(QWidget *parent = nullptr);
    ~T_IFSForm() override;

    static TFractalFormClass Class();

    // ---- components --------------------------------------------------------------------------
    QFrame *Panel1 = nullptr;            // the strip of ".ifs" windows, 33 high, hidden at first
    QPushButton *RxSpeedButton1 = nullptr; // "Select formula"
    QFrame *Bevel1 = nullptr;

    // ---- fields ------------------------------------------------------------------------------
    TFractalNavigator Navigator;
    std::vector<TIFSBlock> Blocks;       // the formulas of the loaded ".ifs" file
    QStringList Names;                   // their names, in file order
    QPointer<QWidget> PaletteEditor;
    QPointer<QWidget> IFSAnimation;

    TIFSFractal *Document() const;

    // ---- IFS definition files -------------------------------------------------------------------
    // Reads the file (an unreadable file throws and leaves the window as it was), lists its
    // formulas, shows the strip and selects the first formula. A file without a formula says so
    // and leaves the document and the window unchanged.
    void LoadIFSFile(const QString &path);
    // Puts the formula chosen in the list (the first without a list; nothing while the list has
    // no choice) into the document, renders it, clears the modified flag and closes the picker.
    void SelectIFSFormula(QListWidget *list);
    // The "Select formula" button: asks first when the image was changed, then opens the picker.
    void RxSpeedButton1Click();
    // The open picker (one for the whole program), or nullptr.
    static QWidget *Picker();
    static QListWidget *PickerList();

    // ---- overrides of the base ----------------------------------------------------------------
    void Undo() override;
    void Redo() override;
    void LoadPaletteFile(const QString &fileName) override;
    void ResizeImage(int width, int height) override;
    QSize NeededClientSize() const override; // the image and the formula strip when shown
    void UpdateCommandStates() override;
    void EnableCommands() override;
    void FormActivate() override;

    std::span<const TKindCommandState> KindCommandStates() const override;
    // The IFS window's enable table.
    static std::span<const TKindCommandState> CommandStates();
    // The navigation rules of the IFS window.
    static TNavigationPolicy NavigationPolicy();

protected:
    void FormCreate() override;
    void CreateDocument() override;
    bool PaintBoxWndProc(QEvent *event) override;
    void PaintImage(QPainter &painter) override;
    void WindowResized() override;
    bool HandleMessage(UmEvent &message) override;
    void keyPressEvent(QKeyEvent *event) override;

    QPoint PanelPointerPos(const QWidget &panel) const override;
    void MovePanelPointer(const QWidget &panel, const QPoint &pos) override;

private:
    void RenderCommand(qintptr command);
    void PostToPaletteEditor(int message);
    void SendToPaletteEditor(int message);
    void SelectFractal();

    QSize viewSize_; // the image size the view was last rendered at
};

// Registers the IFS window: the window class of ".fri" spots and "New IFS", and the reader of
// ".ifs" files. Called at start-up; calling it again is harmless.
void RegisterIFSWindows();
