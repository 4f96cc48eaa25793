#pragma once
// TSysForm ("Preferences"): the modal dialog in which the user edits the program-wide settings.
// A page tree on the left picks one of fifteen pages; there is no Cancel: however the dialog is
// closed, every setting shown is applied. Some controls store their value as soon as it
// changes ("now"), the others when the dialog closes, in a fixed order that ends with writing
// fractal.ini (while Autosave is on) and the recolour broadcast to every fractal window.
//
// What the dialog needs of the main window comes through TSysFormHost, so tests drive the
// dialog without one.
#include "app/colorshape.h"
#include "engine/signoptions.h"
#include "production/fileassociations.h"

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class TKoWindowList2;

struct TSysFormHost
{
    // Writes fractal.ini (and toolbars.ini); throws when the write fails.
    std::function<void()> SaveSettings;
    // Sends a window message to every fractal window.
    std::function<void(int message)> Broadcast;
    // True when a fractal window is active.
    std::function<bool()> HasActiveWindow;
    // Draws the sign on the active window's image.
    std::function<void(const TSignOptions &sign)> PreviewSign;
    // The main window's list of windows (may be null).
    TKoWindowList2 *WindowList = nullptr;
};

// The host for a parent that is the main window (an empty host otherwise).
TSysFormHost MainWindowSysFormHost(QWidget *parent);

// The draggable selection-box preview of page 14: a 64 x 64 square on black.
class TSelectionPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TSelectionPreview(QWidget *parent = nullptr);
    std::function<int()> Style;
    std::function<bool()> Crossed;
    QPoint Corner() const { return corner_; }
    bool Dragging() const { return dragging_; }
    // The mouse: a press strictly inside the inner area starts a drag; each move adds the
    // movement and keeps both coordinates in 0..63.
    void Press(const QPoint &p);
    void Move(const QPoint &p);
    void Release();
    // True when p lies in the inner area (the hand cursor's place).
    bool Inner(const QPoint &p) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint corner_{32, 32};
    QPoint last_;
    bool dragging_ = false;
};

class TSysForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSysForm(QWidget *parent = nullptr, TSysFormHost host = {});
    ~TSysForm() override;

    // Fills every control from its setting and reads the association state (on the first
    // show, or before closing when the dialog was never shown).
    void FormShow();
    // Stores every setting in the closing order; false when writing the settings failed (the
    // message was shown, nothing was broadcast and the dialog stays open).
    bool FormClose();
    // Shows page 1..15 (other numbers change nothing).
    void ShowPage(int page);
    int CurrentPage() const;

    // Page 9.
    void ReadAssociations();
    void SetAssociations();   // "Set associations now !"
    void ClearAssociations(); // "Clear associations"
    void ChooseAssociationIcon(int number); // 1..9
    TFileAssociations &Associations() { return *associations_; }

    // Choosers.
    void ChooseTempFolder();    // BitBtn8
    void ChooseProfileFolder(); // BitBtn5
    void ChooseStartSpot();     // BitBtn2
    void ChooseWallpaper(int tag); // BitBtn6 (1), BitBtn7 (2)
    void ChooseSignFont();      // BitBtn3
    void PreviewSign();         // BitBtn4
    TSignOptions SignFromControls() const;

    // The controls, named as the settings table names them.
    QTreeWidget *MenuTree = nullptr;
    QStackedWidget *SetupPages = nullptr;
    QPushButton *BitBtn1 = nullptr;
    // 1 System
    QComboBox *ComboBox2 = nullptr;
    QCheckBox *CheckBox22 = nullptr;
    QSlider *TrackBar1 = nullptr;
    // 2 File system
    QLineEdit *Edit6 = nullptr;
    QPushButton *BitBtn8 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    // 3 Undo/redo
    QCheckBox *CheckBox15 = nullptr;
    QLabel *Label28 = nullptr;
    QSpinBox *SpinEdit5 = nullptr;
    // 4 Confirmation
    QCheckBox *CheckConfProj = nullptr;
    QCheckBox *CheckConfExit = nullptr;
    // 5 Graphics
    QSlider *TrackBar2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QComboBox *ComboBox3 = nullptr;
    QComboBox *ComboBox4 = nullptr;
    QPushButton *btnResetGif = nullptr;
    // 6 Antialiasing
    QScrollBar *ScrollBar1 = nullptr;
    QLabel *StaticText1 = nullptr;
    // 7 Spots and images
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QComboBox *ComboBox5 = nullptr;
    QLabel *Label19 = nullptr;
    QCheckBox *CheckBox18 = nullptr;
    QCheckBox *CheckBox21 = nullptr;
    QComboBox *cFormat = nullptr;
    QCheckBox *CheckBox26 = nullptr;
    // 8 Autorecovering
    QCheckBox *CheckBox19 = nullptr;
    QCheckBox *CheckBox23 = nullptr;
    // 9 File associations
    std::array<QCheckBox *, kAssociationKinds> AssocBoxes{};  // CheckBox4 ... CheckBox29
    std::array<QLabel *, kAssociationKinds> AssocImages{};    // Image1 ... Image11
    std::array<QLabel *, kAssociationKinds> AssocLabels{};    // Label21 ... Label65
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    // 10 Sign
    QCheckBox *CheckBox25 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    TColorShape *Shape3 = nullptr;
    std::array<QRadioButton *, 6> SignPositions{}; // rb1 ... rb6
    QComboBox *ComboBox9 = nullptr;
    TColorShape *Shape2 = nullptr;
    QSpinBox *SpinEdit6 = nullptr;
    QComboBox *ComboBox8 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    // 11 User profiles
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLabel *Label40 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QCheckBox *CheckBox13 = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CheckBox24 = nullptr;
    QCheckBox *ShowHintsBox = nullptr;
    // 12 Customization
    QSpinBox *RxSpinEdit1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QCheckBox *CheckBox27 = nullptr;
    QCheckBox *CheckBox28 = nullptr;
    QSpinBox *WndListHeight = nullptr;
    TColorShape *Shape1 = nullptr;
    // 13 Navigation
    std::array<QSpinBox *, 4> ShiftEdits{}; // SpinEdit1 ... SpinEdit4
    std::array<QComboBox *, 3> ZoomBoxes{}; // cbZoom1 ... cbZoom3
    // 14 Selection
    QCheckBox *CheckBox5 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QCheckBox *CheckBox16 = nullptr;
    QComboBox *ComboBox7 = nullptr;
    QCheckBox *CheckBox17 = nullptr;
    TSelectionPreview *PaintPanel1 = nullptr;
    // 15 3D navigation
    QTextEdit *RichEdit1 = nullptr;

    // The quick attractor point counts and the default image sizes, by list index.
    static const std::array<int, 7> kQuickCounts;
    static const std::array<int, 12> kImageSizes; // entries 1..12 of ComboBox1

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // A click on one of the association images chooses its icon.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPages();
    void Connect();
    void UpdateEnabling();
    void UpdateSignEnabling();
    void ShowSignFont();

    TSysFormHost host_;
    std::unique_ptr<TFileAssociations> associations_;
    bool filling_ = false;
    bool filled_ = false; // FormShow has run
    bool closing_ = false;
    QString signFontName_;
    int signFontSize_ = 8;
    bool signBold_ = false, signUnderline_ = false, signItalic_ = false;
    QList<QWidget *> signControls_;
};

// Registers the preferences dialog with the main window (IPreferencesDialog).
void RegisterPreferences();
