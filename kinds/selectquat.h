#pragma once
// TSelectQForm ("Select quaternion"): the modal dialog in which the user chooses the quaternion
// formula and edits every parameter of a quaternion document while a small preview renders the
// result. The dialog never changes the window's document: it works on a preview document of
// its own (a copy made when it is shown); the window takes the preview over on OK.
//
// The dialog holds the formula list, the parameters C, P1, P2 and W, the functions, rotation,
// iterations, bailout and step counts, the preview's camera and panning, Reset, "Open as new"
// and its recovery writes. The lights, background and merge modes are TQuatLightsPage
// (kinds/quatlightspage.h); the "Formula editor" tab is TUserQuatPage (kinds/userquatpage.h).
//
// While it is open, every change that the dialog stores rewrites the quaternion window's
// recovery file with the preview's state (auto recovery on); the window writes its own state
// back when the dialog is cancelled.
#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include "app/customfractalform.h"
#include "app/dragpan.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TCustomFractalForm;
class TPaintPanel;
class TQuatFractal;
class TQuatLightsPage;
class TSpinButton;
class TUserQuatPage;

// The number rules of the dialog, as plain functions.
// W, C, P1, P2 on leaving an edit: 0 for an empty or unreadable text, clamped to -10000..10000,
// magnitudes below 0.0001 become 0.
long double QuatParamFromText(const QString &text);
// A rotation on leaving its edit: 0 for an empty or unreadable text; 360 added while below -360
// and subtracted while above 360; magnitudes below 0.1 become 0.
float QuatRotationFromText(const QString &text);
// The trimmed "%6.1f" text of a rotation.
QString QuatRotationText(float degrees);
// The numeric key filter of the parameter, rotation and light position edits: digits, "-"
// and one decimal separator (editing keys pass).
bool QuatEditAcceptsKey(const QString &text, QChar key);

class TSelectQForm : public QDialog
{
    Q_OBJECT
public:
    // The dialog for a document (the source, only read). owner: the window the dialog works
    // for ("Open as new" places its new window beside it); may be nullptr.
    static std::unique_ptr<TSelectQForm> CreateForFractal(TQuatFractal *source, TCustomFractalForm *owner = nullptr);
    ~TSelectQForm() override;

    // Shows the dialog modally (FormShow, the program's dialog runner, FormClose); 1 for OK,
    // 2 for Cancel.
    int Execute();

    TQuatFractal *Preview() const { return preview_.get(); }
    TQuatFractal *Source() const { return source_; }
    TCustomFractalForm *Owner() const { return owner_; }
    // True once a recovery write of the preview happened.
    bool WroteRecovery() const { return wroteRecovery_; }

    // ---- controls ------------------------------------------------------------------------------
    QTabBar *TabControl2 = nullptr; // "Internal", "Formula editor"
    QStackedWidget *Pages = nullptr;
    QListWidget *ListBox1 = nullptr;
    TUserQuatPage *UserPage = nullptr;
    TQuatLightsPage *LightsPage = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *Edit4 = nullptr;                                           // W
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit22 = nullptr;   // C
    QLineEdit *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr; // P1
    QLineEdit *Edit15 = nullptr, *Edit16 = nullptr, *Edit17 = nullptr, *Edit18 = nullptr; // P2
    QLineEdit *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr;                      // Rx, Ry, Rz
    QLabel *LabelP1 = nullptr, *LabelP2 = nullptr, *Label23 = nullptr;
    QComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr;
    QSpinBox *SpinEdit3 = nullptr; // MaxIter
    QSpinBox *SpinEdit2 = nullptr; // Bailout
    QSpinBox *SpinEdit1 = nullptr; // the document's step count
    QMenu *StepsMenu = nullptr;    // SpinEdit1's context menu
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    TPaintPanel *Fpb = nullptr;
    QMenu *RxPopupMenu2 = nullptr; // the preview's step counts
    std::vector<QAction *> PreviewStepItems;
    QToolButton *BitBtn1 = nullptr, *BitBtn2 = nullptr; // camera forward, backward
    QPushButton *BitBtn3 = nullptr, *BitBtn4 = nullptr, *ResetBtn = nullptr, *BitBtn5 = nullptr;
    // The spin buttons of the value edits (coarse and fine), of W, C, P1, P2 and the rotation.
    std::vector<TSpinButton *> SpinButtons;
    std::vector<QWidget *> P1Controls, P2Controls;

    // ---- operations --------------------------------------------------------------------------
    void FormShow();
    void FormClose();
    void RefreshFromFractal();
    // Writes the preview to the quaternion recovery file (auto recovery on).
    void SaveRecovery();
    void ShowFormulaControls();
    void ShowUserFormulaControls();

    // ---- handlers (public for the window and the tests) ---------------------------------------
    void ListBox1Click(int row);
    void TabControl2Change(int index);
    void EditExit(QLineEdit *edit);
    void SpinClick(TSpinButton *button, bool up);
    void ComboBox2Change(int index);
    void ComboBox3Change(int index);
    void SpinEdit3Change();
    void SpinEdit2Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void SetPreviewSteps(int steps);
    void RxPopupMenu2Popup();
    void BitBtn1Click(Qt::KeyboardModifiers mods);
    void BitBtn2Click(Qt::KeyboardModifiers mods);
    void ResetBtnClick();
    // "Open as new": a new quaternion window with a copy of the preview; the dialog stays open.
    TCustomFractalForm *BitBtn5Click();
    void PreviewMouseDown(QPoint pos);
    void PreviewMouseMove(QPoint pos);
    void PreviewMouseUp(QPoint pos);
    // A wheel turn with the pointer at global position `global`; true when it was used.
    bool MouseWheel(int delta, Qt::KeyboardModifiers mods, QPoint global);
    bool Dragging() const { return drag_.Dragging(); }

    // The value edit of a code, or nullptr.
    QLineEdit *EditOfCode(int code) const;

protected:
    explicit TSelectQForm(TQuatFractal *source, TCustomFractalForm *owner);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildControls();
    QWidget *BuildParameters();
    QWidget *BuildPreview();
    void ShowValue(QLineEdit *edit, long double value);
    void ShowCountControls(int fnCount, int paramCount);
    void PaintPreview(QPainter &painter);
    void ApplyFocusedEdit();

    TQuatFractal *source_ = nullptr;
    QPointer<TCustomFractalForm> owner_;
    std::unique_ptr<TQuatFractal> preview_;
    QByteArray resetState_; // the preview as it was shown
    bool wroteRecovery_ = false;
    // The preview's drag: the shifted image and a pan both from 3 pixels, on any preview size.
    TDragPan drag_{TDragPanRules{3, 3, 1 << 30}};
};
