#pragma once
// The keyword colours of the formula editors: the complex-number routines in maroon, the
// names a formula talks to the program with in red, the type TComplex in blue. Only whole
// words are coloured, whatever their case; every other token keeps the editor's own look.
#include <QColor>
#include <QSyntaxHighlighter>

class QTextDocument;

// The colour of one token; false when the token keeps the editor's own colours. With
// quaternion, the quaternion routines, MakeQuat, QPixel and TQuat are coloured too.
bool FormulaTokenColour(const QString &token, QColor &colour, bool quaternion = false);

class TFormulaHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TFormulaHighlighter(QTextDocument *document, bool quaternion = false);

protected:
    void highlightBlock(const QString &text) override;

private:
    bool quaternion_;
};
