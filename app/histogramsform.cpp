/*
 * Builds the colour-histogram dialog from three fixed 256 x 100 paint panels whose paint callbacks
 * read the dialog's Counts through pointers. Showing the dialog queues Count on a zero-delay
 * timer. Count tallies the document's pixel bytes per channel, scales the tallies with
 * HistogramHeight and repaints the panels. ShowHistograms runs the dialog modally as a local
 * object.
 */
#include "app/histogramsform.h"

#include "app/paintpanel.h"
#include "engine/customfractal.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

int32_t HistogramHeight(int64_t count)
{
    if (count <= 0)
        return 0;
    // Linear scale plus 1, so any nonzero count is at least 1 high: a count of 1 gives 1, 100
    // gives 3 and 5000 gives 101.
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(count) * 0.02 + 1.0));
}

THistogramCounts CountHistograms(const TCustomFractal &document)
{
    THistogramCounts c;
    // 64-bit tallies, so large images cannot overflow before scaling.
    std::array<int64_t, 256> red{}, green{}, blue{};
    if (document.Bits) {
        const int64_t rowBytes = document.RowBytes();
        for (int32_t y = 0; y < document.StoredHeight(); ++y) {
            // Each row starts at y x RowBytes rather than at y x width x 3, so any row padding is
            // skipped.
            const uint8_t *p = document.Bits + y * rowBytes;
            for (int32_t x = 0; x < document.StoredWidth(); ++x, p += 3) {
                // Each pixel is three bytes, in the order blue, green, red.
                ++blue[p[0]];
                ++green[p[1]];
                ++red[p[2]];
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        c.Red[i] = HistogramHeight(red[i]);
        c.Green[i] = HistogramHeight(green[i]);
        c.Blue[i] = HistogramHeight(blue[i]);
    }
    return c;
}

void PaintHistogram(QPainter &painter, const THistogram &heights, const QSize &size)
{
    const QPen pen = painter.pen();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The frame uses black, then the caller's pen is restored for the bars.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(pen);
    // Value i is drawn at x = i + 1, from y = 101 up to 100 - height. Height 3 at i = 10 draws x =
    // 11 from 101 to 97.
    for (int i = 1; i < 256; ++i)
        if (heights[i] > 0)
            painter.drawLine(i + 1, 101, i + 1, 100 - heights[i]);
}

namespace {

TPaintPanel *Box(QWidget *parent, QVBoxLayout *layout, const QString &caption, const THistogram *heights,
                 const QColor &colour)
{
    layout->addWidget(new QLabel(caption, parent));
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // 260 x 104 so the 256 x 100 panel sits 2 pixels inside on every side, clear of the sunken
    // border.
    frame->setFixedSize(260, 104);
    auto *box = new TPaintPanel(frame);
    box->setGeometry(2, 2, 256, 100);
    // The callback keeps a pointer into the form's Counts. The panel is a descendant of the form,
    // so it is destroyed with it.
    box->OnPaint = [heights, colour](TPaintPanel *sender, QPainter &p) {
        p.fillRect(sender->rect(), Qt::white);
        p.setPen(colour);
        PaintHistogram(p, *heights, sender->size());
    };
    layout->addWidget(frame);
    return box;
}

} // namespace

THistogramsForm::THistogramsForm(TCustomFractal *document, QWidget *parent) : QDialog(parent), Document(document)
{
    setObjectName(QStringLiteral("HistogramsForm"));
    setWindowTitle(QStringLiteral("Color histograms"));
    // Title bar without system buttons; the dialog closes through the Close button, which rejects.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    RedBox = Box(this, layout, QStringLiteral("Red histogram:"), &Counts.Red, Qt::red);
    GreenBox = Box(this, layout, QStringLiteral("Green histogram:"), &Counts.Green, Qt::darkGreen);
    BlueBox = Box(this, layout, QStringLiteral("Blue histogram:"), &Counts.Blue, Qt::blue);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

void THistogramsForm::Count()
{
    // Without a document the boxes are repainted with the zero counts.
    if (Document) {
        // The hourglass shows only for the duration of this block.
        HourglassGuard wait;
        Counts = CountHistograms(*Document);
    }
    RedBox->update();
    GreenBox->update();
    BlueBox->update();
}

void THistogramsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Counted inside the dialog's own loop, before the boxes' first paint with counts.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { Count(); }); });
}

void ShowHistograms(TCustomFractal *document)
{
    // A null document opens nothing.
    if (!document)
        return;
    // A local object: RunModal returns when the dialog closes, and the form is destroyed on
    // return.
    THistogramsForm form(document);
    RunModal(form);
}
