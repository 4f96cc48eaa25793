// The window-message layer: fixed numbers, the handle registry, post / send / perform.
#include "engine/messages.h"
#include "renderfakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <set>
#include <thread>

TEST(WindowMessages, EveryNumberIsRegisteredUnchanged)
{
    ASSERT_TRUE(InitWindowMessages());
    EXPECT_TRUE(InitWindowMessages()); // a second call changes nothing
    std::set<int> seen;
    for (int n : UmMessageNumbers()) {
        EXPECT_GE(n, int(QEvent::User));
        EXPECT_LE(n, int(QEvent::MaxUser));
        EXPECT_FALSE(IsReservedMessageNumber(n)) << n;
        EXPECT_TRUE(seen.insert(n).second) << "number used twice: " << n;
        // Taken now: asking for it again hands back another number.
        EXPECT_NE(QEvent::registerEventType(n), n) << n;
    }
    // A few numbers that other windows rely on.
    EXPECT_EQ(UM_RENDER_STARTED, 1888);
    EXPECT_EQ(UM_RENDER_PROGRESS, 1889);
    EXPECT_EQ(UM_RENDER_DONE, 1890);
    EXPECT_EQ(UM_IDENTIFY, 15441);
    EXPECT_EQ(UM_HISTOGRAM_COUNT, 39696);
    EXPECT_EQ(UM_PALETTE_RELOAD, 2213);
    EXPECT_EQ(kIdentifyAnswer, 1410);
}

TEST(WindowMessages, PostedMessagesArriveInOrderFromAnyThread)
{
    InitWindowMessages();
    RecordingWindow w;
    ASSERT_NE(w.handle, 0);
    EXPECT_TRUE(PostUmMessage(w.handle, UM_RENDER_STARTED, 0, 0));
    std::thread worker([h = w.handle] {
        for (int i = 0; i < 50; ++i)
            PostUmMessage(h, UM_RENDER_PROGRESS, i * 20, 0);
        PostUmMessage(h, UM_RENDER_DONE, 77, 0);
    });
    worker.join();
    EXPECT_TRUE(w.got.empty()); // nothing arrives before the GUI thread takes its events
    DeliverPosted();
    ASSERT_EQ(w.got.size(), 52u);
    EXPECT_EQ(w.got.front(), (RecordedMessage{UM_RENDER_STARTED, 0, 0}));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(w.got[1 + i], (RecordedMessage{UM_RENDER_PROGRESS, i * 20, 0}));
    EXPECT_EQ(w.got.back(), (RecordedMessage{UM_RENDER_DONE, 77, 0}));
    EXPECT_FALSE(PostUmMessage(0, UM_RENDER_DONE, 0, 0)); // handle 0: no window
}

TEST(WindowMessages, MessageForAClosedWindowIsDropped)
{
    InitWindowMessages();
    auto w = std::make_unique<RecordingWindow>();
    const TWindowHandle h = w->handle;
    PostUmMessage(h, UM_RENDER_PROGRESS, 500, 0);
    w.reset(); // closed while the message is on its way
    EXPECT_EQ(WindowFromHandle(h), nullptr);
    DeliverPosted(); // must not reach freed memory

    RecordingWindow other; // a new window never gets the old handle
    EXPECT_NE(other.handle, h);
    PostUmMessage(h, UM_RENDER_PROGRESS, 600, 0);
    DeliverPosted();
    EXPECT_TRUE(other.got.empty());

    // Unregistering without destroying has the same effect.
    RecordingWindow third;
    const TWindowHandle h3 = third.handle;
    PostUmMessage(h3, UM_RECOLOR);
    UnregisterWindow(h3);
    DeliverPosted();
    EXPECT_TRUE(third.got.empty());
    EXPECT_EQ(HandleOfWindow(&third), 0);
}

TEST(WindowMessages, SendReturnsTheResultOnTheGuiThreadOnly)
{
    InitWindowMessages();
    RecordingWindow w;
    EXPECT_EQ(RegisterWindow(&w), w.handle); // registering twice keeps the handle
    EXPECT_EQ(SendUmMessage(w.handle, UM_GET_MAX_ITER, 40, 2), 42);
    ASSERT_EQ(w.got.size(), 1u);
    EXPECT_EQ(w.got[0], (RecordedMessage{UM_GET_MAX_ITER, 40, 2}));
    EXPECT_EQ(PerformUmMessage(&w, UM_CHANGED, 1, 1), 2);
    EXPECT_EQ(SendUmMessage(w.handle + 1000, UM_UNDO), 0); // unknown handle
    EXPECT_EQ(PerformUmMessage(nullptr, UM_UNDO), 0);

    qintptr offThread = -1;
    std::thread worker([&] { offThread = SendUmMessage(w.handle, UM_UNDO, 5, 5); });
    worker.join();
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(w.got.size(), 2u); // the worker's send delivered nothing
}
