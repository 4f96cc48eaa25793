#pragma once
// TPreviewForm: the antialiasing preview of the image save dialog. Shows the document's image
// halved through the chosen smoothing level, centred in a scroll area.
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QScrollArea;
class TCustomFractal;

class TPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewForm(QWidget *parent = nullptr);

    TCustomFractal *Document = nullptr; // not owned
    int Level = 0;                      // smoothing level 0..4
    QImage Preview;                     // half the document's width and height

    QScrollArea *ScrollBox = nullptr;
    QLabel *ImagePanel = nullptr;
    QPushButton *CloseButton = nullptr;

    // The show: position and size from fractal.ini, the preview made and centred.
    void FormShow();
    // The close: position and size to fractal.ini.
    void FormClose();

protected:
    void done(int result) override;
};

// Creates the preview for the document and level, shows it modally and frees it.
void ShowAntialiasingPreview(TCustomFractal *document, int level);
