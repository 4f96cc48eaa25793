#pragma once
// Room for a window's caption under a window manager: the caption in the title bar's font
// (bold, as most window managers draw it) plus the icon and the buttons beside it. A window of
// little content is made at least that wide, so its caption shows whole.
#include <QString>

class QWidget;

// The width a window needs for its title bar to show caption whole.
int CaptionWidth(const QString &caption);

// Makes window (a top-level window whose caption and controls are set) at least as wide as its
// caption needs, as its minimum and as its present width.
void KeepCaptionWhole(QWidget *window);
