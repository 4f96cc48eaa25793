#pragma once
// The clip dialogs of the 3D windows:
// - TAVI3Dattr ("Transformation of the first attractor into the second"): two attractor spot
//   files (.fr3) of the same type give the start and end coefficients of a morph of the
//   attractor window's document, optionally there and back;
// - TAVI3Dattr2 ("Rotation clip setup"): one of eight directions for a full turn of an
//   attractor (kind 10) or quaternion (kind 11) document.
#include "production/frameloops.h"

#include <QDialog>
#include <QPointer>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class TCustomFractal;

// One attractor spot file as the morph reads it: the type and the five coefficient rows.
struct TAttractorMorphFile
{
    int32_t Type = 0;
    TAttractorMorphBlock Block{};
};
// Reads a ".fr3" file completely; a value that is not a number throws std::runtime_error.
TAttractorMorphFile ReadAttractorMorphFile(const QString &fileName);

class TAVI3Dattr : public QDialog
{
    Q_OBJECT
public:
    TAVI3Dattr(QWidget *owner, TCustomFractal *document, QWidget *parent = nullptr);

    // The two files: block 1 (first) and block 2 (second), and their types (0: none chosen).
    TAttractorMorphBlock Block1{}, Block2{};
    int32_t Type1 = 0, Type2 = 0;

    // Takes a file as the first (tag 1) or second (tag 2) attractor, as the "..." buttons do
    // after their file dialog.
    void LoadFile(int tag, const QString &fileName);
    // "...": the file dialog, then LoadFile.
    void ChooseFile(int tag);
    // "&Ok": the writer with both blocks, kind 7; false when a file is missing.
    bool Ok();

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> owner_;
    TCustomFractal *document_ = nullptr;
    QLabel *label1_ = nullptr, *label2_ = nullptr;
    QString folder_;
};

class TAVI3Dattr2 : public QDialog
{
    Q_OBJECT
public:
    // kind: akRotation (attractor) or akRotationDeg (quaternion).
    TAVI3Dattr2(int32_t kind, TCustomFractal *document, QWidget *owner, QWidget *parent = nullptr);
    ~TAVI3Dattr2() override;

    // The direction of the button that is down; 0 when none is.
    int32_t Direction() const;
    // The button of a direction (0..7).
    QToolButton *DirectionButton(int direction) const;
    // "&Ok": the writer, kind 10 or 11, with the direction.
    void Ok();
    int32_t Kind() const { return kind_; }

private:
    int32_t kind_;
    TCustomFractal *document_ = nullptr;
    QPointer<QWidget> owner_;
    QToolButton *buttons_[8] = {};
};
