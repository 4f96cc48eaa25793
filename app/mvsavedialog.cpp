/*
 * Save choosers built on QFileDialog's own widget, each with an options panel added below its
 * controls: one for images (sign, automatic spot saving, antialiasing level, thumbnail) and one
 * for spots (batch list, comment). The caller fills a panel's public fields and calls Execute.
 * ShowOptions copies the fields into the controls before the chooser runs, and CloseOptions copies
 * them back after it ends, on accept and on cancel alike. NameFiltersOf turns a '|'-paired filter
 * string into Qt name filters, and filter indexes cross between the two forms 1-based.
 */
#include "app/mvsavedialog.h"

#include "engine/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

// Without '|' the text is taken as Qt's own ";;" list, and an empty text gives no filters. With
// '|' the parts alternate description and patterns, and an unpaired last part is dropped.
QStringList NameFiltersOf(const QString &pairedFilter)
{
    if (!pairedFilter.contains(QLatin1Char('|')))
        return pairedFilter.isEmpty() ? QStringList() : pairedFilter.split(QStringLiteral(";;"));
    // Example: "Bitmap (*.bmp)|*.bmp;*.dib|JPEG|*.jpg" splits into four parts and gives "Bitmap
    // (*.bmp *.dib)" and "JPEG (*.jpg)".
    const QStringList parts = pairedFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // The chooser reads the patterns from the last parentheses of the text: they are
        // always the patterns of the pair, blank separated.
        const int open = description.lastIndexOf(QLatin1Char('('));
        // The old parenthesised patterns in the description are cut off, so the pair's own
        // patterns are not shown twice. A description that starts with '(' is kept whole.
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        // Semicolons become blanks, and simplified collapses runs of blanks, so "*.bmp; *.dib"
        // becomes "*.bmp *.dib".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    return filters;
}

namespace {


// The panel's controls sit in rows in the order of the dialog's design; the rows take the
// widths the platform's font needs.
QCheckBox *Check(QWidget *parent, const QString &text, int, int, int)
{
    // The position and width arguments are ignored; the panel's layouts place and size the box.
    return new QCheckBox(text, parent);
}

// Shared part of both dialogs: the chooser in its own (non-native) form, so the panel can
// sit below its controls.
void PrepareChooser(QFileDialog &d, QWidget *panel)
{
    // Only the non-native chooser has a widget layout to add to. When the layout is not a
    // QGridLayout, the panel is not added.
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setAcceptMode(QFileDialog::AcceptSave);
    // The save asks before it writes over a file, about the file it really writes (the name
    // may change to the chosen type's or the kind's extension).
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    d.setFileMode(QFileDialog::AnyFile);
    // The panel takes a new row below the chooser's rows and spans every column.
    if (auto *grid = qobject_cast<QGridLayout *>(d.layout()))
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
}

void BeginChooser(QFileDialog &d, const QString &title, const QString &filter, const QString &defaultExt,
                  const QString &folder, const QString &fileName, int filterIndex)
{
    d.setWindowTitle(title);
    const QStringList filters = NameFiltersOf(filter);
    d.setNameFilters(filters);
    // filterIndex is 1-based. A value of 0 or beyond the list keeps the chooser's first filter.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        d.selectNameFilter(filters[filterIndex - 1]);
    d.setDefaultSuffix(defaultExt);
    if (!folder.isEmpty())
        d.setDirectory(folder);
    // The given name is preselected, so the chooser opens with the current file name filled in.
    d.selectFile(fileName);
}

QString ChosenFile(const QFileDialog &d)
{
    const QStringList files = d.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

int ChosenFilterIndex(const QFileDialog &d)
{
    // indexOf gives -1 when the selected filter is not in the list, so the result is 0.
    return static_cast<int>(d.nameFilters().indexOf(d.selectedNameFilter())) + 1;
}

// Runs a chooser with its options panel shown beside it: true with the chosen file name and
// filter (1-based) when the user accepted a file.
template <class Panel>
bool RunChooser(QFileDialog &d, Panel &panel, const QString &title, const QString &filter,
                const QString &defaultExt, const QString &initialDir, QString &fileName, int &filterIndex)
{
    BeginChooser(d, title, filter, defaultExt, initialDir, fileName, filterIndex);
    // The controls are loaded from the panel's fields just before the modal run.
    panel.ShowOptions();
    int result = 0;
    // CloseOptions runs on both paths, so the fields are written back and the tooltip hidden even
    // when the modal run throws. The exception is then passed on.
    try {
        result = RunModal(d);
    } catch (...) {
        panel.CloseOptions();
        throw;
    }
    panel.CloseOptions();
    // On cancel, fileName and filterIndex are left as they were, but the panel's fields already
    // hold what the user set.
    if (result != QDialog::Accepted)
        return false;
    const QString chosen = ChosenFile(d);
    // An accept without a selected file counts as no choice.
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    filterIndex = ChosenFilterIndex(d);
    return true;
}

} // namespace

// ---- the image options panel ---------------------------------------------------------------

TMVSaveOptionsPanel::TMVSaveOptionsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckPanel"));
    Title = new QLabel(QStringLiteral("Additional options:"), this);
    QFont underlined = Title->font();
    underlined.setUnderline(true);
    Title->setFont(underlined);

