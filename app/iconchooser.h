#pragma once
// TSelectIconForm ("Select icon"): picks one icon out of a file that holds several. The
// caller puts the file path into Edit1, shows the dialog modally and, after "Save", reads the
// path from Edit1, the icon index from ScrollBar1 and the picture from Image1.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

class TSelectIconForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectIconForm(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;     // the file path (read-only)
    QScrollBar *ScrollBar1 = nullptr; // the icon index
    QLabel *Image1 = nullptr;       // the chosen icon
    QPushButton *LoadButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CancelButton = nullptr;

    int IconCount() const { return iconCount_; }
    // The number of icons in a file: 0 when it is not a readable picture file.
    static int CountIcons(const QString &path);
    // Icon index of a file, or a null image.
    static QImage ReadIcon(const QString &path, int index);

    // "Load another module...": asks for a file through the prompts and takes it.
    void LoadAnotherModule();

private:
    void PathChanged();
    void ShowIcon(int index);

    int iconCount_ = 0;
};
