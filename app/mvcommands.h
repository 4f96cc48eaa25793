#pragma once
// The 3D rotation of window kinds that can be turned. The tools and services of later modules
// are typed interfaces in app/services.h.
#include <QString>
#include <functional>

class QWidget;
class TCustomFractal;
class TCustomFractalForm;

// A window kind that the 3D rotation buttons turn, by its window class name ("T_AttrForm",
// "T_QuatForm"). Degrees: the document's Rotate takes degrees (else radians, with the
// horizontal angle negated). ResetAngles sets the document's three rotation angles to 0.
struct TRotationKind
{
    bool Degrees = false;
    std::function<void(TCustomFractal &document)> ResetAngles;
};
void RegisterRotationKind(const QString &formClassName, TRotationKind kind);
const TRotationKind *RotationKindOf(const TCustomFractalForm *form);

