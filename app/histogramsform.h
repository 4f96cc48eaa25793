#pragma once
// THistogramsForm: the colour histograms of a window's image (red, green and blue), opened by
// the "Color histogram" command. The counting and the drawing of one box are plain functions.
#include <QDialog>
#include <array>
#include <cstdint>

class QPainter;
class TCustomFractal;
class TPaintPanel;

using THistogram = std::array<int32_t, 256>;

struct THistogramCounts
{
    THistogram Red{}, Green{}, Blue{};
};

// Counts every pixel of the document's stored image (stored width x stored height) per
// channel, then turns every count c above 0 into Round(c x 0.02 + 1), the height drawn.
THistogramCounts CountHistograms(const TCustomFractal &document);
// The drawn height of a count.
int32_t HistogramHeight(int64_t count);
// One box: a black frame round size, then for value i 1..255 a line in the pen colour from
// (i + 1, 101) up to (i + 1, 100 - heights[i]). Value 0 is not drawn.
void PaintHistogram(QPainter &painter, const THistogram &heights, const QSize &size);

class THistogramsForm : public QDialog
{
    Q_OBJECT
public:
    // The document is not owned.
    explicit THistogramsForm(TCustomFractal *document, QWidget *parent = nullptr);

    TCustomFractal *Document = nullptr;
    THistogramCounts Counts; // zero until counted
    TPaintPanel *RedBox = nullptr, *GreenBox = nullptr, *BlueBox = nullptr;

    // Counts the document's image and repaints the boxes.
    void Count();

protected:
    void showEvent(QShowEvent *event) override;
};

// Creates the form for the document, shows it modally and frees it.
void ShowHistograms(TCustomFractal *document);
