#pragma once
// The file-save dialogs of the main window with their options panels.
//
// TMVSaveDialog is the image save dialog: the file chooser with a panel below it for signing,
// automatic spot saving, antialiasing (1:2, five levels, with a preview) and a thumbnail.
// TMVSaveSpotDialog is the spot save dialog with "Add spot to batch rendering list" and a
// comments line. The panels carry all the enabling logic and can be driven on their own
// (tests); the dialogs only place them under the chooser and pass the file choice through.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// "Desc|*.a|Desc2|*.b" (pairs of description and patterns) as the chooser's name filters.
QStringList NameFiltersOf(const QString &pairedFilter);

// The options panel of the image save dialog ("CheckPanel").
class TMVSaveOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TMVSaveOptionsPanel(QWidget *parent = nullptr);

    // ---- properties, read and written by the caller between uses --------------------------
    bool Checked1 = false, Check1Enabled = true; // "Put sign"
    bool Checked2 = false, Check2Enabled = true; // "Auto spot saving"
    bool Checked3 = false, Check3Enabled = true; // "Antialiasing 1:2"
    bool TbChecked = false;                      // "Thumbnail"
    bool Radio1 = false, Radio2 = true;          // affix as prefix / as suffix
    QString TbEditTxt;                           // the affix text
    int TbSizeIdx = 0;                           // 0, 1, 2
    // The image width and the sign's minimum width (0: unknown), given before each use.
    int ImageWidth = 0;
    int SignMinWidth = 0;
    // The preview button was pressed (the level is Combo1Index()).
    std::function<void(TMVSaveOptionsPanel &)> OnPreviewClick;

    // The antialiasing level: while the panel is shown the combo's index when
    // "Antialiasing 1:2" is checked, else -1; otherwise the level kept from the last close
    // (-1 at first).
    int Combo1Index() const;
    void SetCombo1Index(int level) { level_ = level; }
    bool Combo1Enabled() const;

    // The dialog shows: the controls take the properties (the "Thumbnail" box starts
    // unchecked every time).
    void ShowOptions();
    // The dialog closes (OK or Cancel): the properties take the controls' states.
    void CloseOptions();
    bool IsOpen() const { return open_; }

    // The controls.
    QLabel *Title = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QComboBox *Combo1 = nullptr;
    QToolButton *PreviewButton = nullptr;
    QCheckBox *TbCheck = nullptr;
    QRadioButton *RadioPrefix = nullptr, *RadioSuffix = nullptr;
    QLineEdit *TbEdit = nullptr;
    QComboBox *TbSizeCombo = nullptr;

private:
    void SignRule(bool uncheckWhenFailing);
    void AntialiasingToggled(bool on);
    void ThumbnailToggled(bool on);
    int level_ = -1;
    bool open_ = false;
};

// The image save dialog (the main window's BMPSaveDlg).
class TMVSaveDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit TMVSaveDialog(QWidget *parent = nullptr);

    TMVSaveOptionsPanel *Options() const { return panel_; }

    // The request, as the caller sets it; FileName and FilterIndex (1-based) hold the choice
    // after Execute.
    QString Title;
    QString Filter;     // paired form, see NameFiltersOf
    QString DefaultExt; // without dot
    QString FileName;
    QString InitialDir;
    int FilterIndex = 1;
    // The filter changed while the dialog is open (1-based index); the default extension
    // follows by default through OnTypeChange.
    std::function<void(TMVSaveDialog &, int filterIndex)> OnTypeChange;

    // Shows the dialog modally (through the prompts runner); true when a file was chosen.
    bool Execute();

private:
    TMVSaveOptionsPanel *panel_;
};

// The options panel of the spot save dialog.
class TMVSaveSpotPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TMVSaveSpotPanel(QWidget *parent = nullptr);
    bool Checked1 = false, Check1Enabled = true; // "Add spot to batch rendering list"
    QString Comments;                            // at most 200 characters
    void ShowOptions();
    void CloseOptions();

    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *CommentsEdit = nullptr;
};

// The spot save dialog (the main window's SpotSaveDlg).
class TMVSaveSpotDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit TMVSaveSpotDialog(QWidget *parent = nullptr);
    TMVSaveSpotPanel *Options() const { return panel_; }

    QString Title;
    QString Filter; // paired form, or already in the chooser's form ("A (*.a);;B (*.b)")
    QString DefaultExt;
    QString FileName;
    QString InitialDir;
    int FilterIndex = 1;
    bool Execute();

private:
    TMVSaveSpotPanel *panel_;
};
