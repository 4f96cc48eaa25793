/*
 * Exposes the animation dialogs as services. Each dialog entry casts the document to the fractal
 * class that dialog needs and returns silently on a mismatch. It then runs the dialog modally over
 * the given window, or else over the window found for the document. Zoom projects go into the
 * window's zoom editor, which is opened by message when it is absent. RegisterAnimationDialogs
 * must run before these services or tool windows are asked for.
 */
#include "production/animationdialogs.h"

#include "app/customfractalform.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "engine/3dfractal.h"
#include "engine/basefractal.h"
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "production/avi3dattr.h"
#include "production/aviifs.h"
#include "production/aviparamform.h"
#include "production/spotsform.h"

#include <QApplication>

#include <memory>

namespace {

class TAnimationDialogs : public IAnimationDialogs
{
public:
    void IterationClip(TCustomFractalForm *window, TCustomFractal *document) override
    {
        auto *d = dynamic_cast<TBaseFractal *>(document);
        if (!d)
            return;
        TIterForm form(d, Parent(window, document));
        RunModal(form);
    }
    void ParamsAnimation(TCustomFractalForm *window, TCustomFractal *document) override
    {
        auto *d = dynamic_cast<TBaseFractal *>(document);
        if (!d)
            return;
        TAVIparamForm form(d, Parent(window, document));
        RunModal(form);
    }
    void AttractorMorph(TCustomFractalForm *window, TCustomFractal *document) override
    {
        auto *d = dynamic_cast<T3dFractal *>(document);
        if (!d)
            return;
        // Owner and parent are the same widget here, and it may be nullptr when no window shows
        // the document.
        QWidget *owner = Parent(window, document);
        TAVI3Dattr form(owner, d, owner);
        RunModal(form);
    }
    void RotationClip(TCustomFractalForm *window, TCustomFractal *document) override
    {
        int32_t kind = 0;
        // Attractor documents are tested first and get akRotation, quaternion documents get
        // akRotationDeg, and any other document opens nothing.
        if (dynamic_cast<T3dFractal *>(document))
            kind = akRotation;
        else if (dynamic_cast<TQuatFractal *>(document))
            kind = akRotationDeg;
        else
            return;
        QWidget *owner = Parent(window, document);
        TAVI3Dattr2 form(kind, document, owner, owner);
        RunModal(form);
    }

private:
    static QWidget *Parent(TCustomFractalForm *window, TCustomFractal *document)
    {
        // An explicit window wins; otherwise the widget search runs, and it yields nullptr when no
        // window holds the document.
        return window ? window : WindowOfDocument(document);
    }
};

class TZoomProjectLoader : public IZoomProjectLoader
{
public:
    void LoadZoomProject(TCustomFractalForm *window, const QString &path) override
    {
        if (!window)
            return;
        TSpotsForm *editor = TSpotsForm::EditorOf(window);
        // When the window has no zoom editor yet, UM_ZOOM_ANIMATION is sent to it and the lookup
        // is repeated; if there is still none, the project is not loaded.
        if (!editor) {
            PerformUmMessage(window, UM_ZOOM_ANIMATION);
            editor = TSpotsForm::EditorOf(window);
        }
        if (editor)
            editor->LoadProject(path);
    }
};

} // namespace

TCustomFractalForm *WindowOfDocument(const TCustomFractal *document)
{
    if (!document)
        return nullptr;
    // A linear scan over every widget of the application, returning the first fractal window whose
    // Fractal points at this very document.
    const QList<QWidget *> all = QApplication::allWidgets();
    for (QWidget *w : all)
        if (auto *f = qobject_cast<TCustomFractalForm *>(w); f && f->Fractal.get() == document)
            return f;
    return nullptr;
}

void RegisterAnimationDialogs()
{
    RegisterService<IAnimationDialogs>(std::make_shared<TAnimationDialogs>());
    RegisterService<IZoomProjectLoader>(std::make_shared<TZoomProjectLoader>());
    RegisterToolWindow(TToolWindow::ZoomAnimation, [](TCustomFractalForm *owner, TCustomFractal *document) -> QWidget * {
        return TSpotsForm::CreateForFractal(owner, document);
    });
    RegisterToolWindow(TToolWindow::IFSMorph, [](TCustomFractalForm *owner, TCustomFractal *document) -> QWidget * {
        // Only IFS documents get a morph window; for any other document the factory yields
        // nullptr.
        auto *ifs = dynamic_cast<TIFSFractal *>(document);
        return ifs ? TAVIifs::CreateForWindow(owner, ifs) : nullptr;
    });
}
