// The seams a new window kind plugs into, proven with kinds that app/ does not know: a window
// class derived from the escape-time window over a sibling document (as the orbit window is),
// and a whole test kind with its own document, descriptor and navigation.
#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/paintpanel.h"
#include "engine/basefractal.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "tests/app/fractalformfakes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An escape-time sibling document that renders nothing: it counts starts and stops.
class TSiblingFractal : public TBaseFractal
{
public:
    explicit TSiblingFractal(IPaintPanel *panel) : TBaseFractal(panel)
    {
        Extension = QStringLiteral("fro");
        SetView(600, -2, 2, 4);
    }
    ~TSiblingFractal() override { Stop(); }
    void Recolor() override {}
    void Calculate() override { ++starts; }
    void Stop() override
    {
        ++stops;
        TBaseFractal::Stop();
    }
    int starts = 0, stops = 0;
};

// A window class derived from the escape-time window for that document.
class TSiblingForm : public T_MandelForm
{
public:
    using T_MandelForm::T_MandelForm;
    TSiblingFractal *Doc() const { return static_cast<TSiblingFractal *>(Fractal.get()); }

protected:
    void CreateDocument() override
    {
        Fractal = std::make_unique<TSiblingFractal>(PaintBox1);
        Fractal->NotifyWindow = Handle();
    }
};

class SiblingHost : public TRecordingHost, public IEscapeFormHost
{
public:
    void SetCommandDown(const QString &item, bool down) override { down_[item] = down; }
    bool CommandDown(const QString &item) const override { return down_.value(item); }
    QMap<QString, bool> down_;
};

} // namespace

TEST(WindowSeams, AWindowDerivedFromTheEscapeTimeWindowRendersASiblingDocument)
{
    InitWindowMessages();
    ScriptedPrompts prompts;
    SiblingHost host;
    QTemporaryDir dir;
    FractalFormOptions().TempFolder = dir.path() + "/";
    QPointer<TSiblingForm> form = TCustomFractalForm::CreateSized<TSiblingForm>(16, 16);
    ASSERT_NE(form->EscapeDocument(), nullptr);
    EXPECT_EQ(form->Document(), nullptr); // not a TMandelFractal
    TSiblingFractal *doc = form->Doc();

    const int starts = doc->starts;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 5); // start
    EXPECT_EQ(doc->starts, starts + 1);
    const int stops = doc->stops;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 6); // stop
    EXPECT_GT(doc->stops, stops);

    // Smoothing follows the main window's button, with an undo snapshot.
    host.down_["tbSmooth"] = true;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 1);
    EXPECT_TRUE(doc->Params.Smoothing);
    EXPECT_EQ(form->UndoIndex, 0);
    host.down_["tbSmooth"] = false;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 1);
    EXPECT_FALSE(doc->Params.Smoothing);

    // Antialiasing: the mode changes and the image is rendered again; the same mode does not.
    const int before = doc->starts;
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 4, 2);
    EXPECT_EQ(doc->AntialiasMode, 2);
    EXPECT_EQ(doc->starts, before + 1);
    SendUmMessage(form->Handle(), UM_RENDER_COMMAND, 4, 2);
    EXPECT_EQ(doc->starts, before + 1);
    // The command states follow the document.
    form->UpdateCommandStates();
    EXPECT_TRUE(host.down_.value("tbAntiAlias2"));

    // The navigation works on it too: a wheel notch zooms in about the centre.
    const long double w = doc->ViewW;
    EXPECT_TRUE(form->MouseWheel(120, Qt::NoModifier, 8, 8));
    EXPECT_LT(doc->ViewW, w);

    form->Modified = false;
    delete form.data();
}
