#pragma once
// Test doubles for fractal window tests: a document without a render thread, a window kind
// around it, and a host that records what the window tells the main window.
#include "app/customfractalform.h"
#include "app/fractalformhost.h"
#include "engine/customfractal.h"

#include <QMap>
#include <QStringList>
#include <vector>

// A document whose "render" paints the image at once in one colour. Its state for the undo
// tests is the base stream (Comment, view). SaveToFile writes a small ini file and can be told
// to fail.
class TTestFractal : public TCustomFractal
{
public:
    explicit TTestFractal(IPaintPanel *panel);
    ~TTestFractal() override;

    int32_t GetNumber() const override { return number; }
    void SetNumber(int32_t n) override { number = n; }
    int32_t GetMaxIter() const override { return maxIter; }
    void SetMaxIter(int32_t m) override { maxIter = m; }
    void SetParamByIndex(int32_t, const QVariant &) override {}
    void Recolor() override { ++recolors; }
    void SetView(int32_t, long double x, long double y, long double w) override;
    void SetCoords(long double x, long double y, long double w) override;
    void PixelToPoint(long double px, long double py, long double &re, long double &im) const override;
    void Pan(long double, long double) override {}
    void Calculate() override;
    void SaveToFile(const QString &fileName, int32_t width, int32_t height) override;
    void LoadFromFile(const QString &) override {}

    int32_t number = 0;
    int32_t maxIter = 200;
    int recolors = 0;
    int saves = 0;
    bool failSave = false;
    TBGR colour{0, 0, 255};
};

class TTestForm : public TCustomFractalForm
{
public:
    using TCustomFractalForm::TCustomFractalForm;
    TTestFractal *Doc() const { return static_cast<TTestFractal *>(Fractal.get()); }
    std::vector<int> changes; // UM_CHANGED deliveries, by undo position at the time

protected:
    void FormCreate() override;
    void CreateDocument() override;
    bool HandleMessage(UmEvent &m) override;
};

// Records the host calls.
class TRecordingHost : public IFractalFormHost
{
public:
    TRecordingHost() : previous_(SetFractalFormHost(this)) {}
    ~TRecordingHost() override { SetFractalFormHost(previous_); }

    void SetStartStopCommand(const QString &caption, const QKeySequence &shortcut, int image) override
    {
        stopCaption = caption;
        stopShortcut = shortcut;
        stopImage = image;
    }
    void SetStatusText(int panel, const QString &text) override { panels[panel] = text; }
    void SetStatusImage(int panel, int image) override { panelImages[panel] = image; }
    void SetCommandEnabled(TDocumentCommand c, bool on) override
    {
        (c == TDocumentCommand::Undo ? undoEnabled : redoEnabled) = on;
    }
    void EnableDocumentCommands() override { ++enables; }
    void DisableDocumentCommands() override { ++disables; }
    bool IsActiveChild(const TCustomFractalForm *form) const override
    {
        return activeAll || form == active;
    }
    bool ActiveChildMaximized() const override { return maximized; }
    void WindowListAdd(TCustomFractalForm *) override { log << "add"; }
    void WindowListRemove(TCustomFractalForm *) override { log << "remove"; }

    QString stopCaption;
    QKeySequence stopShortcut;
    int stopImage = -1;
    QMap<int, QString> panels;
    QMap<int, int> panelImages;
    bool undoEnabled = false, redoEnabled = false;
    int enables = 0, disables = 0;
    bool activeAll = true;
    const TCustomFractalForm *active = nullptr;
    bool maximized = false;
    QStringList log;

private:
    IFractalFormHost *previous_;
};
