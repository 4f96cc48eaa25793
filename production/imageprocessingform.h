#pragma once
// The "Filters" dialog: post-processes the image of a fractal window's document with one of
// the fixed 3 x 3 convolutions and the adjustments, and restores the image the dialog found
// when it opened. It works on copies and hands each result to the document in one call, after
// any running render has ended, so it never touches a buffer a render is writing.
#include "production/imagefilters.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QListWidget;
class QPushButton;
class QSpinBox;
class TCustomFractal;

class TImageProcessingForm : public QDialog
{
public:
    explicit TImageProcessingForm(QWidget *parent = nullptr);

    // The document (not owned); set before FormShow.
    void SetDocument(TCustomFractal *document) { document_ = document; }
    // Before the dialog shows: the remembered position, "(None)" selected with the focus, and
    // the restore copy taken once a running render has ended (hourglass meanwhile).
    void FormShow();
    // After it closed: the restore copy is freed and the position remembered.
    void FormClose();

    void Apply();   // "Apply" (and a double-click on a list entry)
    void Restore(); // "&Restore"

    // The settings the controls hold now (the sponge seed from SpongeSeed).
    TFilterSettings Settings() const;
    bool HasRestoreCopy() const { return !restore_.empty(); }

    // Where the sponge takes its seed (the clock by default; tests fix it).
    static std::function<uint32_t()> SpongeSeed;

    QListWidget *Transformations = nullptr;
    QSpinBox *Brightness = nullptr, *Contrast = nullptr, *Sharpen = nullptr, *Saturation = nullptr,
             *Blur = nullptr, *Sponge = nullptr;
    QPushButton *ApplyButton = nullptr, *RestoreButton = nullptr, *CloseButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Waits for a running render of the document; false when the dialog went away meanwhile.
    bool WaitForDocument();
    TImageBuffer CurrentImage() const;

    TCustomFractal *document_ = nullptr;
    std::vector<uint8_t> restore_;
};

// Shows the dialog modally for a document, as the fractal windows' filters command does.
void ShowImageFilters(TCustomFractal *document);
