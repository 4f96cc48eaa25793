#pragma once
// The program-wide preference flags and the default image size of new windows. They are read
// by windows all over the program long before the preferences dialog opens; the main window
// loads them from fractal.ini and saves them with its other settings (app/mainsettings.h),
// which holds the one copy of each. The names here are references to those same variables,
// so every reader and writer sees one value.
#include "app/fractalformhost.h"
#include "app/mainsettings.h"
#include "app/toolwindows.h"

#include <QString>

// [Application] Autosave: settings are written at exit and when the preferences close.
inline bool &Autosave() { return MainSettings().Autosave; }
// [Application] SaveToolbars: bar layouts are written to toolbars.ini.
inline bool &SaveToolbars() { return MainSettings().SaveToolbars; }
// [SystemForm] SaveLastPos: window positions (and the default image size) are written.
inline bool &SaveLastPos() { return MainSettings().SaveLastPos; }
// [Application] ConfirmProj: closing a window with unsaved changes asks first.
inline bool &ConfirmProj() { return FractalFormOptions().ConfirmProj; }
// [Application] ConfirmExit: exiting while fractal windows are open asks first.
inline bool &ConfirmExit() { return MainSettings().ConfirmExit; }
// [SystemForm] StartSpot: the spot opened at start when no window is open.
inline QString &StartSpot() { return MainSettings().StartSpot; }

// GetDefaultImageSize (app/toolwindows.h) answers [PaintBox] Width and Height, 300 x 300
// unless changed; [SystemForm] FRSSize ("Get from spot") decides whether a spot keeps its own
// size.
inline bool &FRSSize() { return MainSettings().FRSSize; }
