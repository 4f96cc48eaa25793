// The light position pad: markers placed from light positions, drags and releases reported to
// the owner in hundredths, its place remembered between pads, and the activation following.
#include "kinds/lightpad.h"
#include "tests/support/guitest.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <memory>
#include <vector>

namespace {

// One message the pad posted to its owner, kept with both of its parameters so a test can check
// which light moved and where it went, in hundredths.
struct Posted
{
    int message;
    qintptr wParam, lParam;
};

// Stands in as the pad's owner. The constructor registers it to get a handle the pad can post to.
// event() records each UmEvent in got, in arrival order, and passes every other event on to
// QObject.
class Owner : public QObject
{
public:
    Owner() { handle = RegisterWindow(this); }
    bool event(QEvent *e) override
    {
        if (UmEvent *um = AsUmEvent(e)) {
            got.push_back({um->message(), um->wParam, um->lParam});
            return true;
        }
        return QObject::event(e);
    }
    TWindowHandle handle = 0;
    std::vector<Posted> got;
};

// A shown pad at the screen's origin, reporting to owner, with light 1 at (x, y).
std::unique_ptr<TAttractorLightForm> ShownPad(Owner &owner, float x, float y)
{
    // A pad opens at the remembered position, so that position is reset first. Each pad then opens
    // at the same place, whatever earlier pads were moved to.
    TAttractorLightForm::SetRememberedPosition(QPoint(0, 0));
    auto pad = std::make_unique<TAttractorLightForm>();
    pad->Receiver = owner.handle;
    // With every marker visible, each panel is shown. Only light 1 gets the position under test.
    for (auto &m : pad->Markers)
        m.Visible = true;
    pad->Markers[0].X = x;
    pad->Markers[0].Y = y;
    pad->show();
    return pad;
}

// The pad posts its messages, so the owner sees them only once the pending posted events are
// dispatched here. Without this call, got stays empty.
void Deliver()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

} // namespace

TEST(LightPad, MarkersArePlacedFromClampedLightPositions)
{
    struct Case
    {
        float x, y;
        int left, top;
        float storedX, storedY;
    };
    // Read from the table: a marker's left is 98 plus ten pixels per unit of X, and its top is 99
    // minus ten per unit of Y, with the offset rounded half to even. (0.25, 0.25) gives offsets
    // 2.5 and -2.5, rounded to 2 and -2, so (100, 97). (20, -20) is first clamped to (10, -10),
    // giving (198, 199).
    const Case cases[] = {
        {2, 2, 118, 79, 2, 2},
        {20, -20, 198, 199, 10, -10}, // clamped to the pad and stored back
        {0, 0, 98, 99, 0, 0},         // the marker's centre at (100, 101)
        {-10, 10, -2, -1, -10, 10},
        {0.25f, 0.25f, 100, 97, 0.25f, 0.25f}, // halves go to the even neighbour
        {0.75f, -0.25f, 106, 101, 0.75f, -0.25f},
    };
    Owner owner;
    for (const Case &c : cases) {
        auto pad = ShownPad(owner, c.x, c.y);
        EXPECT_EQ(pad->Panels[0]->pos(), QPoint(c.left, c.top)) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(pad->Markers[0].X, c.storedX);
        EXPECT_FLOAT_EQ(pad->Markers[0].Y, c.storedY);
    }
}

TEST(LightPad, MarkerVisibilityFollowsTheOwnersFlags)
{
    Owner owner;
    auto pad = ShownPad(owner, 0, 0);
    pad->Markers[2].Visible = false;
    pad->PlaceMarkers();
    EXPECT_TRUE(pad->Panels[0]->isVisible());
    EXPECT_FALSE(pad->Panels[2]->isVisible());
    EXPECT_TRUE(pad->Panels[3]->isVisible());
}

TEST(LightPad, ReleasingAnUnmovedMarkerPostsItsPosition)
{
    Owner owner;
    auto pad = ShownPad(owner, 2, 2);
    QFrame *m = pad->Panels[0];
    // A press at (2, 2) inside the marker starts a drag. Releasing without a move posts light 1's
    // position (2, 2) as 200 and 200, in hundredths.
    Mouse(m, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    EXPECT_TRUE(pad->Dragging());
    Mouse(m, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(2, 2));
    EXPECT_FALSE(pad->Dragging());
    Deliver();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].message, UM_LIGHT1_MOVED);
    EXPECT_EQ(owner.got[0].wParam, 200);
    EXPECT_EQ(owner.got[0].lParam, 200);
}

