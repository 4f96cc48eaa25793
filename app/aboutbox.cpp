/*
 * Builds the borderless about dialog: a painted gradient band with the product name turned
 * upright, a small live Mandelbrot preview, scrolling credits, two hover links and an OK button.
 * The preview document is made when the dialog is shown and destroyed when it is hidden or
 * destroyed. A timer drives Tick, which waits for each render to finish, turns the view through
 * the optional PreviewRotation hook and renders again.
 */
#include "app/aboutbox.h"

#include "app/paintpanel.h"
#include "engine/customfractal.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

// Empty until another module assigns it; Tick tests it before each call, so without it the preview
// renders again and again at the same angle.
std::function<void(TCustomFractal &, int)> TAboutBox::PreviewRotation;

namespace {

const QColor kLinkColour(0x80, 0x00, 0x00); // maroon
const QColor kHotLinkColour(0x00, 0x00, 0xff);

// The product name turned by 90 degrees on a gradient band.
class AboutBand : public QWidget
{
public:
    explicit AboutBand(QWidget *parent) : QWidget(parent) { setFixedWidth(44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x10, 0x20, 0x80));
        g.setColorAt(1, QColor(0x90, 0xc0, 0xff));
        p.fillRect(rect(), g);
        QFont f = font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 8);
        p.setFont(f);
        p.setPen(Qt::white);
        // After rotate(-90) the text runs from bottom to top and its glyphs extend to the left of
        // the baseline. Placing the origin half an ascent right of the centre therefore centres
        // the letters in the 44-pixel band, 10 pixels above the bottom edge.
        p.translate(width() / 2 + p.fontMetrics().ascent() / 2 - 2, height() - 10);
        p.rotate(-90);
        p.drawText(0, 0, QStringLiteral("Morvelle"));
    }
};

// Credits that scroll upward, over and over.
class CreditsScroller : public QWidget
{
public:
    explicit CreditsScroller(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(70);
        text_ = QStringLiteral("Morvelle\n\nFractal studio\n\nProgramming, formulas and art:\n"
                               "the Morvelle team\n\nThanks to everyone who sent\n"
                               "formulas, palettes and spots.");
        auto *t = new QTimer(this);
        // Each 60 ms tick moves the text up by one pixel.
        connect(t, &QTimer::timeout, this, [this] {
            ++offset_;
            update();
        });
        t->start(60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        const QRect bounds = p.fontMetrics().boundingRect(QRect(0, 0, width(), 10000),
                                                          Qt::AlignHCenter, text_);
        // One cycle is the text's height plus the widget's height. The text starts just below the
        // bottom edge (y = height) and starts again once it has left the top. With a 70-pixel
        // widget and 150-pixel text, offset 220 gives y = 70 again.
        const int cycle = bounds.height() + height();
        const int y = height() - offset_ % cycle;
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(0, y, width(), bounds.height()), Qt::AlignHCenter, text_);
    }

private:
    QString text_;
    int offset_ = 0;
};

} // namespace

QUrl ProjectWebUrl()
{
    return QUrl(QString::fromLatin1(kProjectAddresses.Web));
}

QUrl ProjectMailUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(kProjectAddresses.Mail));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Morvelle"));
    url.setQuery(query);
    return url;
}

// ---- link line -----------------------------------------------------------------------------

TAboutLink::TAboutLink(const QString &caption, const QUrl &url, QWidget *parent)
    : QLabel(caption, parent), url_(url)
{
    setCursor(Qt::PointingHandCursor);
    // Ends in the plain state, maroon and not underlined, with hot_ false.
    SetHot(true);
    SetHot(false);
}

void TAboutLink::SetHot(bool hot)
{
    hot_ = hot;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, hot ? kHotLinkColour : kLinkColour);
    setPalette(pal);
    QFont f = font();
    f.setUnderline(hot);
    setFont(f);
}

bool TAboutLink::Open() const
{
    return QDesktopServices::openUrl(url_);
}

void TAboutLink::enterEvent(QEnterEvent *event)
{
    SetHot(true);
    QLabel::enterEvent(event);
}

void TAboutLink::leaveEvent(QEvent *event)
{
    SetHot(false);
    QLabel::leaveEvent(event);
}

void TAboutLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts only when the button is released over the label, so pressing and then
    // dragging off the label opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Open();
    QLabel::mouseReleaseEvent(event);
}

// ---- the box -------------------------------------------------------------------------------

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("About Morvelle"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 8);
    outer->addWidget(new AboutBand(this));

    auto *right = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    PreviewPanel = new TPaintPanel(this);
    PreviewPanel->setFixedSize(64, 64);
    PreviewPanel->OnPaint = [this](TPaintPanel *, QPainter &p) {
        if (preview_)
            preview_->DrawToDC(&p);
    };
    top->addWidget(PreviewPanel);
    auto *title = new QLabel(QStringLiteral("<b>Morvelle</b><br>Version 2.02<br>2026"), this);
    top->addWidget(title, 1);
    right->addSpacing(8);
    right->addLayout(top);
    right->addWidget(new CreditsScroller(this));
    WebLink = new TAboutLink(QString::fromLatin1(kProjectAddresses.Web), ProjectWebUrl(), this);
    MailLink = new TAboutLink(QString::fromLatin1(kProjectAddresses.Mail), ProjectMailUrl(), this);
    right->addWidget(WebLink);
    right->addWidget(MailLink);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    right->addWidget(ok, 0, Qt::AlignRight);
    outer->addLayout(right, 1);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });

    // Centred on the screen, not on the window that opens it.
    adjustSize();
    // adjustSize runs first so that rect() already has the final size when the dialog is centred.
    // Without a primary screen the dialog keeps its default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TAboutBox::~TAboutBox()
{
    StopPreview();
}

void TAboutBox::StartPreview()
{
    // Showing the dialog again while a preview exists keeps the running document and its angle.
    if (preview_)
        return;
    // If no Mandel class is registered, or it creates nothing, the timer still runs and Tick only
    // advances the angle.
    if (const TDocumentClass *mandel = DocumentClassOfKind(TDocumentKind::Mandel)) {
        preview_ = mandel->Create(PreviewPanel);
        if (preview_) {
            preview_->SetView(0, -2.2L, 1.4L, 2.8L);
            preview_->SetMaxIter(80);
            preview_->SetAntialiasMode(1);
        }
    }
    angle_ = 0;
    // The first tick comes after 500 ms; Tick restarts the timer at 50 ms after that.
    timer_->start(500);
}

void TAboutBox::StopPreview()
{
    if (timer_)
        timer_->stop();
    // Any running render is stopped before reset destroys the document.
    if (preview_)
        preview_->Stop();
    preview_.reset();
}

void TAboutBox::Tick()
{
    // While a render runs, the tick is skipped and the timer keeps its interval, so a slow render
    // delays the turn instead of stacking calculations.
    if (preview_ && preview_->IsRunning())
        return;
    timer_->stop();
    if (preview_) {
        if (PreviewRotation)
            PreviewRotation(*preview_, angle_);
        preview_->Calculate();
    }
    // The angle steps 2 degrees per frame. 358 becomes 360, which is kept, and 360 becomes 362,
    // which wraps to 2.
    angle_ += 2;
    if (angle_ > 360)
        angle_ -= 360;
    timer_->start(50);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The preview starts only after the base class has shown the dialog, and hideEvent stops it
    // before the base hides it, so no render runs while the box is hidden.
    StartPreview();
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    StopPreview();
    QDialog::hideEvent(event);
}
