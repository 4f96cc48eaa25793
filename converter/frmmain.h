// The converter's one window: an expression box, three options and the
// button that converts the expression and puts the result on the clipboard.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // The window's caption; the main program looks for a running converter by it.
    static QString Caption();
    // Title of the "Bad Input" message box (kept as users know it).
    static QString ErrorCaption();
    // How long a hidden converter keeps its text on the clipboard at most.
    static constexpr int HandOverTimeoutMs = 30 * 60 * 1000;

    QLineEdit *txtFormula = nullptr;
    QCheckBox *chkModifyZ = nullptr;
    QCheckBox *chkClose = nullptr;
    QCheckBox *chkIndent = nullptr;
    QPushButton *cmdConvert = nullptr;

    // Seams: how a message is shown (default: a modal message box with OK) and
    // how the program ends (default: leave the event loop).
    std::function<void(const QString &caption, const QString &text)> showMessage;
    std::function<void()> endProgram;

    // True while the window is hidden and the program only stays alive so the
    // clipboard text is not lost before another program takes the clipboard.
    bool IsHandingOver() const { return handingOver; }

public slots:
    void cmdConvertClick();
    // A second start of the converter asked for this window.
    void BringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormLoad();
    void errh(int n);
    bool HoldsClipboard() const;
    void BeginHandOver();
    void EndHandOver();
    void ClipboardChanged();
    void Finish();

    QString heldText;
    QTimer handOverTimer;
    bool handingOver = false;
    QMetaObject::Connection clipboardConnection;
};