TEST(LightPad, DraggingToTheTopLeftCornerPostsTheCornerPosition)
{
    Owner owner;
    auto pad = ShownPad(owner, 2, 2);
    QFrame *m = pad->Panels[0];
    const QPoint start = m->mapToGlobal(QPoint(2, 2));
    pad->MarkerMouseDown(0, Qt::LeftButton, start);
    // The move is clamped to the pad, so the marker stops at (0, 0). From left = 98 + 10X and top
    // = 99 - 10Y, that is X = -9.8 and Y = 9.9, posted as -980 and 990.
    pad->MarkerMouseMove(0, start - QPoint(500, 500)); // far beyond the pad's edge
    EXPECT_EQ(m->pos(), QPoint(0, 0));
    EXPECT_FLOAT_EQ(pad->Markers[0].X, -9.8f);
    EXPECT_FLOAT_EQ(pad->Markers[0].Y, 9.9f);
    pad->MarkerMouseUp(0);
    Deliver();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].wParam, -980);
    EXPECT_EQ(owner.got[0].lParam, 990);
}

TEST(LightPad, MarkerFollowsThePointerInsideThePad)
{
    Owner owner;
    auto pad = ShownPad(owner, 0, 0);
    QFrame *m = pad->Panels[1]; // light 2 at (0, 0): (98, 99)
    const QPoint start = m->mapToGlobal(QPoint(2, 2));
    pad->MarkerMouseDown(1, Qt::LeftButton, start);
    // From (98, 99), the move by (30, -40) lands at (128, 59). The far move is clamped at (196,
    // 196), which is X = (196 - 98) / 10 = 9.8 and Y = (99 - 196) / 10 = -9.7. These are posted as
    // 980 and -970 with the light 2 message.
    pad->MarkerMouseMove(1, start + QPoint(30, -40));
    EXPECT_EQ(m->pos(), QPoint(128, 59));
    pad->MarkerMouseMove(1, start + QPoint(1000, 1000));
    EXPECT_EQ(m->pos(), QPoint(196, 196));
    pad->MarkerMouseUp(1);
    Deliver();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].message, UM_LIGHT2_MOVED);
    EXPECT_EQ(owner.got[0].wParam, 980);
    EXPECT_EQ(owner.got[0].lParam, -970);
}

TEST(LightPad, RightClickStartsNoDragButPostsTheUnchangedPosition)
{
    Owner owner;
    auto pad = ShownPad(owner, 2, 2);
    QFrame *m = pad->Panels[0];
    // A right press starts no drag, so the move below leaves the marker at (118, 79). The release
    // still posts the unchanged position.
    Mouse(m, QEvent::MouseButtonPress, Qt::RightButton, QPoint(2, 2));
    EXPECT_FALSE(pad->Dragging());
    pad->MarkerMouseMove(0, m->mapToGlobal(QPoint(40, 40)));
    EXPECT_EQ(m->pos(), QPoint(118, 79));
    Mouse(m, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(2, 2));
    Deliver();
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].wParam, 200);
    EXPECT_EQ(owner.got[0].lParam, 200);
}

TEST(LightPad, ANewPadOpensWhereTheLastOneWas)
{
    // The position is remembered when a pad goes away, here at the end of the block, and the next
    // pad opens there.
    TAttractorLightForm::SetRememberedPosition(QPoint(0, 0));
    {
        TAttractorLightForm first;
        EXPECT_EQ(first.pos(), QPoint(0, 0));
        first.move(120, 80);
    }
    EXPECT_EQ(TAttractorLightForm::RememberedPosition(), QPoint(120, 80));
    TAttractorLightForm second;
    EXPECT_EQ(second.pos(), QPoint(120, 80));

    // A place off the screen is brought back, the whole pad onto the screen.
    TAttractorLightForm::SetRememberedPosition(QPoint(-500, -500));
    TAttractorLightForm third;
    EXPECT_EQ(third.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
}

TEST(LightPad, PadsHideWithTheApplicationAndClosingOneLeavesTheOthersFollowing)
{
    Owner owner;
    auto a = ShownPad(owner, 0, 0);
    auto b = ShownPad(owner, 1, 1);
    // Deleting one pad must not take the other pad's reaction to the application state along with
    // it.
    a.reset(); // the other pad keeps its own connection
    // Going inactive hides every shown pad, and going active shows it again at the place it had.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(b->isVisible());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->pos(), QPoint(0, 0));

    // A pad that was never shown does not appear with the application.
    TAttractorLightForm hidden;
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(hidden.isVisible());
}
