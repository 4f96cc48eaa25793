/*
 * Implements the test document and its window kind. TTestFractal keeps its view in
 * ViewX/ViewY/ViewW and fills its image with one colour on Calculate. On save it writes the size
 * and comment to an ini file, or throws when failSave is set. TTestForm sets its icon and recovery
 * names after the base FormCreate and builds a TTestFractal on the paint box. It records the undo
 * position of each UM_CHANGED before passing the message on.
 */
#include "tests/app/fractalformfakes.h"

#include "app/paintpanel.h"
#include "engine/messages.h"
#include "platform/inifile.h"

#include <cstring>
#include <stdexcept>

TTestFractal::TTestFractal(IPaintPanel *panel) : TCustomFractal(panel)
{
    Extension = QStringLiteral("tst");
    ViewX = -2.2L;
    ViewY = 1.4L;
    ViewW = 2.8L;
}

TTestFractal::~TTestFractal()
{
    Stop();
}

void TTestFractal::SetView(int32_t, long double x, long double y, long double w)
{
    // Sets the home view too, whereas SetCoords moves only the view.
    ViewX = HomeX = x;
    ViewY = HomeY = y;
    ViewW = HomeW = w;
}

void TTestFractal::SetCoords(long double x, long double y, long double w)
{
    ViewX = x;
    ViewY = y;
    ViewW = w;
}

void TTestFractal::PixelToPoint(long double px, long double py, long double &re, long double &im) const
{
    // Both axes use the scale ViewW / Width, and im falls as py grows. With the default view and
    // Width 16, px 8 gives re = -2.2 + 8*0.175 = -0.8.
    re = ViewX + px * ViewW / Width;
    im = ViewY - py * ViewW / Width;
}

void TTestFractal::Calculate()
{
    if (!Bits)
        return;
    PixelCount = Width * Height;
    // The i + 2 bound stops before a partial pixel at the end. Bytes are stored in B, G, R order.
    for (int64_t i = 0; i + 2 < ImageBytes(); i += 3) {
        Bits[i] = colour.B;
        Bits[i + 1] = colour.G;
        Bits[i + 2] = colour.R;
    }
    if (Panel)
        Panel->InvalidateImage();
}

void TTestFractal::SaveToFile(const QString &fileName, int32_t width, int32_t height)
{
    // The throw comes before any write, so neither saves nor OnSaved change.
    if (failSave)
        throw std::runtime_error("Unable to write to " + fileName.toStdString());
    IniFile ini(fileName);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("X_Size"), width);
    ini.writeInteger(QStringLiteral("DrawSize"), QStringLiteral("Y_Size"), height);
    ini.writeString(QStringLiteral("Main"), QStringLiteral("Comment"), Comment);
    ++saves;
    if (OnSaved)
        OnSaved(this);
}

void TTestForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    NormalIconName = QStringLiteral("TESTICON");
    ChangedIconName = QStringLiteral("TESTICON_CHANGED");
    FormClass = ClassOf<TTestForm>("TTestForm");
    SpotFilter = QStringLiteral("Test spots (*.tst)");
    RecoveryStem = QStringLiteral("recovery_test");
    RecoveryExtension = QStringLiteral("tst");
}

void TTestForm::CreateDocument()
{
    Fractal = std::make_unique<TTestFractal>(PaintBox1);
}

bool TTestForm::HandleMessage(UmEvent &m)
{
    // Recorded before the base class handles the message, so the index is the one at delivery.
    if (m.message() == UM_CHANGED)
        changes.push_back(UndoIndex);
    return TCustomFractalForm::HandleMessage(m);
}
