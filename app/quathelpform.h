#pragma once
// THelpForm: "Quaternion functions", the stay-on-top quick help of the quaternion formula
// language, read-only. The quaternion selection dialog creates and shows it.
#include <QDialog>

class QTextEdit;

class THelpForm : public QDialog
{
    Q_OBJECT
public:
    explicit THelpForm(QWidget *parent = nullptr);
    QTextEdit *RichEdit1 = nullptr;
};

// The help text (HTML).
QString QuaternionHelpText();
