#pragma once
// TFracSize: the custom image size dialog of the Size menu. Width and height are typed or
// picked from the lists of sizes used before ([ImageSize] of fractal.ini); with "Keep aspect
// ratio" on, leaving one field sets the other from the ratio of the size the dialog was opened
// with. The rules are plain functions so they can be checked on their own.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QAction;

// The largest side the dialog lets through.
constexpr int kMaxImageSide = 12000;
// Images with a side above this can only be saved as bitmaps.
constexpr int kMaxImgSize = 10000;
// A side above this asks before the size is taken.
constexpr int kBigImageSide = 2048;
// Entries of each remembered list written to fractal.ini.
constexpr int kSizeListMax = 11;

// The "Bitmap size:" text of bytes: "1024 b", "1.00 Kb", "1.00 Mb", "1.00 Gb".
QString BitmapSizeText(qint64 bytes);
// The text for the two fields: width x height x 3 bytes, "?" when either is not a number.
QString BitmapSizeTextOf(const QString &width, const QString &height);
// A field's number, or nothing when the text is not a whole number.
std::optional<int> SideOf(const QString &text);
// A field left by the user: a non-number becomes 0, a value above the cap the cap.
int ClampedSide(const QString &text);
// The other side with the aspect ratio kept (width / height), rounded half to even.
int HeightForWidth(int width, long double aspect);
int WidthForHeight(int height, long double aspect);
// The memory the big-size question quotes, in MB: Round(width/1024 x height/1024 x 3).
int BigSizeMegabytes(int width, int height);
// The remembered list after text was used: text on top, then the old entries without empty
// ones and without repeats.
QStringList RememberedList(const QStringList &list, const QString &text);

// Program-wide "Keep aspect ratio" (on at start, not stored).
extern bool KeepAspect;

class TFracSize : public QDialog
{
    Q_OBJECT
public:
    explicit TFracSize(QWidget *parent = nullptr);

    // The size given in and, after OK, the size chosen.
    int NewWidth = 0;
    int NewHeight = 0;
    long double AspectRatio = 1;

    QComboBox *WidthCombo = nullptr;
    QComboBox *HeightCombo = nullptr;
    QCheckBox *KeepAspectBox = nullptr;
    QLabel *SizeText = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr, *AllButton = nullptr;
    QAction *KeepAspectItem = nullptr;
    QLabel *Notes = nullptr;

    // The show: lists and position from fractal.ini, the fields from NewWidth and NewHeight.
    void FormShow();
    // Leaving a field.
    void WidthExit();
    void HeightExit();
    void UpdateSizeText();
    // "&Ok" (1) and "Apply selected to all images" (10): takes the size, asks for big sizes;
    // stays open (false) on a field that is not a whole number of at least 1 or on No.
    bool Confirm(int result);
    // The close (any result): lists and position to fractal.ini.
    void FormClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
};

// Shows the dialog modally for width x height; returns its result (1, 10, else cancelled)
// with the chosen size in width and height.
int RunImageSizeDialog(QWidget *parent, int &width, int &height);
