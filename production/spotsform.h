#pragma once
// TSpotsForm: the zoom-animation editor of an escape-time window. The user collects views of
// the window's document as key nodes, sets the frames between them, previews a node, saves and
// opens zoom projects (.fra) and starts the animation writer. The window owns one editor; the
// editor frees itself when closed and then tells its owner (UM_TOOL_CLOSED 3).
//
// TFrameCount: the small modal "Frames" dialog for one interval's frame count.
#include "production/zoomproject.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;
class QTreeWidget;
class TCustomFractal;
class TCustomFractalForm;

class TFrameCount : public QDialog
{
    Q_OBJECT
public:
    explicit TFrameCount(QWidget *parent = nullptr);
    QSpinBox *SpinEdit1 = nullptr;
};

class TSpotsForm : public QWidget
{
    Q_OBJECT
public:
    static TSpotsForm *CreateForFractal(TCustomFractalForm *owner, TCustomFractal *document);
    ~TSpotsForm() override;

    // The editor of a window, or nullptr when it has none.
    static TSpotsForm *EditorOf(const TCustomFractalForm *owner);

    // Reads a project's node list (asks first when the current list was changed).
    void LoadProject(const QString &fileName);
    void RefreshNodeList();
    void UpdateStatus();
    void UpdateCommands();

    // ---- commands -------------------------------------------------------------------------
    void AddNode();
    void InsertNode();
    void InsertMiddleNode();
    void DeleteNode();
    void FramesCount();
    void DrawSelected();
    void Start();
    void SaveProject();
    void OpenProject();
    // Files dropped on the editor: the first one is read when it is a project.
    void DropFiles(const QStringList &files);

    // ---- state, for the owner and the tests -------------------------------------------------
    const TZoomProject &Project() const { return project_; }
    int Selected() const;
    void Select(int row);
    // The owning window's document (nullptr once that window is gone).
    TCustomFractal *Document() const;
    QTreeWidget *ListView1() const { return listView1_; }
    QComboBox *SplineBox() const { return tbSpline_; }
    QString StatusText(int panel) const;
    QAction *Action(const char *name) const;
    // Updates the popup menu's states as its opening does.
    void PreparePopup();
    QMenu *Popup() const { return popup_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TSpotsForm(TCustomFractalForm *owner, TCustomFractal *document);
    void BuildWindow();
    void ReadSettings();
    void WriteSettings();
    TNode CurrentView() const;
    void Changed(int select);

    QPointer<TCustomFractalForm> owner_;
    TCustomFractal *document_ = nullptr;
    bool hadOwner_ = false;
    TZoomProject project_;
    bool closed_ = false;
    QString openFolder_, saveFolder_, saveName_;

    // The bars at the top of the list, wrapped to the editor's width.
    class TBarHost;
    TBarHost *barHost_ = nullptr;
    QToolBar *bar_ = nullptr;
    QComboBox *tbSpline_ = nullptr;
    QTreeWidget *listView1_ = nullptr;
    QLabel *status_[4] = {};
    QMenu *popup_ = nullptr;
    QAction *mnInsert_ = nullptr, *mnDelete_ = nullptr, *mnDraw_ = nullptr, *mnFrames_ = nullptr,
            *mnStart_ = nullptr;
};
