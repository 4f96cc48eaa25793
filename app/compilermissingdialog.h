#pragma once
// The notice shown when the user-formula compiler is not installed.
#include <QDialog>

class QPushButton;
class QPlainTextEdit;

class TCompilerMissingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TCompilerMissingDialog(QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return memo_; }
    QPushButton *closeButton() const { return close_; }

private:
    QPlainTextEdit *memo_;
    QPushButton *close_;
};
