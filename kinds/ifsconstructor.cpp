/*
 * Implements the number rules of the IFS constructor's value edits and the dialog that edits an
 * IFS document's maps in place. Typed text becomes a double through IFSValueFromText, or through
 * IFSSpinBase for a spin step. IFSValueChanged decides whether leaving an edit writes its field,
 * and IFSValueText and IFSMapLine turn values back into the text of the edits and of the list. The
 * list rows stay parallel to the document's map slots, so the selected row is the map index. A
 * written change sets the field, calls Calculate on the document and rewrites that row. Rebuild
 * refills the whole list from the document, both at construction and after a delete.
 */
#include "kinds/ifsconstructor.h"

#include "app/editevents.h"
#include "app/screenplace.h"
#include "app/selecthelpers.h"
#include "app/spinbutton.h"
#include "engine/prompts.h"
#include "kinds/dialoghelpers.h"
#include "platform/numtext.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

// ---- number rules ------------------------------------------------------------------------------

QString IFSValueText(double v)
{
    // A NaN or an infinity gets no grouping; QString::number gives its text, padded to ten
    // characters.
    if (!std::isfinite(v))
        return QString::number(v).rightJustified(10);
    // The sign is cut off before grouping so only digits are counted; e.g. -12345.5 gives
    // "12345.50000", then a comma at index 2 gives "12,345.50000", then "-12,345.50000".
    QString t = QString::asprintf("%.5f", v);
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    int point = t.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = t.size();
    // Commas go in every three digits, working leftwards from the point, so an insertion never
    // shifts the positions still to come; e.g. 1234567 takes commas at 4 and then at 1, giving
    // "1,234,567.00000".
    for (int i = point - 3; i > 0; i -= 3)
        t.insert(i, QLatin1Char(','));
    if (negative)
        t.prepend(QLatin1Char('-'));
    // rightJustified only pads, so a text longer than ten characters, such as "10,000.00000", is
    // kept whole.
    return t.rightJustified(10);
}

namespace {
// Removes every comma, not only grouping ones, and the surrounding blanks, so "1,2" becomes "12".
QString Ungrouped(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    return t.trimmed();
}
} // namespace

// Any failure, including a long double value that does not fit a double, yields 0, so stepping an
// unreadable text starts from 0.
double IFSSpinBase(const QString &text)
{
    long double v = 0;
    double d = 0;
    // Beyond the range of a double: no number either.
    if (!TextToFloat(Ungrouped(text), v) || !NarrowToDouble(v, d))
        return 0;
    return d;
}

double IFSValueFromText(const QString &text)
{
    const QString t = Ungrouped(text);
    long double lv = 0;
    if (t.isEmpty() || !TextToFloat(t, lv))
        lv = 0;
    double v = 0;
    // The order of these steps matters. A value too large for a double becomes ±10000 by its sign.
    // NaN becomes -10000. Then the range clamp is applied, and last the snap; e.g. "12,345" gives
    // 10000 and "0.00000005" gives 0.
    if (!NarrowToDouble(lv, v))
        v = lv < 0 ? -kIFSValueLimit : kIFSValueLimit;
    if (std::isnan(v) || v < -kIFSValueLimit)
        v = -kIFSValueLimit;
    else if (v > kIFSValueLimit)
        v = kIFSValueLimit;
    else if (std::fabs(v) < kIFSValueSnap)
        v = 0;
    return v;
}

bool IFSValueChanged(double stored, double value)
{
    // Both values are scaled to units of 0.00001 and rounded in the current rounding mode, so
    // 1.000004 equals 1.0 while 1.000006 differs. A NaN on either side always counts as changed,
    // because == is false for it.
    const long double a = std::rintl(static_cast<long double>(stored) * 100000.0L);
    const long double b = std::rintl(static_cast<long double>(value) * 100000.0L);
    return !(a == b);
}

QString IFSMapLine(const TIFSTransform &t)
{
    // Values wider than their field widen the line rather than being cut.
    return QString::asprintf("%10.5f %10.5f %10.5f %10.5f %10.5f %10.5f %8.4f", t.A, t.B, t.C, t.D, t.E, t.F, t.P);
}

