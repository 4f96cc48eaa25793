#pragma once
// TMVHintWindow: the program's hint (tooltip) window. A borderless pop-up with a raised edge
// that never takes the focus or the mouse; the text is word-wrapped. InstallHintWindow makes
// it show the hints of every widget of the application in place of the standard tooltip.
#include <QRect>
#include <QString>
#include <QWidget>

class TMVHintWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TMVHintWindow(QWidget *parent = nullptr);
    ~TMVHintWindow() override;

    // The size for a hint text at most maxWidth wide: the word-wrapped text rectangle,
    // 6 pixels wider and 2 pixels higher, at (0, 0).
    QRect CalcHintRect(int maxWidth, const QString &text) const;
    // Shows the hint at rect (its bottom grown by 4), moved onto the screen.
    void ActivateHint(const QRect &rect, const QString &text);
    void SetText(const QString &text);
    QString Text() const { return text_; }

    // Moves r up or left so that it ends inside the screen at the bottom and right, and not
    // left of the screen's left edge.
    static QRect FitOnScreen(QRect r, const QRect &screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString text_;
};

// Shows every widget's tooltip in the program's hint window (one per application). Widgets
// whose tooltip text is empty (item views with item tips) keep the standard tooltip.
void InstallHintWindow();
// The application's hint window (nullptr before InstallHintWindow).
TMVHintWindow *ApplicationHintWindow();
