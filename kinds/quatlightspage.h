#pragma once
// TQuatLightsPage: the lights of the quaternion selection dialog - the four light sources of the
// dialog's preview (tabs "Ls 1" .. "Ls 4": colours, position, intensity, on-state), the light
// position pad, "Load lights" from a ".fr4" project, the background colour and how the colours
// of the lights are merged (mode, "opposite", alpha). Every change works on the dialog's
// preview; the window takes it over only on OK.
//
// The page is a window of its own for the program's messages: the light pad posts the released
// marker's position to it (UM_LIGHT1_MOVED .. UM_LIGHT4_MOVED, X and Y in hundredths).
#include "app/colorshape.h"
#include "engine/messages.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class TSelectQForm;
class TSpinButton;
class TQuatFractal;

// The pad's messages: light n (1..4) is message UM_LIGHT1_MOVED - 1 + n (kinds/lightpad.h).

// The clamps of the light edits, as plain functions.
// A position on leaving its edit: 0 for an empty or unreadable text, clamped to -20..20,
// magnitudes below 0.1 become 0.
float LightPositionFromText(const QString &text);
// An intensity on leaving its edit: 0 for an empty or unreadable text, below 0.01 gives 0,
// above 1 gives 1.
float LightIntensityFromText(const QString &text);
// The merge mode code of a combo row and the "opposite" switch; and back.
int MergeModeCode(int row, bool opposite);

// The light position pad as the page drives it (one pad for the program).
class ILightPad
{
public:
    virtual ~ILightPad() = default;
    virtual bool IsShown() const = 0;
    // Marker n (1..4): light coordinates and visibility.
    virtual void SetMarker(int n, float x, float y, bool visible) = 0;
    virtual void SetReceiver(TWindowHandle handle) = 0;
    virtual void ShowPad() = 0;
    virtual void PlaceMarkers() = 0;
    virtual void ClosePad() = 0;
};
// Makes the pad; unset, the page uses the light position pad of kinds/lightpad.h (tests set a
// stand-in).
using TLightPadFactory = std::function<std::unique_ptr<ILightPad>()>;
TLightPadFactory &LightPadFactory();

class TQuatLightsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TQuatLightsPage(TSelectQForm &form);
    ~TQuatLightsPage() override;

    // ---- controls ------------------------------------------------------------------------------
    QTabBar *TabControl1 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr, *Label8 = nullptr;
    TColorShape *Shape1 = nullptr, *Shape2 = nullptr, *Shape3 = nullptr, *Shape4 = nullptr;
    QLabel *LabelX = nullptr, *LabelY = nullptr, *LabelZ = nullptr, *Label24 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit19 = nullptr;
    TSpinButton *SpinButton1 = nullptr, *SpinButton2 = nullptr, *SpinButton7 = nullptr, *SpinButton8 = nullptr,
                *SpinButton9 = nullptr, *SpinButton10 = nullptr, *SpinButton39 = nullptr, *SpinButton40 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Label25 = nullptr;
    QToolButton *rxSB1 = nullptr;
    QPushButton *Button1 = nullptr;
    QComboBox *ComboBox5 = nullptr; // merge mode
    QCheckBox *CheckBox3 = nullptr; // "opposite"
    QComboBox *ComboBox1 = nullptr; // alpha

    // The light shown (0..3).
    int CurrentLight() const;

    // ---- operations --------------------------------------------------------------------------
    // Every control from the preview (the tab stays as it is).
    void Refresh();
    void TabControl1Change();
    void ShapeClick(TColorShape *shape);
    void PositionEditExit(QLineEdit *edit);
    void PositionSpin(TSpinButton *button, bool up);
    void IntensityEditExit();
    void IntensitySpin(TSpinButton *button, bool up);
    void CheckBox4Click();
    void Label25Click();
    void LightPadClick();
    void RefreshLightPad();
    // A pad message: light n (1..4) released at (x / 100, y / 100).
    void LightMoved(int light, qintptr x, qintptr y);
    // "Load lights": the open dialog, then LoadLights.
    void Button1Click();
    void LoadLights(const QString &fileName);
    void MergeModeChange();
    void AlphaClick();
    void CloseLightPad();
    ILightPad *LightPad() const { return pad_.get(); }
    // The start folder of "Load lights": the folder of the preview's file, else the program's.
    void SetStartFolder(const QString &previewFileName);
    QString StartFolder() const { return startFolder_; }
    // The leave-edit step of a page edit (Ctrl+Enter in the dialog).
    void ApplyEdit(QLineEdit *edit);
    // The wheel over a position or intensity edit or one of their spin buttons.
    bool MouseWheel(int sign, QPoint global);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EnableLightControls(bool on);
    void ShowMergeControls();
    uint8_t *ColourOfTag(TQuatFractal &d, int tag) const;

    TSelectQForm &form_;
    std::unique_ptr<ILightPad> pad_;
    QString startFolder_;
    TWindowHandle handle_ = 0;
};
