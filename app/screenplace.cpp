#include "app/screenplace.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

QPoint KeptOnScreen(int left, int top)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        if (left < -100)
            left = -100;
        else if (left > s.width() - 50)
            left = s.width() - 200;
        if (top < -100)
            top = -100;
        else if (top > s.height() - 50)
            top = s.height() - 200;
    }
    return {left, top};
}
