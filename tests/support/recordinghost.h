#pragma once
// A main-window stand-in for fractal window tests: installed for its lifetime, it records what
// the windows tell the main window (status panels, start/stop command, undo and redo, command
// states, down states and texts, status hints, toolbars, the window list) and answers the
// down state of a command with the last one set.
#include "app/customfractalform.h"
#include "app/fractalformhost.h"

#include <QKeySequence>
#include <QMap>
#include <QString>
#include <QStringList>

class TRecordingHost : public IFractalFormHost
{
public:
    TRecordingHost() : previous_(SetFractalFormHost(this)) {}
    ~TRecordingHost() override { SetFractalFormHost(previous_); }
    TRecordingHost(const TRecordingHost &) = delete;
    TRecordingHost &operator=(const TRecordingHost &) = delete;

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

    void SetCommandState(const QString &item, bool enabled) override { enabled_[item] = enabled; }
    void SetCommandDown(const QString &item, bool down) override { down_[item] = down; }
    bool CommandDown(const QString &item) const override { return down_.value(item); }
    void SetCommandText(const QString &item, const QString &text) override { texts[item] = text; }
    void SetStatusHint(int panel, const QString &hint, const QColor &) override { hints[panel] = hint; }
    void SetToolbarVisible(int bar, bool visible) override { bars[bar] = visible; }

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
    // By command id: enabled, down, the text of its box.
    QMap<QString, bool> enabled_, down_;
    QMap<QString, QString> texts;
    QMap<int, QString> hints; // by status panel
    QMap<int, bool> bars;     // by toolbar

private:
    IFractalFormHost *previous_;
};
