#pragma once
// TIFSForm, "IFS constructor": the small modal table of an IFS document's maps. The user adds a
// map, deletes one, and types or steps the seven numbers of the selected map. It works on the
// document itself: every change goes into the document at once and the document renders again,
// so the IFS window behind the dialogs follows each edit. There is no Cancel.
//
// Values are shown with five decimals and grouped thousands ("10,000.00000"); reading a value
// back removes the grouping, so leaving an edit that shows a large value keeps it.
#include "engine/ifsfractal.h"

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TSpinButton;

// Typed values are kept within -10000 .. 10000; magnitudes below 0.0000001 become 0.
constexpr double kIFSValueLimit = 10000;
constexpr double kIFSValueSnap = 0.0000001;
constexpr double kIFSSpinStep = 0.1;
// The most characters a value edit takes from the keyboard.
constexpr int kIFSEditMaxChars = 12;

// "%10.5n": five decimals, thousands grouped with ",", right-aligned in 10 characters.
QString IFSValueText(double v);
// A value edit's text on leaving it: grouping and blanks removed; an empty text or one that is
// no number gives 0; clamped into -10000 .. 10000 (not a number: -10000); tiny values 0.
double IFSValueFromText(const QString &text);
// The text read as a number for a spin step (0 when it is none), grouping removed, no limits.
double IFSSpinBase(const QString &text);
// Whether leaving an edit writes the field: the stored and the new value differ at five decimals.
bool IFSValueChanged(double stored, double value);
// One line of the table: "%10.5f" six times and "%8.4f".
QString IFSMapLine(const TIFSTransform &t);
// The key filter of the value edits: digits, Backspace, Ctrl+A/C/V/X, one "-", one "."; a
// printable key is refused once the edit holds 12 characters and nothing is selected.
bool IFSEditAcceptsKey(const QString &text, bool hasSelection, QChar key);


class TIFSForm : public QDialog
{
    Q_OBJECT
public:
    // CreateForFractal: the dialog for the document (not owned); the caller shows it modally.
    explicit TIFSForm(TIFSFractal *document, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    // Edit1 A, Edit2 B, Edit3 E, Edit4 C, Edit5 D, Edit6 F, Edit7 p (index 0 is Edit1).
    std::array<QLineEdit *, 7> Edits{};
    std::array<TSpinButton *, 7> Spins{};
    QPushButton *Button1 = nullptr; // "Close"
    QPushButton *Button6 = nullptr; // "Add"
    QPushButton *Button7 = nullptr; // "Delete"

    TIFSFractal *Document() const { return document_; }
    // The selected list line (map index from 0), -1 for none.
    int Selected() const;
    QLineEdit *EditOfTag(int tag) const;

    // Fills the list, calculates, selects the first line and shows its values.
    void Rebuild();
    void ShowValues();
    void Button6Click(); // Add
    void Button7Click(); // Delete
    void ListBox1Click();
    // Leaving a value edit.
    void EditExit(QLineEdit *edit);
    // The spin button of a tag, down or up.
    void SpinClick(int tag, bool up);

    // Where the dialog was last closed in this run.
    static QPoint &LastPosition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void changeEvent(QEvent *event) override;

private:
    void SetValueControlsEnabled(bool on);
    void RewriteSelectedLine();

    TIFSFractal *document_;
};
