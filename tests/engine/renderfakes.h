#pragma once
// Small doubles for the render-thread tests: a window that records the messages it gets, a
// paint panel that records what it is asked to show, and an image buffer of a given size.
#include "engine/fractalthread.h"
#include "engine/messages.h"
#include "engine/paintpanel.h"

#include <QCoreApplication>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <vector>

struct RecordedMessage {
    int message;
    qintptr wParam, lParam;
    bool operator==(const RecordedMessage &) const = default;
};

// A window that records every UmEvent it receives; sent messages answer wParam + lParam.
class RecordingWindow : public QObject {
public:
    RecordingWindow() { handle = RegisterWindow(this); }
    bool event(QEvent *e) override
    {
        if (UmEvent *um = AsUmEvent(e)) {
            got.push_back({um->message(), um->wParam, um->lParam});
            um->result = um->wParam + um->lParam;
            return true;
        }
        return QObject::event(e);
    }
    // The render messages only, in order.
    std::vector<RecordedMessage> renderMessages() const
    {
        std::vector<RecordedMessage> r;
        for (const auto &m : got)
            if (m.message >= UM_RENDER_STARTED && m.message <= UM_RENDER_DONE)
                r.push_back(m);
        return r;
    }
    TWindowHandle handle = 0;
    std::vector<RecordedMessage> got;
};

// A paint panel (a QObject, as the real one is) that records the areas it is asked to show.
class RecordingPanel : public QObject, public IPaintPanel {
public:
    int PanelWidth() const override { return 16; }
    int PanelHeight() const override { return 16; }
    void InvalidateImage(const QRect &area) override { areas.push_back(area); }
    std::vector<QRect> areas;
};

// Delivers every posted event now (the render thread has ended or is still running).
inline void DeliverPosted()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An image buffer and float buffer of stored size for Width x Height.
struct TestImage {
    TestImage(int w, int h, bool withFloats = true)
    {
        target.Width = w;
        target.Height = h;
        target.StoredWidth = (w + 3) / 4 * 4;
        target.StoredHeight = (h + 3) / 4 * 4;
        bits.assign(size_t(target.StoredWidth) * target.StoredHeight * 3, 0xEE);
        target.Bits = bits.data();
        if (withFloats) {
            floats.assign(size_t(target.StoredWidth) * target.StoredHeight * 3, -1.0f);
            target.FloatData = floats.data();
            target.FloatCount = static_cast<int64_t>(floats.size());
        }
        target.RenderTicks = &ticks;
    }
    // Colour (B low byte) at column x, image row y (0 = top).
    uint32_t pixel(int x, int y) const
    {
        const uint8_t *p =
            bits.data() + (size_t(target.StoredHeight - 1 - y) * target.StoredWidth + x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    const float *values(int x, int y) const
    {
        return floats.data() + (size_t(y) * target.StoredWidth + x) * 3;
    }
    TRenderTarget target;
    std::vector<uint8_t> bits;
    std::vector<float> floats;
    std::atomic<int32_t> ticks{0};
};
