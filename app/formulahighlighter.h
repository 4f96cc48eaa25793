#pragma once
// The keyword colours of the formula editors: the complex-number routines in maroon, the
// names a formula talks to the program with in red, the type TComplex in blue. Only whole
// words are coloured, whatever their case; every other token keeps the editor's own look.
#include <QColor>
#include <QSyntaxHighlighter>

class QTextDocument;

// The colour of one token; false when the token keeps the editor's own colours.
bool FormulaTokenColour(const QString &token, QColor &colour);

class TFormulaHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TFormulaHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
