#pragma once
// TFltConfigForm: "Fractal filters config", the check list of the colouring filters that the
// selection dialogs' filter lists offer. Created once on first use; the ticks are taken from
// FilterVisible only then. "None (default)" cannot be hidden. Closing, whatever the way, hides
// the dialog and writes every tick back into FilterVisible (the settings writer keeps them as
// [Select] FilterVisibility).
#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class TFltConfigForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFltConfigForm(QWidget *parent = nullptr);

    QListWidget *CheckListBox1 = nullptr;
    QPushButton *SaveButton = nullptr;

    // Writes the ticks into FilterVisible (what closing does).
    void ApplyToFlags();

    void done(int result) override;

private:
    void ItemChanged(QListWidgetItem *item);
};

// The one dialog, created on first use and kept; nullptr before.
extern TFltConfigForm *FltConfigForm;
TFltConfigForm *FilterConfigDialog();
// Frees the dialog (program end and tests).
void FreeFilterConfigDialog();
