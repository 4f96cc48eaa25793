#pragma once
// What the palette editor needs of the fractal window it belongs to. The editor edits the
// palette of the owner's document in place and tells the owner about its recolourings,
// its undo points, colour picking and its closing through this interface; the window adapter
// below turns each call into the window message the fractal windows already understand.
#include <QPointer>
#include <QSize>
#include <QString>

class TFPal;
class TCustomFractal;
class TCustomFractalForm;

class IPaletteEditorOwner
{
public:
    virtual ~IPaletteEditorOwner() = default;

    // The document: its palette (edited in place), name, formula number and image size.
    virtual TFPal &Palette() = 0;
    virtual QString DocumentName() const = 0;
    virtual int DocumentNumber() const = 0;
    virtual QSize ImageSize() const = 0;
    // True while the document renders: a recolour then waits for the render to end.
    virtual bool IsRendering() const = 0;
    // Recolours the image from the document's kept values and repaints it.
    virtual void Recolor() = 0;

    virtual void PushUndo() = 0;              // UM_PUSH_UNDO
    virtual void RepaintSelection() = 0;      // UM_REPAINT_SELECTION
    virtual void Changed() = 0;               // UM_CHANGED: the owner writes its recovery file
    virtual void ToolClosed() = 0;            // UM_TOOL_CLOSED 2
    virtual void SetColorPickMode(bool on) = 0; // UM_COLOR_PICK 1 / 2 (posted)
    // Brings the owner window in front of the other fractal windows without activating it.
    virtual void RaiseOwner() = 0;
    // UM_PALETTE_SYNC to every fractal window: their visible editors reload the quick slots.
    virtual void BroadcastPaletteSync() = 0;
};

// The owner interface of a fractal window and its document.
class TFractalFormPaletteOwner : public IPaletteEditorOwner
{
public:
    TFractalFormPaletteOwner(TCustomFractalForm *form, TCustomFractal *document);

    TFPal &Palette() override;
    QString DocumentName() const override;
    int DocumentNumber() const override;
    QSize ImageSize() const override;
    bool IsRendering() const override;
    void Recolor() override;
    void PushUndo() override;
    void RepaintSelection() override;
    void Changed() override;
    void ToolClosed() override;
    void SetColorPickMode(bool on) override;
    void RaiseOwner() override;
    void BroadcastPaletteSync() override;

private:
    void Send(int message, long long wParam = 0);
    TCustomFractal *Doc() const;
    QPointer<TCustomFractalForm> form_;
};

// Plugs the palette editor into the fractal windows' tool registry.
void RegisterPaletteEditor();