    CheckBox1 = Check(this, QStringLiteral("Put sign"), 0, 26, 80);
    CheckBox1->setToolTip(QStringLiteral("Your image will be signed.\nTo define the signature see the \"Preferences\" window."));
    CheckBox2 = Check(this, QStringLiteral("Auto spot saving"), 86, 26, 110);
    CheckBox2->setToolTip(QStringLiteral("The spot file will be saved automatically.\nIf you want to set default state - "
                                         "please, look to\nthe \"Preferences\" window, \"Spots and images\" tab."));
    CheckBox3 = Check(this, QStringLiteral("Antialiasing 1:2"), 200, 26, 100);
    CheckBox3->setToolTip(QStringLiteral(
        "Your image will be antialiased before saving.\n\n"
        "Antialiasing is simply process that makes nicer, more smooth\n"
        "looking fractals.  When a fractal is generated in the MV the\n"
        "curves can be a little \"jaggy\". After antialiasing the image\n"
        "ends up looking sharper and more detailed and smooth.\n\n"
        "If you want to show a 640x480 image, render it at twice that\n"
        "size (1280x960). If you check this options before saving of\n"
        "the image, the MV will will apply the \"smooth\"/\"blur\" filter\n"
        "and shrink the image twice.\n\n"
        "Also, you can set the default state for this option, please\n"
        "look to the \"Preferences\" window, \"Spots and images\" tab."));
    Combo1 = new QComboBox(this);
    Combo1->addItems({QStringLiteral("4 to 1"), QStringLiteral("5 to 1 normal"), QStringLiteral("5 to 1 high"),
                      QStringLiteral("9 to 1 normal"), QStringLiteral("9 to 1 high")});
    Combo1->setToolTip(QStringLiteral("Specifies an antialiasing level:\n<pixels from source> to <pixels into "
                                      "result>\nDefault and recommended value - \"Normal\"."));
    PreviewButton = new QToolButton(this);
    PreviewButton->setAutoRaise(true);
    PreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewButton->setToolTip(QStringLiteral("Antialiasing preview"));

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    TbCheck = Check(this, QStringLiteral("Thumbnail"), 0, 60, 84);
    TbCheck->setToolTip(QStringLiteral("Simultaneously with the image the thumbnail (miniature) will be saved"));
    RadioPrefix = new QRadioButton(QStringLiteral("prefix"), this);
    RadioPrefix->setToolTip(QStringLiteral(
        "Thumbnail will be saved with name like image name,\nbut the custom text will be added as prefix."));
    RadioSuffix = new QRadioButton(QStringLiteral("suffix"), this);
    RadioSuffix->setToolTip(QStringLiteral(
        "Thumbnail will be saved with name like image name,\nbut the custom text will be added as suffix."));
    TbEdit = new QLineEdit(this);
    TbEdit->setToolTip(QStringLiteral("Prefix or suffix for the thumbnail file name"));
    TbSizeCombo = new QComboBox(this);
    TbSizeCombo->addItems({QStringLiteral("150x150 (150x112)"), QStringLiteral("200x200 (200x150)"),
                           QStringLiteral("300x300 (300x225)")});
    TbSizeCombo->setToolTip(QStringLiteral("Select the size of the thumbnail"));

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->addWidget(Title);
    auto *first = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, CheckBox2, CheckBox3, Combo1, PreviewButton})
        first->addWidget(w);
    first->addStretch();
    rows->addLayout(first);
    rows->addWidget(bevel);
    auto *second = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{TbCheck, RadioPrefix, RadioSuffix, TbEdit, TbSizeCombo})
        second->addWidget(w);
    second->addStretch();
    rows->addLayout(second);
    TbEdit->setFixedWidth(60);

    // These run only on user toggles: ShowOptions blocks both boxes' signals and sets the
    // dependent controls itself.
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { AntialiasingToggled(on); });
    connect(TbCheck, &QCheckBox::toggled, this, [this](bool on) { ThumbnailToggled(on); });
    connect(PreviewButton, &QToolButton::clicked, this, [this] {
        // The preview runs only when the caller has set OnPreviewClick.
        RunGuarded([this] {
            if (OnPreviewClick)
                OnPreviewClick(*this);
        });
    });
    // The controls start in the state of the fields. open_ is then cleared, so Combo1Index reports
    // the stored level until the chooser runs.
    ShowOptions();
    open_ = false;
}

