#include "app/captionwidth.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

int CaptionWidth(const QString &caption)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The window's icon and the minimize, maximize and close buttons, each about as wide as the
    // title bar is high, with the bar's margins at both ends.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(caption) + 4 * button + 2 * 8;
}

void KeepCaptionWhole(QWidget *window)
{
    const int width = std::max(CaptionWidth(window->windowTitle()), window->minimumSizeHint().width());
    window->setMinimumWidth(std::max(window->minimumWidth(), width));
    if (window->width() < window->minimumWidth())
        window->resize(window->minimumWidth(), window->height());
}
