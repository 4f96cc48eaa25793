#pragma once
// TOptionsForm: the palette editor, a tool window of one fractal window that edits the palette
// of that window's document live. Every control change goes straight into the palette; 20 ms
// after the last change the document recolours its image from the values it kept (no new
// render). Two pages: "Color palette" (palette types, strip, steps and shifts, curve boxes)
// and "Gradient (UF colors)" (the node gradient); below them the folding sections for the
// advanced controls, colour rotation and the palette browser, and a bar with the quick
// palette slots, "Reset", "&Save palette" and "&Close".
//
// The window's parts live in several files: optionsform.cpp (window, change protocol,
// advanced controls, rotation, wheel, sections, settings), palettetypespage.cpp,
// gradientpage.cpp and quickslots.cpp.
#include "app/services.h"
#include "engine/fpal.h"
#include "production/paletteeditorlogic.h"
#include "production/paletteeditorowner.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QPushButton;
class QFrame;
class QActionGroup;
class UmEvent;

// A plain drawing surface whose painting and mouse handling the editor does.
class TEditorBox : public QWidget
{
    Q_OBJECT
public:
    TEditorBox(int tag, int width, int height, QWidget *parent);
    int Tag;
    std::function<void(TEditorBox *, QPainter &)> OnPaint;
    std::function<void(TEditorBox *, QMouseEvent *)> OnMouseDown, OnMouseMove, OnMouseUp, OnDoubleClick;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
};

class TOptionsForm : public QWidget, public IPaletteEditorTool
{
    Q_OBJECT
public:
    // The editor for an owner (not owned; it must outlive the editor or close it first).
    TOptionsForm(std::unique_ptr<IPaletteEditorOwner> owner, QWidget *parent = nullptr);
    ~TOptionsForm() override;
    static TOptionsForm *CreateForFractal(std::unique_ptr<IPaletteEditorOwner> owner);

    // ---- the change protocol ------------------------------------------------------------
    void KeepResetPalette() override;
    // "Palette: " and the owner's document name, in its own case.
    void ShowCaption();
    void ShowPalette();
    void ScheduleRecolor();
    // The change timer's tick: one recolour (or, while the document renders, a wait).
    void ChangeTimerTick();
    bool ChangeTimerActive() const { return changeTimer_.isActive(); }
    bool SizeWarningShown() const;
    int ChangeCountdown() const { return countdown_; }

    // ---- colour rotation ------------------------------------------------------------------
    void RotateButtonClick(int direction);
    void RotateStep();
    bool Rotating() const { return rotating_; }

    // ---- wheel: routes a wheel turn at a global position as the editor does -----------------
    void RouteWheel(const QPoint &globalPos, int delta, Qt::KeyboardModifiers mods);

    // ---- folding sections -----------------------------------------------------------------
    void ToggleSection(int section); // 0 advanced, 1 rotation, 2 browser
    bool SectionOpen(int section) const { return sectionOpen_[section]; }

    // ---- "Color palette" page ------------------------------------------------------------
    void ComboBox2Change();
    void DrawPaletteStrip();
    void CurveMouseDown(int channel, int x, int y);
    void CurveMouseMove(int channel, int y);
    void CurveMouseUp() { curveDragging_ = false; }
    int DraggedHandle() const { return curveDragging_ ? draggedHandle_ : 0; }

    // ---- "Gradient (UF colors)" page -----------------------------------------------------
    void BuildGradientBitmap();
    void GradientMouseDown(int channel, int x, int y);
    void GradientMouseMove(int x, int y);
    void GradientMouseUp();
    void ArmInsert();
    void DeleteSelectedNode();
    void SelectNode(int index);
    void DensitySpin(double step);
    void ColorPick(int code, long long position);
    bool InsertArmed() const { return nodeMode_ == NodeMode::Insert; }
    int SelectedNode() const { return selectedNode_; }
    // The node context menu's items, refreshed as when it pops up.
    void UpdateNodeMenus();
    const QImage &GradientBitmap() const { return gradientBitmap_; }

    // ---- quick slots, browser, files -----------------------------------------------------
    void LoadQuickSlots();
    void SaveSlot(int slot);
    void LoadSlot(int slot);
    void OpenBrowserItem(QListWidgetItem *item);
    void SetBrowserFolder(const QString &folder);
    QString BrowserFolder() const { return browserFolder_; }
    // A dropped file list: the first file is loaded when it is a palette or spot file.
    void DropFiles(const QStringList &paths);
    void SavePaletteToFile();
    const TFPal &SlotPalette(int slot) const { return slots_[slot]; }
    // Where the slot files live: the private folder "PaletteSlots" in the user's configuration
    // folder (unless set for a test); slot files of the temporary folder move there.
    static QString QuickSlotFolder();
    static void SetQuickSlotFolder(const QString &folder);

    IPaletteEditorOwner &Owner() { return *owner_; }
    TFPal &Pal() { return owner_->Palette(); }