int TMVSaveOptionsPanel::Combo1Index() const
{
    // Outside a chooser run, the level stored by the last CloseOptions is the answer, and -1 there
    // means antialiasing was off.
    if (!open_)
        return level_;
    // While the chooser runs, the answer is the combo's index, or -1 when antialiasing is
    // unchecked.
    return CheckBox3->isChecked() ? Combo1->currentIndex() : -1;
}

bool TMVSaveOptionsPanel::Combo1Enabled() const
{
    return Combo1->isEnabled();
}

void TMVSaveOptionsPanel::ShowOptions()
{
    open_ = true;
    // Without the blockers, setChecked would run AntialiasingToggled, whose SignRule(true) could
    // uncheck the sign before the user sees it.
    const QSignalBlocker b3(CheckBox3), bt(TbCheck);
    CheckBox1->setChecked(Checked1);
    CheckBox1->setEnabled(Check1Enabled);
    CheckBox2->setChecked(Checked2);
    CheckBox2->setEnabled(Check2Enabled);
    CheckBox3->setChecked(Checked3);
    CheckBox3->setEnabled(Check3Enabled);
    // A stored level out of range, such as -1 from a run with antialiasing off, shows the first
    // level.
    Combo1->setCurrentIndex(level_ < 0 || level_ >= Combo1->count() ? 0 : level_);
    Combo1->setEnabled(CheckBox3->isChecked());
    PreviewButton->setEnabled(CheckBox3->isChecked());
    // The thumbnail box always starts unchecked, whatever TbChecked holds, and
    // ThumbnailToggled(false) disables its controls to match.
    TbCheck->setChecked(false);
    RadioPrefix->setChecked(Radio1);
    // When both radio fields are true, prefix wins.
    RadioSuffix->setChecked(!Radio1 && Radio2);
    TbEdit->setText(TbEditTxt);
    TbSizeCombo->setCurrentIndex(TbSizeIdx >= 0 && TbSizeIdx < TbSizeCombo->count() ? TbSizeIdx : 0);
    ThumbnailToggled(false);
    // SignRule(false) sets whether the sign box is enabled from the width, overriding
    // Check1Enabled, but leaves a checked sign checked.
    if (ImageWidth > 0)
        SignRule(false);
}

void TMVSaveOptionsPanel::CloseOptions()
{
    // The level is read before open_ is cleared, so Combo1Index still reads the controls.
    level_ = Combo1Index();
    open_ = false;
    Checked1 = CheckBox1->isChecked();
    // Check1Enabled is written back because SignRule may have changed it. The other two enabled
    // fields are only inputs.
    Check1Enabled = CheckBox1->isEnabled();
    Checked2 = CheckBox2->isChecked();
    Checked3 = CheckBox3->isChecked();
    TbChecked = TbCheck->isChecked();
    Radio1 = RadioPrefix->isChecked();
    Radio2 = RadioSuffix->isChecked();
    TbEditTxt = TbEdit->text();
    TbSizeIdx = TbSizeCombo->currentIndex();
    QToolTip::hideText();
}

