#pragma once
// The window classes the main window creates fractal windows from. Each kind of fractal
// window registers its class here when its module is linked in (the escape-time window, and
// the orbit, IFS, attractor and quaternion windows); the main window only looks them up, so it
// does not depend on the windows' headers.
#include "app/customfractalform.h"
#include "engine/customfractal.h"

#include <QString>

// Registers (or, with an empty class, removes) the window class of a kind.
void RegisterFractalFormClass(TDocumentKind kind, TFractalFormClass formClass);
// The registered class of a kind, or nullptr.
const TFractalFormClass *FractalFormClassOf(TDocumentKind kind);
// The registered class of a kind; every kind the program knows has one, so none is a
// programming error: throws std::logic_error naming the kind.
const TFractalFormClass &RequireFractalFormClass(TDocumentKind kind);

// The user-visible name of a kind ("escape-time", "IFS", "orbit", "3D attractor", "quaternion").
QString FractalKindName(TDocumentKind kind);
