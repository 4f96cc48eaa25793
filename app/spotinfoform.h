#pragma once
// TSpotInfoForm: the project information dialog: the sign (text, font, colours, corner and
// background) and the comments of a document, with a live preview of the signed image.
#include "engine/signoptions.h"

#include <QDialog>
#include <QImage>
#include <QPoint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TCustomFractal;

// Colour values of the sign record (red in the low byte) and QColor.
QColor SignColor(int32_t value);
int32_t SignColorValue(const QColor &colour);

class TSpotInfoForm : public QDialog
{
    Q_OBJECT
public:
    // Copies the document's sign and comment (the document is not owned).
    explicit TSpotInfoForm(TCustomFractal *document, QWidget *parent = nullptr);
    ~TSpotInfoForm() override;

    static constexpr int kMaxComment = 200;
    static constexpr int kMaxText = 255;
    // Documents above this side get no preview.
    static constexpr int kMaxPreviewSide = 2048;

    TCustomFractal *Document = nullptr;
    TSignOptions Sign;
    QString Comment;
    QImage Bitmap;   // the preview (null when none)
    QPoint Offset;   // pan offset, each at most 0

    QLineEdit *TextEdit = nullptr;
    QPushButton *FontButton = nullptr;
    QPushButton *TextColorPanel = nullptr;
    QRadioButton *Corners[6] = {};
    QComboBox *Background = nullptr;
    QPushButton *BrushColorPanel = nullptr;
    QPlainTextEdit *Comments = nullptr;
    QCheckBox *PreviewBox = nullptr;
    QCheckBox *StretchBox = nullptr;
    QWidget *PreviewArea = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;
    QTimer *Timer = nullptr;

    // The show: controls from the copies, then the preview.
    void FormShow();
    // The controls into the record (text and font name cut to 255 characters).
    void StoreControls();
    // Draws the document with the sign into the preview bitmap and repaints.
    void DrawPreview();
    // "Ok": everything stored, result 1.
    void OkClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetPanelColour(QPushButton *panel, int32_t value);
    void ApplyFontToEdit();
    void PaintPreview();
    void ClampOffset();
    int32_t textColour_ = 0, brushColour_ = 0;
    bool dragging_ = false;
    bool moved_ = false;
    QPoint pressPoint_, pressOffset_;
};

// EditProjectInfo: the dialog for the document; on OK the document takes the sign record and
// the comment. Returns true on OK.
bool EditProjectInfoOf(TCustomFractal *document);
