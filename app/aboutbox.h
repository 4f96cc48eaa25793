#pragma once
// TAboutBox: the program's about box. A borderless box with a slowly turning Mandelbrot
// preview, the product name turned on a gradient band, version and date, scrolling credits,
// and two links (the project's web page and mail address) that open with the desktop's
// default handlers.
#include <QDialog>
#include <QLabel>
#include <QUrl>
#include <functional>
#include <memory>

class QTimer;
class TCustomFractal;
class TPaintPanel;

// The project's addresses, in one place.
struct TProjectAddresses
{
    const char *Web;
    const char *Mail;
};
inline constexpr TProjectAddresses kProjectAddresses{"https://morvelle.example.org/",
                                                     "morvelle@example.org"};

// The web page and the mail link (mailto with the product in the subject).
QUrl ProjectWebUrl();
QUrl ProjectMailUrl();

// A link line: maroon; blue and underlined while the pointer is over it; a click opens its
// address with the desktop's handler.
class TAboutLink : public QLabel
{
    Q_OBJECT
public:
    TAboutLink(const QString &caption, const QUrl &url, QWidget *parent = nullptr);
    QUrl Url() const { return url_; }
    bool Hot() const { return hot_; }
    void SetHot(bool hot);
    // Opens the address; false when the desktop has no handler for it.
    bool Open() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUrl url_;
    bool hot_ = false;
};

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Turns the preview document by an angle in degrees. Set by the escape-time document's
    // module; without it the preview does not turn.
    static std::function<void(TCustomFractal &document, int degrees)> PreviewRotation;

    TCustomFractal *Preview() const { return preview_.get(); }
    int Angle() const { return angle_; }
    QTimer *Timer() const { return timer_; }
    TAboutLink *WebLink = nullptr;
    TAboutLink *MailLink = nullptr;
    TPaintPanel *PreviewPanel = nullptr;

    // One timer tick: nothing while the preview renders; else turn, render again, advance.
    void Tick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void StartPreview();
    void StopPreview();

    std::unique_ptr<TCustomFractal> preview_;
    int angle_ = 0;
    QTimer *timer_ = nullptr;
};