    // ---- controls (names of the window's layout) ------------------------------------------
    QTabWidget *TabbedNotebook1 = nullptr;
    QWidget *ColorPage = nullptr, *GradientPage = nullptr;
    // Color palette page
    QComboBox *ComboBox2 = nullptr;
    TEditorBox *PaintPanel1 = nullptr; // strip
    QWidget *Panel6 = nullptr;         // steps and shifts
    std::array<QSpinBox *, 3> StepEdits{}; // SpinEdit5..7
    std::array<QSpinBox *, 3> ShiftEdits{}; // SpinEdit2..4
    std::array<QScrollBar *, 3> ShiftBars{}; // ScrollBar1..3
    std::array<QLabel *, 3> ZeroLabels{}; // Label12..14
    std::array<TEditorBox *, 3> CurveBoxes{}; // PaintPanel2..4
    std::array<QLineEdit *, 6> CurveEdits{}; // Edit4..9
    QWidget *CurvePanel = nullptr;
    // Gradient page
    std::array<TEditorBox *, 3> GradientBoxes{}; // PaintBox5, 7, 9
    QSlider *TrackBar1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QComboBox *ComboBox4 = nullptr;
    QToolButton *ClrPickerBtn = nullptr;
    std::array<QLabel *, 4> NodeFields{}; // Panel08..11
    QMenu *RxPopupMenu1 = nullptr;
    QAction *mnIns1 = nullptr, *mnDel1 = nullptr, *mnCol1 = nullptr;
    QMenu *UFpointsPopupMenu = nullptr;
    // Advanced controls
    QWidget *AdvancPanel = nullptr;
    QWidget *AdvancBody = nullptr;
    QSlider *TrackBar2 = nullptr, *TrackBar3 = nullptr, *TrackBar4 = nullptr;
    QLabel *BrightnessLabel = nullptr, *ContrastLabel = nullptr, *SaturationLabel = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox3 = nullptr;
    QLabel *Shape4 = nullptr;
    QLabel *Image1 = nullptr; // size warning
    // Rotation
    QWidget *RoratePanel = nullptr, *RotateBody = nullptr;
    QToolButton *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QScrollBar *ScrollBar4 = nullptr;
    // Browser
    QWidget *BrowserPanel = nullptr;
    QListWidget *PalBrowser = nullptr;
    QAction *mnQPalLoad = nullptr;
    std::array<QToolButton *, 3> SectionButtons{}; // sbAdvanced, sbClRotate, sbPalBrowser
    // Bottom bar
    QToolButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    QMenu *SaveSlotMenu = nullptr, *LoadSlotMenu = nullptr;
    std::array<QAction *, 10> SaveSlotItems{}; // mnPS0..9
    std::array<QAction *, 10> LoadSlotItems{}; // MenuItem1..10
    QPushButton *BitBtn5 = nullptr, *BitBtn4 = nullptr, *BitBtn1 = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    enum class NodeMode { None, Dragging, Insert };

    void BuildWindow();
    QWidget *BuildColorPage();
    QWidget *BuildGradientPage();
    QWidget *BuildAdvanced();
    QWidget *BuildRotation();
    QWidget *BuildBrowser();
    QWidget *BuildBottomBar();
    void ReadSettings();
    void WriteSettings();
    void FormShow();
    void FormActivate();
    void UpdateSizeWarning();
    bool SizeAllowsRecolor() const;
    void FillAdvanced();
    void StopRotation();
    void EnableRotation(bool on);
    void PageChanged(int index);

    // advanced
    void BrightnessChanged(int v);
    void ContrastChanged(int v);
    void SaturationChanged(int v);
    void PickInfinityColor();
    QColor AskColor(const QColor &start);
    // color page
    void StepChanged(int channel, int v);
    void ShiftChanged(int channel, int v);
    void ShiftBarChanged(int channel, int v);
    void PaintStrip(QPainter &p);
    void PaintCurveBox(TEditorBox *box, QPainter &p);
    // gradient page
    void PaintGradientBox(TEditorBox *box, QPainter &p);
    void RepaintGradientBoxes();
    void ShowNodeValues();
    void InsertAt(int channel, int x, int y);
    void ChooseNodeColor();
    void ShiftSliderChanged(int v);
    void MappingChanged(int index);
    void PickerToggled(bool down);
    void GradientPageShown();
    // slots
    void UpdateSlotChecks(int slot, bool save, bool load);
    void BrowserSelectionChanged();
    void LoadPaletteFromFile(const QString &path, bool pushUndo);

    std::unique_ptr<IPaletteEditorOwner> owner_;
    std::unique_ptr<TFPal> reset_;
    std::array<TFPal, PaletteEditor::kQuickSlots> slots_;
    int savedSlotTick_ = -1; // the save item ticked by the last saved slot (-1: none)
    bool live_ = true;
    bool rotating_ = false;
    int rotateDirection_ = 1;
    int rotateSpeed_ = 5;
    int countdown_ = PaletteEditor::kChangedEvery;
    QTimer changeTimer_, rotateTimer_;
    std::array<bool, 3> sectionOpen_{true, false, false};
    PaletteEditor::TWheelNotches wheel_;
    // color page
    int draggedHandle_ = 0;
    bool curveDragging_ = false;
    // gradient page
    QImage gradientBitmap_;
    int selectedNode_ = 0;
    NodeMode nodeMode_ = NodeMode::None;
    int dragDx_ = 0, dragDy_ = 0;
    int draggedChannel_ = 0;
    int pickLine_ = -1;
    // browser and slots
    QString browserFolder_;
    bool quickLoading_ = false;
    bool closed_ = false;
    QPoint place_; // the stored place, until the window is built
};