bool IFSEditAcceptsKey(const QString &text, bool hasSelection, QChar key)
{
    // The length cap applies only to keys that add text. With a selection, the typed key replaces
    // the selection, so the cap is skipped.
    if (!hasSelection && text.size() >= kIFSEditMaxChars && !IsEditingControlChar(key, true))
        return false;
    return ParamEditAcceptsKey(text, key);
}

// ---- the dialog --------------------------------------------------------------------------------

namespace {
// Edit1 .. Edit7 and the fields they hold.
constexpr int kEditTags[7] = {1, 2, 5, 3, 4, 6, 7};
// The hints are in the same order as the edits; the constructor never gives Edit4 or Edit5 a
// tooltip.
const char *const kEditHints[7] = {"Value of the \"A\"", "Value of the \"B\"", "Value of the \"E\"", "", "", "Value of the \"F\"", ""};
} // namespace

QPoint &TIFSForm::LastPosition()
{
    // One position shared by every dialog of the run: done stores it and the constructor applies
    // it through RestorePlace.
    static QPoint position(0, 0);
    return position;
}

TIFSForm::TIFSForm(TIFSFractal *document, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      document_(document)
{
    setWindowTitle(QStringLiteral("IFS constructor"));
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSize(9);

    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("    A       B       C       D       E       F      p"), this);
    Label1->setFont(fixed);
    layout->addWidget(Label1);
    ListBox1 = new QListWidget(this);
    QFont bold = fixed;
    bold.setBold(true);
    ListBox1->setFont(bold);
    ListBox1->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QString(82, QLatin1Char('0'))));
    ListBox1->setMinimumHeight(140);
    layout->addWidget(ListBox1);
    // The header's letters stand over the list's columns: eight header characters span one
    // eleven-character column of the bold list font.
    {
        const qreal listChar = QFontMetricsF(bold).horizontalAdvance(QLatin1Char('0'));
        const qreal headChar = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0'));
        QFont head = fixed;
        // AbsoluteSpacing adds this many pixels after each header character; e.g. a list character
        // of 8 px and a header character of 7 px give 8*11/8-7 = 4 px.
        head.setLetterSpacing(QFont::AbsoluteSpacing, listChar * 11 / 8 - headChar);
        Label1->setFont(head);
        Label1->setContentsMargins(ListBox1->frameWidth() + 2, 0, 0, 0);
    }
    // A click also moves the focus to Edit1, while a row change by keyboard only shows the values.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { RunGuarded([&] { ListBox1Click(); }); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int) { RunGuarded([&] { ShowValues(); }); });

    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    for (int i = 0; i < 7; ++i) {
        auto *e = new QLineEdit(QStringLiteral("0"), this);
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        // The tag is the field index plus one: EditExit and SpinClick subtract one, and
        // eventFilter treats any line edit carrying this property as a value edit.
        e->setProperty("tag", kEditTags[i]);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(96);
        // Stays disabled until ShowValues finds a selected map.
        e->setEnabled(false);
        if (*kEditHints[i] && i != 3 && i != 4)
            e->setToolTip(QString::fromLatin1(kEditHints[i]));
        // The dialog filters each edit's keys and focus losses in eventFilter.
        e->installEventFilter(this);
        Edits[i] = e;
        auto *s = new TSpinButton(this, kEditTags[i]);
        s->setObjectName(QStringLiteral("SpinButton%1").arg(i + 1));
        s->setEnabled(false);
        const int tag = kEditTags[i];
        connect(s, &TSpinButton::UpClick, this, [this, tag] { RunGuarded([&] { SpinClick(tag, true); }); });
        connect(s, &TSpinButton::DownClick, this, [this, tag] { RunGuarded([&] { SpinClick(tag, false); }); });
        Spins[i] = s;
    }
    auto cell = [this](int index) {
        auto *h = new QHBoxLayout;
        h->setSpacing(0);
        h->addWidget(Edits[index]);
        h->addWidget(Spins[index]);
        return h;
    };
    auto label = [this](const char *text) { return new QLabel(QString::fromLatin1(text), this); };
    grid->addWidget(label("Xnew="), 0, 0);
    grid->addLayout(cell(0), 0, 1);
    grid->addWidget(label("*X +"), 0, 2);
    grid->addLayout(cell(1), 0, 3);
    grid->addWidget(label("*Y +"), 0, 4);
    grid->addLayout(cell(2), 0, 5);
    grid->addWidget(label("Ynew="), 1, 0);
    grid->addLayout(cell(3), 1, 1);
    grid->addWidget(label("*X +"), 1, 2);
    grid->addLayout(cell(4), 1, 3);
    grid->addWidget(label("*Y +"), 1, 4);
    grid->addLayout(cell(5), 1, 5);
    grid->addWidget(label("probability:"), 2, 0);
    grid->addLayout(cell(6), 2, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    Button6 = new QPushButton(QStringLiteral("Add"), this);
    Button6->setToolTip(QStringLiteral("Add new blank transformation to the end of list"));
    Button7 = new QPushButton(QStringLiteral("Delete"), this);
    Button7->setToolTip(QStringLiteral("Delete selected transformation"));
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *b : {Button6, Button7, Button1}) {
        // None of the buttons becomes the default button when it has the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(Button6, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button6Click(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button7Click(); }); });
    // Close rejects, but the done override still writes the focused edit first.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    layout->setSizeConstraint(QLayout::SetFixedSize);
    RestorePlace(this, LastPosition());
    Rebuild();
}

