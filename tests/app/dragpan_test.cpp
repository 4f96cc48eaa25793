// Panning by dragging the image: the preview and pan thresholds, the size limit, and a drag
// that ends without a pan (too short, or Esc) starting again the render its preview stopped.
#include "app/dragpan.h"
#include "engine/3dfractal.h"
#include "engine/threadmanager.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

class DragPan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ThreadManager())
            InitThreadManager();
        doc.SetSize(16, 16);
    }
    void TearDown() override { doc.Stop(); }
    // A render that runs until it is stopped (a billion points of a real map: a new document
    // has no map routine until a type is chosen, and its render would end at once).
    void StartLongRender()
    {
        doc.SetView(1, 0, 0, 0);
        doc.FracData->PointCount = 1000000000;
        doc.Calculate();
        ASSERT_TRUE(doc.IsRunning());
    }
    T3dFractal doc{nullptr};
};

} // namespace

TEST_F(DragPan, ThresholdsOfPreviewAndPan)
{
    struct Case
    {
        TDragPanRules rules;
        QPoint move;         // pointer offset of the move and the release
        bool preview, pan;
    };
    const Case cases[] = {
        // the attractor window: preview from 3 pixels, pan from 2
        {{3, 2, 644}, {2, 0}, false, true},
        {{3, 2, 644}, {0, -3}, true, true},
        {{3, 2, 644}, {1, 1}, false, false},
        {{3, 2, 644}, {-1, 0}, false, false},
        // the quaternion window: preview from 2 pixels, pan from 3
        {{2, 3, 644}, {2, 2}, true, false},
        {{2, 3, 644}, {3, 0}, true, true},
    };
    for (const Case &c : cases) {
        TDragPan drag(c.rules);
        ASSERT_TRUE(drag.Press(Qt::LeftButton, 16, 16, 8, 8));
        const QPoint to = QPoint(8, 8) + c.move;
        EXPECT_EQ(drag.Move(doc, to.x(), to.y()), c.preview) << c.move.x() << "," << c.move.y();
        EXPECT_EQ(drag.Previewing(), c.preview);
        if (c.preview) {
            EXPECT_EQ(drag.Shift(), c.move);
        }
        const TDragPan::TRelease r = drag.Release(doc, to.x(), to.y());
        EXPECT_EQ(r, c.pan ? TDragPan::TRelease::Pan : TDragPan::TRelease::NoPan);
        if (c.pan) {
            EXPECT_EQ(drag.PanBy, -c.move);
        }
        EXPECT_FALSE(drag.Dragging());
        EXPECT_EQ(drag.Release(doc, to.x(), to.y()), TDragPan::TRelease::NotDragging);
    }
}

TEST_F(DragPan, StartsOnlyWithTheLeftButtonOnImagesBelowTheLimit)
{
    TDragPan drag;
    EXPECT_FALSE(drag.Press(Qt::RightButton, 16, 16, 1, 1));
    EXPECT_FALSE(drag.Press(Qt::LeftButton, 640, 16, 1, 1));
    EXPECT_FALSE(drag.Press(Qt::LeftButton, 16, 640, 1, 1));
    EXPECT_FALSE(drag.Dragging());
    EXPECT_FALSE(drag.Move(doc, 30, 30));
    EXPECT_TRUE(drag.Press(Qt::LeftButton, 639, 639, 1, 1));
}

TEST_F(DragPan, AShortReleaseOrEscStartsTheStoppedRenderAgain)
{
    for (bool escape : {false, true}) {
        StartLongRender();
        TDragPan drag;
        drag.Press(Qt::LeftButton, 16, 16, 8, 8);
        EXPECT_FALSE(drag.Move(doc, 10, 8)); // 2 pixels: the render goes on
        EXPECT_TRUE(doc.IsRunning());
        EXPECT_TRUE(drag.Move(doc, 11, 8)); // 3 pixels: stopped for the preview
        EXPECT_FALSE(doc.IsRunning());
        EXPECT_TRUE(drag.StoppedRender());
        if (escape) {
            EXPECT_TRUE(drag.Cancel(doc));
        } else {
            drag.Move(doc, 9, 8);
            EXPECT_EQ(drag.Release(doc, 9, 8), TDragPan::TRelease::NoPan);
        }
        EXPECT_TRUE(doc.IsRunning()) << escape;
        EXPECT_FALSE(drag.Previewing());
        doc.Stop();
    }
}

TEST_F(DragPan, ADragWithoutARunningRenderStartsNone)
{
    doc.Stop();
    TDragPan drag;
    drag.Press(Qt::LeftButton, 16, 16, 8, 8);
    drag.Move(doc, 14, 8);
    EXPECT_FALSE(drag.StoppedRender());
    EXPECT_TRUE(drag.Cancel(doc));
    EXPECT_FALSE(doc.IsRunning());
    EXPECT_FALSE(drag.Cancel(doc)); // nothing under way: Esc is not used
}

TEST_F(DragPan, PreviewShowsTheImageShiftedWithBlackStrips)
{
    doc.Stop();
    // A white image.
    std::fill(doc.Bits, doc.Bits + doc.RowBytes() * doc.StoredHeight(), uint8_t(255));
    TDragPan drag;
    QImage shot(16, 16, QImage::Format_RGB32);
    shot.fill(Qt::red);
    {
        QPainter p(&shot);
        EXPECT_FALSE(drag.PaintPreview(p, doc));
    }
    drag.Press(Qt::LeftButton, 16, 16, 8, 8);
    drag.Move(doc, 12, 5); // 4 right, 3 up
    {
        QPainter p(&shot);
        EXPECT_TRUE(drag.PaintPreview(p, doc));
    }
    EXPECT_EQ(QColor(shot.pixel(1, 8)), QColor(Qt::black));  // the strip on the left
    EXPECT_EQ(QColor(shot.pixel(8, 14)), QColor(Qt::black)); // the strip at the bottom
    EXPECT_EQ(QColor(shot.pixel(8, 8)), QColor(Qt::white));
}
