#pragma once
// TAttractorInfoForm ("Formula info"): a resizable viewer of one of the program's formula
// descriptions (rich text, looked up by name without regard to case: "AttInfo01" ..
// "AttInfo13", one per attractor formula type). Closing it hides it; with its keep-position
// flag on it remembers its place and size in fractal.ini [AttrInfoForm].
#include <QString>
#include <QWidget>

class QFrame;
class QTextEdit;

// The rich text (HTML) of a description, or an empty string when there is none of that name.
QString AttractorInfoText(const QString &name);
// The title in the heading of type 1..13's description (what its equations compute).
QString AttractorInfoTitle(int type);

class TAttractorInfoForm : public QWidget
{
    Q_OBJECT
public:
    // Reads its place and size from [AttrInfoForm] (32, 32, 420 x 128 by default); the
    // keep-position flag is on.
    explicit TAttractorInfoForm(QWidget *parent = nullptr);
    ~TAttractorInfoForm() override;

    bool KeepPosition = true;
    QFrame *Panel1 = nullptr;
    QTextEdit *RichEdit1 = nullptr;

    // Clears the text and loads the named description, growing the window so that it shows
    // the whole text; throws when there is none.
    void LoadResource(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FitText();
};
