#pragma once
// The IFS morph set-up of an IFS window:
// - TAVIifs ("IFS animation setup"): the key nodes of the morph (TIFSList records), the first
//   one the window's fractal, the others from ".fri" spot files and from named blocks of ".ifs"
//   definition files; a click shows a node in the window, "Make movie" starts the writer;
// - TAVIifs2 ("IFS animation"): the small modal dialog asking for a node's block name, frame
//   count and iterations.
// The window owns one set-up; it frees itself when closed and tells its owner
// (UM_TOOL_CLOSED 4).
#include "production/frameloops.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TCustomFractalForm;
class TIFSFractal;

class TAVIifs2 : public QDialog
{
    Q_OBJECT
public:
    explicit TAVIifs2(QWidget *parent = nullptr);
    QComboBox *ComboBox1 = nullptr; // "IFS name:"
    QSpinBox *SpinEdit1 = nullptr;  // "Frame count:"
    QSpinBox *SpinEdit2 = nullptr;  // "Iterations:"
    QPushButton *SaveButton = nullptr;
    // Offers the names with nothing chosen ("Save" waits for a choice), or one fixed name.
    void OfferNames(const QStringList &names);
    void OfferFixedName(const QString &name);

private:
    void UpdateSave();
};

// The first node: the document's maps, Frames 15, its iterations, its short name.
TIFSList IFSNodeFromDocument(const TIFSFractal &document);

class TAVIifs : public QWidget
{
    Q_OBJECT
public:
    static TAVIifs *CreateForWindow(TCustomFractalForm *owner, TIFSFractal *document);
    ~TAVIifs() override;

    // Adds a node from a ".ifs" or ".fri" file (after its node dialog); false when none was
    // added.
    bool AddNodeFile(const QString &fileName);
    // The readers: the node is filled only when the user saved the node dialog (Frames > 0).
    // A damaged file throws std::runtime_error with the message for the user.
    void ReadIfsNode(const QString &fileName, TIFSList &node);
    void ReadFriNode(const QString &fileName, TIFSList &node);

    // ---- commands -------------------------------------------------------------------------
    void AddNode();
    void InsertNode();
    void RemoveNode();
    void EditNode();
    void ShowNode(int row);
    void MakeMovie();
    // Files dropped on the set-up: every ".fri" file is added, in drop order.
    void DropFiles(const QStringList &files);

    const std::vector<TIFSList> &Nodes() const { return nodes_; }
    int Selected() const;
    void Select(int row);
    QTreeWidget *ListView1() const { return listView1_; }
    TIFSFractal *Document() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TAVIifs(TCustomFractalForm *owner, TIFSFractal *document);
    // Reads a node from a chosen file (no node when the user cancelled or the file had none).
    bool ReadNode(const QString &fileName, TIFSList &node);
    void InsertRow(int index, const QString &caption, const TIFSList &node);
    QString ChooseFile();

    QPointer<TCustomFractalForm> owner_;
    TIFSFractal *document_ = nullptr;
    bool hadOwner_ = false;
    std::vector<TIFSList> nodes_;
    QString loadFolder_;
    bool closed_ = false;
    QTreeWidget *listView1_ = nullptr;
};