void TMVSaveOptionsPanel::SignRule(bool uncheckWhenFailing)
{
    // With no known width, the sign box keeps whatever state it has.
    if (ImageWidth <= 0)
        return;
    // Example: with an ImageWidth of 600 and antialiasing on, the width checked is 300. Against a
    // SignMinWidth of 400, the sign box is disabled, and unchecked when asked.
    const int width = CheckBox3->isChecked() ? ImageWidth / 2 : ImageWidth;
    const bool fits = width >= SignMinWidth;
    CheckBox1->setEnabled(fits);
    if (!fits && uncheckWhenFailing)
        CheckBox1->setChecked(false);
}

void TMVSaveOptionsPanel::AntialiasingToggled(bool on)
{
    Combo1->setEnabled(on);
    PreviewButton->setEnabled(on);
    // An antialiased image is saved at half the size: the sign may no longer fit.
    SignRule(true);
}

void TMVSaveOptionsPanel::ThumbnailToggled(bool on)
{
    RadioPrefix->setEnabled(on);
    RadioSuffix->setEnabled(on);
    TbEdit->setEnabled(on);
    TbSizeCombo->setEnabled(on);
}

// ---- the image save dialog -----------------------------------------------------------------

TMVSaveDialog::TMVSaveDialog(QWidget *parent) : QFileDialog(parent), panel_(new TMVSaveOptionsPanel)
{
    setObjectName(QStringLiteral("BMPSaveDlg"));
    PrepareChooser(*this, panel_);
    // The selected filter's text becomes a 1-based index, or 0 when it is not in the list.
    // OnTypeChange is called only when set.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        const int index = static_cast<int>(nameFilters().indexOf(filter)) + 1;
        if (OnTypeChange)
            OnTypeChange(*this, index);
    });
}

bool TMVSaveDialog::Execute()
{
    if (!RunChooser(*this, *panel_, Title, Filter, DefaultExt, InitialDir, FileName, FilterIndex))
        return false;
    // An unmatched filter gives 0; the image dialog reports it as the first type.
    if (FilterIndex < 1)
        FilterIndex = 1;
    return true;
}

// ---- the spot save dialog ------------------------------------------------------------------

TMVSaveSpotPanel::TMVSaveSpotPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckPanel"));
    auto *title = new QLabel(QStringLiteral("Additional options:"), this);
    QFont underlined = title->font();
    underlined.setUnderline(true);
    title->setFont(underlined);
    CheckBox1 = Check(this, QStringLiteral("Add spot to batch rendering list"), 0, 26, 172);
    CommentsEdit = new QLineEdit(this);
    // The comment's length limit is enforced by the edit box, which matches its tooltip.
    CommentsEdit->setMaxLength(200);
    CommentsEdit->setToolTip(QStringLiteral("Comments for your spot (200 characters maximum)"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->addWidget(title);
    auto *row = new QHBoxLayout;
    row->addWidget(CheckBox1);
    row->addWidget(CommentsEdit, 1);
    rows->addLayout(row);
}

void TMVSaveSpotPanel::ShowOptions()
{
    CheckBox1->setChecked(Checked1);
    CheckBox1->setEnabled(Check1Enabled);
    CommentsEdit->setText(Comments);
}

void TMVSaveSpotPanel::CloseOptions()
{
    // Check1Enabled is only read, never written back, since nothing in the spot panel changes it.
    Checked1 = CheckBox1->isChecked();
    Comments = CommentsEdit->text();
    QToolTip::hideText();
}

TMVSaveSpotDialog::TMVSaveSpotDialog(QWidget *parent) : QFileDialog(parent), panel_(new TMVSaveSpotPanel)
{
    setObjectName(QStringLiteral("SpotSaveDlg"));
    PrepareChooser(*this, panel_);
}

bool TMVSaveSpotDialog::Execute()
{
    // Unlike the image dialog, an unmatched filter leaves FilterIndex at 0.
    return RunChooser(*this, *panel_, Title, Filter, DefaultExt, InitialDir, FileName, FilterIndex);
}