int TIFSForm::Selected() const
{
    return ListBox1->currentRow();
}

QLineEdit *TIFSForm::EditOfTag(int tag) const
{
    for (int i = 0; i < 7; ++i)
        if (kEditTags[i] == tag)
            return Edits[i];
    return nullptr;
}

void TIFSForm::SetValueControlsEnabled(bool on)
{
    for (int i = 0; i < 7; ++i) {
        Edits[i]->setEnabled(on);
        Spins[i]->setEnabled(on);
    }
}

void TIFSForm::Rebuild()
{
    if (!document_)
        return;
    // Painting is held and signals are blocked while the list refills, so clearing and adding rows
    // do not run ShowValues for each row change.
    ListBox1->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
        // Clamping keeps the loop within the Maps slots whatever Count holds.
        const int count = std::clamp(document_->Count, 0, static_cast<int>(kMaxIFSMaps));
        for (int i = 0; i < count; ++i)
            ListBox1->addItem(IFSMapLine(document_->Maps[i]));
    }
    ListBox1->setUpdatesEnabled(true);
    document_->Calculate();
    {
        const QSignalBlocker block(ListBox1);
        // Row 0 is selected without signals; the explicit ShowValues below runs once.
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
    }
    // Add stays enabled only while a slot is free.
    Button6->setEnabled(document_->Count < kMaxIFSMaps);
    ShowValues();
}

void TIFSForm::ShowValues()
{
    const int i = Selected();
    Button7->setEnabled(i >= 0);
    // The row serves as a map index only while it is below Count; otherwise the seven edits and
    // spins are disabled.
    if (i < 0 || !document_ || i >= document_->Count) {
        SetValueControlsEnabled(false);
        return;
    }
    SetValueControlsEnabled(true);
    TIFSTransform &t = document_->Maps[i];
    for (int k = 0; k < 7; ++k)
        Edits[k]->setText(IFSValueText(TransformField(t, kEditTags[k] - 1)));
}

void TIFSForm::ListBox1Click()
{
    ShowValues();
    if (Selected() >= 0)
        Edits[0]->setFocus();
}

void TIFSForm::Button6Click()
{
    if (!document_ || document_->Count >= kMaxIFSMaps)
        return;
    // Count grows first so that the new row's index, Count-1, is a counted map; nothing is
    // calculated until a value of the new map is written.
    ++document_->Count;
    Button6->setEnabled(document_->Count < kMaxIFSMaps);
    // The new map is the slot after the former last one, with what that slot holds.
    ListBox1->addItem(IFSMapLine(document_->Maps[document_->Count - 1]));
    {
        const QSignalBlocker block(ListBox1);
        // The new row is selected without signals, so ShowValues runs only once, below.
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    }
    ShowValues();
    Edits[0]->setFocus();
}

