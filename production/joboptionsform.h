#pragma once
// TGroupOptForm: the job options dialog. Edits one TGroupData: the options new batch jobs
// start from, or the options of the selected jobs. The opener sets the caption, puts the record
// into Data, calls FormShow, runs the dialog (RunModal) and then CloseQuery; it takes Data back
// only when the dialog ended with OK. The dialog keeps its position and its lists of image
// widths and heights in fractal.ini ([GroupForm] Left2/Top2, [ImageSize]).
#include "production/batchjob.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimeEdit;

class TGroupOptForm : public QDialog
{
    Q_OBJECT
public:
    // iniFile: fractal.ini of the profile folder.
    explicit TGroupOptForm(const QString &iniFile, QWidget *parent = nullptr);

    TGroupData Data;

    // The 17 entries of the iteration list and the entry a count selects.
    static const QList<int> &IterationCounts();
    static int IterationIndex(int count);
    // Width or height text of a size list: "0" + trimmed text read as a number, 300 when it
    // is none.
    static int SizeFromText(const QString &text);
    // Puts text first, drops later duplicates and empty entries.
    static QStringList PutFirst(const QStringList &items, const QString &text);

    // Fills the controls from Data and the size lists from fractal.ini.
    void FormShow();
    // "&Ok": checks the sizes (messages through the prompts) and accepts; false when refused.
    bool OkClick();
    // Writes the controls into Data and the settings (once; done() calls it too).
    void CloseQuery();
    // Leaving a folder edit: trailing slash, and a message when the folder does not exist.
    void FolderExit(QLineEdit *edit);
    // "...": asks for a new sign text.
    void SignTextClick();

    // Controls, for the opener and the tests.
    QCheckBox *ThumbCheck = nullptr, *ThumbFit = nullptr, *ImageCheck = nullptr, *ImageFit = nullptr,
              *PutSignCheck = nullptr;
    QComboBox *ThumbSize = nullptr, *ThumbAnti = nullptr, *NameType = nullptr, *Widths = nullptr,
              *Heights = nullptr, *ImageAnti = nullptr, *Iterations = nullptr;
    QLineEdit *ThumbPath = nullptr, *ImagePath = nullptr, *NameThumb = nullptr;
    QSlider *ThumbQuality = nullptr, *ImageQuality = nullptr;
    QLabel *ThumbQualityLabel = nullptr, *ImageQualityLabel = nullptr;
    QPushButton *SignButton = nullptr, *OkButton = nullptr;
    // The image quality's "Low" and "High" buttons.
    QPushButton *ImageLow = nullptr, *ImageHigh = nullptr;
    QDateEdit *StartDate = nullptr;
    QTimeEdit *StartTime = nullptr;
    QRadioButton *Jpeg = nullptr, *Gif = nullptr, *Bmp = nullptr, *Png = nullptr;

    // Enables the controls by the two check boxes and the image size.
    void UpdateControls();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int CheckedFormat() const;
    void SetCheckedFormat(int format);

    QString iniFile_;
    bool huge_ = false;       // a side exceeds the largest size for other formats than BMP
    int keptFormat_ = 0;      // the format and sign the user had before that
    bool keptSign_ = false;
    bool closed_ = false;
    QGroupBox *thumbBox_ = nullptr, *imageBox_ = nullptr;
};
