#pragma once
// Hooks the animation set-up dialogs into the program: the zoom-animation editor and the IFS
// morph set-up as tool windows of their fractal windows, the clip dialogs of the escape-time
// and 3D windows, and the opening of zoom projects from the main window.
class TCustomFractal;
class TCustomFractalForm;

void RegisterAnimationDialogs();

// The fractal window that owns a document (nullptr when none does).
TCustomFractalForm *WindowOfDocument(const TCustomFractal *document);
