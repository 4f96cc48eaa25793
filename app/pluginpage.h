#pragma once
// The plug-in formula page of the formula selection dialog: the 50 formulas of the plug-in
// library (formula 3100). The row is the document's ST_Number; choosing a row renders it, and so
// does a click on the row chosen already.
#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class TSelectForm;

class TPluginPage : public QWidget
{
    Q_OBJECT
public:
    explicit TPluginPage(TSelectForm *form);

    QListWidget *ListBox2 = nullptr;
    QMenu *ListPopup = nullptr;
    QAction *mnCopyDravon = nullptr;

    // The chosen row into the preview: ST_Number, the hint, the view (unless kept), a render.
    void ListBox2Click();
    // The selected item's formula (without its number prefix) to the clipboard.
    void CopyFormulaClick();

private:
    TSelectForm *form_;
};

// The formula of a list item: the text without its first five characters ("05.) ").
QString PluginFormulaOfItem(const QString &itemText);