void TIFSForm::Button7Click()
{
    const int i = Selected();
    if (!document_ || i < 0 || i >= document_->Count)
        return;
    // E.g. with Count 3 and row 0 deleted, slots 1 and 2 move to 0 and 1, and slot 2's seven
    // values become 0.
    const int count = document_->Count;
    for (int k = i; k + 1 < count; ++k) {
        // The seven values move up; the leading field of each slot stays where it is.
        const int32_t keep = document_->Maps[k].Reserved;
        document_->Maps[k] = document_->Maps[k + 1];
        document_->Maps[k].Reserved = keep;
    }
    TIFSTransform &last = document_->Maps[count - 1];
    // The freed slot holds zeros, which a later Add shows.
    last.A = last.B = last.C = last.D = last.E = last.F = last.P = 0;
    document_->Count = count - 1;
    Button7->setEnabled(document_->Count > 0);
    // Rebuild renders again and selects row 0, whatever row was deleted.
    Rebuild();
}

void TIFSForm::RewriteSelectedLine()
{
    const int i = Selected();
    // Only the selected row's text changes, so the selection and the scroll position stay.
    if (i >= 0 && i < document_->Count)
        if (QListWidgetItem *item = ListBox1->item(i))
            item->setText(IFSMapLine(document_->Maps[i]));
}

void TIFSForm::EditExit(QLineEdit *edit)
{
    const int i = Selected();
    if (!edit || !document_ || i < 0 || i >= document_->Count)
        return;
    if (edit->text().trimmed().isEmpty())
        edit->setText(QStringLiteral("0"));
    const double v = IFSValueFromText(edit->text());
    // The edit shows the clamped, snapped value even when the field is not written; e.g. typing
    // 20000 shows "10,000.00000".
    edit->setText(IFSValueText(v));
    TIFSTransform &map = document_->Maps[i];
    const int field = edit->property("tag").toInt() - 1;
    // Values equal at five decimals leave the map, the render and the list untouched, so tabbing
    // through the edits does not restart a render.
    if (!IFSValueChanged(TransformField(map, field), v))
        return;
    SetTransformField(map, field, v);
    document_->Calculate();
    RewriteSelectedLine();
}

void TIFSForm::SpinClick(int tag, bool up)
{
    const int i = Selected();
    QLineEdit *edit = EditOfTag(tag);
    if (!edit || !document_ || i < 0 || i >= document_->Count)
        return;
    if (edit->text().trimmed().isEmpty())
        edit->setText(QStringLiteral("0"));
    // The step starts from the edit's text, not from the stored field, so a typed but not yet left
    // value is what gets stepped. The sum is neither clamped nor snapped, and it is always written
    // and rendered.
    const double v = IFSSpinBase(edit->text()) + (up ? kIFSSpinStep : -kIFSSpinStep);
    edit->setText(IFSValueText(v));
    SetTransformField(document_->Maps[i], tag - 1, v);
    document_->Calculate();
    RewriteSelectedLine();
}

bool TIFSForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Only the value edits carry the tag property; every other watched object goes to QDialog.
    if (edit && edit->property("tag").isValid()) {
        if (event->type() == QEvent::FocusOut) {
            // LeavesEdit decides which focus losses count; returning false lets the edit lose the
            // focus normally.
            if (LeavesEdit(event))
                RunGuarded([&] { EditExit(edit); });
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            QChar c;
            if (!TypedCharacter(event, c))
                return false;
            // Returning true swallows a refused key; events without a typed character pass
            // unfiltered.
            return !IFSEditAcceptsKey(edit->text(), edit->hasSelectedText(), c);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TIFSForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list takes the focus on show, so the arrow keys move the selection at once.
    ListBox1->setFocus();
}

void TIFSForm::done(int result)
{
    // An edit that still has the focus is left first, so its value is not lost.
    if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()); edit && edit->property("tag").isValid())
        RunGuarded([&] { EditExit(edit); });
    // A minimized or maximized geometry is not stored, so the next dialog opens at the last normal
    // place.
    if (!isMinimized() && !isMaximized())
        LastPosition() = StoredPlace(this);
    QDialog::done(result);
}

void TIFSForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    FollowApplicationMinimize(this, event);
}
