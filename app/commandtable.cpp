/*
 * Builds, once, the program's list of command descriptions in menu order, and answers lookups by
 * id. Each entry holds an id, caption, shortcut, hint, description, a group (Always, Document or
 * Kind) and an icon name. It also holds a message number with two parameters (0 when none is
 * given) and a checkable flag. FindCommand searches this table first and then the window kinds'
 * New commands; RequireCommand turns a miss into an exception. SizeMenuSizes and
 * AttractorFormulaNames are derived from the same size texts and attractor map table as the menu
 * entries, so their order matches.
 */
#include "app/commandtable.h"

#include "app/windowkinds.h"
#include "engine/attractormaps.h"
#include "engine/messages.h"

#include <QSize>
#include <QStringList>
#include <stdexcept>

namespace {

// Turns a caption into tool-tip text: every '&' mark goes and trailing dots are chopped, so "Save
// project as..." becomes "Save project as" and "&Open project" becomes "Open project".
QString Plain(QString text)
{
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Texts of the Size menu, in menu order. Both the size commands and SizeMenuSizes parse each one
// as a width, " x ", and a height.
const char *const kSizes[] = {"64 x 64",   "128 x 128",   "150 x 150",   "200 x 200",   "300 x 300",
                              "320 x 200", "320 x 240",   "320 x 320",   "400 x 400",   "512 x 512",
                              "640 x 400", "640 x 480",   "640 x 640",   "600 x 600",   "720 x 540",
                              "768 x 576", "800 x 600",   "800 x 800",   "1024 x 768",  "1024 x 1024",
                              "1200 x 900", "1200 x 960", "1200 x 1200", "1600 x 1600"};

// The same tags, in the same order, as the rots array in BuildTable. The two lists are written out
// separately, so a change to one must be made to the other.
constexpr int kRotationTags[] = {1, 2, 3, 5, 50, 4, 6, 7, 8};

using G = TCommandGroup;

std::vector<TCommandSpec> BuildTable()
{
    std::vector<TCommandSpec> t;
    // Appends one entry. The trailing parameters default to no icon, message 0, zero parameters
    // and not checkable. The returned reference points at the new last element and is valid only
    // until the next add grows the vector.
    auto add = [&](const char *id, const char *caption, QKeySequence key, const char *hint, const char *description,
                   G group, const char *icon = "", int message = 0, qintptr wParam = 0, qintptr lParam = 0,
                   bool checkable = false) -> TCommandSpec & {
        TCommandSpec c;
        c.Id = QString::fromLatin1(id);
        c.Caption = QString::fromUtf8(caption);
        c.Shortcut = key;
        c.Hint = QString::fromUtf8(hint);
        c.Description = QString::fromUtf8(description);
        c.Group = group;
        c.Icon = QString::fromLatin1(icon);
        c.Message = message;
        c.WParam = wParam;
        c.LParam = lParam;
        c.Checkable = checkable;
        t.push_back(std::move(c));
        return t.back();
    };
    // An empty key sequence, for commands without a shortcut.
    const QKeySequence none;

    // ---- File ------------------------------------------------------------------------------
    add("mnLoadSpot", "&Open project", QKeySequence(Qt::CTRL | Qt::Key_O), "Open an existing project",
        "Opens an existing project", G::Always, "document-open");
    // Save and Save as send the same message and are told apart by WParam, 1 or 2.
    add("mnSaveSpot2", "Save project", QKeySequence(Qt::CTRL | Qt::Key_S), "Save current project to a file",
        "Saves current project to a file", G::Document, "document-save", UM_SAVE_SPOT, 1);
    add("mnSaveSpot", "Save project as...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        "Save current project to a file with the new name", "Saves current project to a file with the new name",
        G::Document, "document-save-as", UM_SAVE_SPOT, 2);
    add("mnSigntext", "Project info...", QKeySequence(Qt::ALT | Qt::Key_C), "Project info",
        "Edits the image sign/copyright and project comments", G::Document, "document-properties", UM_PROJECT_INFO);
    add("mnSaveImage", "Save image...", QKeySequence(Qt::CTRL | Qt::Key_W), "Save current image to a file",
        "Saves current image to a file", G::Document, "image-x-generic", UM_SAVE_IMAGE);
    // An empty hint makes ToolTip fall back to the plain caption, here "Export to".
    add("tbExport", "Export to...", none, "", "", G::Document, "document-export", UM_EXPORT_GRAYMAP);
    // The wallpaper commands pass no message, so Message, WParam and LParam stay 0.
    add("mnWlpTile", "&Tile", none, "", "Wallpaper: tile", G::Document, "mv-wallpaper-tile");
    add("mnWlpCenter", "&Center", none, "", "Wallpaper: centered", G::Document, "mv-wallpaper-center");
    add("mnWlpStretch", "&Stretch", none, "", "Wallpaper: stretch (fit to screen)", G::Document, "mv-wallpaper-stretch");
    add("mnPrint", "P&rint", QKeySequence(Qt::CTRL | Qt::Key_P), "Print image", "Prints the current image",
        G::Document, "document-print", UM_PRINT);
    add("mnPrnSetup", "&Printer setup...", none, "Printer setup", "Printer setup", G::Always, "document-page-setup");
    add("mnExit", "&Exit", QKeySequence(Qt::ALT | Qt::Key_X), "Exit", "Closes MV", G::Always, "application-exit");
    add("SpeedButton17", "JPEG quality", none, "Allow to set the quality of the JPEG compression",
        "Sets the quality of the JPEG compression for images", G::Always, "mv-jpeg-quality");

    // ---- Edit ------------------------------------------------------------------------------
    add("tbUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "Undo", "Undos the last editing", G::Kind, "edit-undo", UM_UNDO);
    add("tbRedo", "R&edo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "Redo", "Redos the last undone editing",
        G::Kind, "edit-redo", UM_REDO);
    // The zoom commands share UM_ZOOM and differ only in WParam: kZoomHome, kZoomIn, kZoomOut, and
    // kZoomLastSize for tbLastDim further down.
    add("tbFullSet", "&Default view", QKeySequence(Qt::Key_Insert), "Set the initial coordinates (default view)",
        "Returns to the initial coordinates", G::Document, "zoom-original", UM_ZOOM, kZoomHome);
    // Ctrl with the keypad's plus or minus; the KeypadModifier means the main keyboard's plus and
    // minus do not match these shortcuts.
    add("tbZoomIn", "Zoom in", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
        "", "", G::Document, "zoom-in", UM_ZOOM, kZoomIn);
    add("tbZoomOut", "Zoom &out",
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), "", "", G::Document, "zoom-out", UM_ZOOM, kZoomOut);
    add("mnClipboard", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_Insert), "",
        "Copyes current image to the system clipboard", G::Document, "edit-copy", UM_COPY_IMAGE);
    add("tbDuplicate", "Duplicate fractal", QKeySequence(Qt::CTRL | Qt::Key_D), "", "", G::Document, "window-new");

    // ---- Fractal ---------------------------------------------------------------------------
    add("tbStop", "Start rendering", QKeySequence(Qt::Key_F9), "Start or stop rendering of current fractal",
        "Starts/stops the rendering of current fractal", G::Document, "media-playback-start");
    add("tbSelect", "Select fractal", QKeySequence(Qt::Key_F6), "", "Edit current fractal", G::Document, "mv-select-fractal", UM_SELECT_FRACTAL);
    // UM_RENDER_COMMAND entries carry the render setting in WParam and, for anti-aliasing, the
    // level in LParam.
    add("tbSmooth", "Enable s&moothing", none, "Enable smoothing",
        "Only for 2D-polinoms: smoothes the color gradatian", G::Kind, "mv-smoothing", UM_RENDER_COMMAND, kRenderSmoothing, 0, true);
    add("tbCentering", "Centering compensation", none, "Centering compensation for an attractors",
        "Centering compensation for an attractors", G::Kind, "mv-centering", 0, 0, 0, true);
    add("tbColorCtrl", "&Color control", QKeySequence(Qt::Key_F8), "Edit palette",
        "Shows the palette editor for current fractal", G::Kind, "mv-color-control", UM_COLOR_CONTROL);
    add("tbLoadPalette", "&Load palette", none, "Load palette", "Loads palette from file", G::Kind, "mv-load-palette",
        UM_LOAD_PALETTE);
    add("tbSavePalette", "&Save palette", none, "Save palette", "Saves palette of current fractal to a file", G::Kind, "mv-save-palette", UM_SAVE_PALETTE);
    add("tbLandscape", "&3D rendering (OpenGL)...", QKeySequence(Qt::CTRL | Qt::Key_3),
        "Render landscape\nTerravel Library (TVL) required.",
        "Renders current 2D fractal in 3D-space (fractal landscape)", G::Kind, "mv-landscape", UM_LANDSCAPE);
    add("tbJuliaWind", "&Julia window...", QKeySequence(Qt::CTRL | Qt::Key_J), "Julia window",
        "For Mandelbrot-like fractals: shows the window for \u00ABJulia\u00BB-mode preview", G::Kind, "mv-julia-window",
        UM_JULIA_WINDOW, 0, 0, true);
    add("tbTextures", "&Textures...", QKeySequence(Qt::CTRL | Qt::Key_T),
        "Add additional layer with texture to the current image",
        "Adds additional layer with texture to the current image", G::Document, "mv-textures", UM_TEXTURES);
    add("tbFilters", "Filters (post-processing)...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        "Filters (post-processing)", "Applies some transformations to the current image", G::Document, "mv-filters", UM_FILTERS);
    // Three parallel arrays indexed by anti-aliasing level 0 to 3. Each must hold at least as many
    // items as the loop below counts.
    const char *aaTexts[] = {"No &antialiasing", "Anti-aliasing on three points", "Anti-aliasing on four points",
                             "Anti-aliasing on nine points"};
    const char *aaDescriptions[] = {"Renders an image with no antialiasing",
                                    "Renders an image with \u00ABfast\u00BB antialiasing (by three points)",
                                    "Renders an image with \u00ABcommon\u00BB antialiasing (by four points)",
                                    "Renders an image with \u00ABslow\u00BB antialiasing (by nine points)"};
    const char *aaIcons[] = {"mv-aa-none", "mv-aa-three", "mv-aa-four", "mv-aa-nine"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray id = QStringLiteral("tbAntiAlias%1").arg(i).toLatin1();
        // Ids tbAntiAlias0 to tbAntiAlias3, each sending kRenderAntialias with its level in
        // LParam; tbAntiAlias2, for example, sends level 2, the four-point entry.
        add(id.constData(), aaTexts[i], none, "", aaDescriptions[i], G::Kind, aaIcons[i], UM_RENDER_COMMAND, kRenderAntialias, i, true);
    }
    add("tbHistogram", "Color histogram", none, "", "Shows the histogram of density of colors", G::Kind, "mv-histogram",
        UM_RENDER_COMMAND, kRenderHistogram);
    add("tbMedian", "Automatic color &balance", QKeySequence(Qt::ALT | Qt::Key_A),
        "Automati color balance (applies \u00ABMedian\u00BB filter onto image)", "Smoothes density of colors",
        G::Kind, "mv-color-balance", UM_RENDER_COMMAND, kRenderAutoLevels, 0, true);
    add("tbAttrIter", "Iterations count", none, "Sets the count of iterations for attractors",
        "Iterations count for attractor", G::Kind, "mv-attractor-iterations");
    add("tbPSize", "Point size", none,
        "Change the size of points.\nIncreases size of the one point from 0 (default) to 1 (twice) with 0.1 step.",
        "Only for attractors: changes size of each point from 0 (normal) to 1 (twice)", G::Kind, "mv-point-size", UM_POINT_SIZE);

    // ---- Attractor -------------------------------------------------------------------------
    for (int tag = 1; tag <= 13; ++tag) {
        // Ids mnAttr01 to mnAttr13, zero-padded to two digits, with the tag as WParam of
        // UM_ATTR_FORMULA. Indexing AttractorMapTable[tag - 1] needs the table to hold at least 13
        // entries.
        const QByteArray id = QStringLiteral("mnAttr%1").arg(tag, 2, 10, QLatin1Char('0')).toLatin1();
        // The captions are the attractor map table's, which the engine and the info text use too.
        const char *caption = AttractorMapTable[tag - 1].Caption;
        // The caption serves as the hint too. Since ToolTip returns a non-empty hint as it stands,
        // these tool tips keep any '&' in the caption.
        add(id.constData(), caption, none, caption, "", G::Kind, "mv-attractor-formula",
            UM_ATTR_FORMULA, tag, 0, true);
    }

    // ---- Animation -------------------------------------------------------------------------
    add("tbAnim1", "&Zoom animation", none, "", "", G::Kind, "mv-anim-zoom", UM_ZOOM_ANIMATION);
    add("tbAnim2", "&Iteration clip", none, "", "", G::Kind, "mv-anim-iterations", UM_ITERATION_CLIP);
    add("tbAnim5", "&Julia/params animation", none, "", "", G::Kind, "mv-anim-params", UM_PARAMS_ANIMATION);
    add("tbAnim6", "I&FS animation", none, "", "", G::Kind, "mv-anim-ifs", UM_IFS_ANIMATION);
    add("tbAnim7", "&Quaternion rotation", none, "", "", G::Kind, "mv-anim-quat-rotation", UM_QUAT_ROTATION);
    add("tbAnim8", "A&ttractor rotation", none, "", "", G::Kind, "mv-anim-attr-rotation", UM_ATTR_ROTATION);
    add("tbAnim9", "Att&ractor transformation", none, "", "", G::Kind, "mv-anim-attr-morph", UM_ATTR_MORPH);
    add("mnPlayMovie", "&Play AVI file...", none, "", "", G::Always, "mv-play-movie");

    // ---- Size ------------------------------------------------------------------------------
    const int sizeKeys[24] = {0, 0, 0, Qt::Key_2, Qt::Key_3, 0, 0, 0, Qt::Key_4, Qt::Key_5, 0, 0,
                              0, Qt::Key_6, 0, 0, 0, Qt::Key_8, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 24; ++i) {
        const QString text = QString::fromLatin1(kSizes[i]);
        const QStringList wh = text.split(QStringLiteral(" x "));
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        // "320 x 200" gives id "mnSize320x200" and sends UM_SET_IMAGE_SIZE with WParam 320 and
        // LParam 200; the caption and hint keep the spaced text.
        const QByteArray id = QStringLiteral("mnSize%1x%2").arg(w).arg(h).toLatin1();
        // Qt::Key turns the stored int back into a key, so it can be combined with Alt.
        const QKeySequence key = sizeKeys[i] ? QKeySequence(Qt::ALT | Qt::Key(sizeKeys[i])) : QKeySequence();
        add(id.constData(), kSizes[i], key, kSizes[i], "", G::Document, "mv-image-size", UM_SET_IMAGE_SIZE, w, h, true);
    }
    add("mnCustomSize", "&Custom...", QKeySequence(Qt::ALT | Qt::Key_1), "Custom image size [Alt+1]",
        "Sets the custom image size", G::Document, "mv-custom-size", 0, 0, 0, true);
    // Going back to the last size goes through UM_ZOOM with kZoomLastSize, not through
    // UM_SET_IMAGE_SIZE.
    add("tbLastDim", "Back to last image size", none, "", "Returns the previous image size", G::Document, "mv-last-size", UM_ZOOM, kZoomLastSize);

    // ---- View ------------------------------------------------------------------------------
    add("mnStatusBar", "&Statusbar", none, "", "Shows or hides the status bar", G::Always, "mv-statusbar", 0, 0, 0, true);
    add("mnTools", "&3D rotation tools", QKeySequence(Qt::ALT | Qt::Key_T), "",
        "Shows or hides the toolbar with buttons, that allow to rotate 3D objects (attractors and quaternions)",
        G::Always, "mv-rotation-tools", 0, 0, 0, true);
    add("tbFileBrowser", "&File browser...", QKeySequence(Qt::CTRL | Qt::Key_F), "", "Shows or hides the File Browser",
        G::Always, "mv-file-browser", 0, 0, 0, true);
    add("mnWindowList", "Window list", none, "Hide/show window list", "", G::Always, "mv-window-list", 0, 0, 0, true);
    add("tbBatchRender", "&Batch rendering...", QKeySequence(Qt::CTRL | Qt::Key_G),
        "Batch rendering of the projects (spots)", "", G::Always, "mv-batch", 0, 0, 0, true);
    add("tbResetToolbar", "Reset toolbar", none, "", "", G::Always, "mv-reset-toolbar");
    add("System1", "&Preferences", QKeySequence(Qt::Key_F12), "Preferences and settings",
        "Sets the settings and defaults for MV", G::Always, "preferences-system");

    // ---- Window ----------------------------------------------------------------------------
    add("mnCloseWnd", "Close &all inactive", none, "", "Closes all inactive child windows", G::Always, "mv-close-inactive");
    add("mnCascade", "&Cascade", none, "", "Cascades all opened child windows", G::Always, "mv-cascade");
    add("mnTile", "&Tile", none, "", "Arranges opened windows", G::Always, "mv-tile");

    // ---- Help ------------------------------------------------------------------------------
    add("tbHelpContent", "&Content", QKeySequence(Qt::Key_F1), "", "", G::Always, "help-contents");
    add("tbAbout", "About Morvelle", QKeySequence(Qt::CTRL | Qt::Key_F1), "About Morvelle", "", G::Always, "help-about");

    // ---- 3D rotation bar -------------------------------------------------------------------
    struct Rot
    {
        int tag;
        const char *text, *icon;
    };
    // The order follows a three-by-three grid row by row, with tag 50, "Back to center", in the
    // middle.
    const Rot rots[] = {{1, "Up-left", "mv-rotate-up-left"},     {2, "Up", "mv-rotate-up"},
                        {3, "Up-right", "mv-rotate-up-right"},   {5, "Left", "mv-rotate-left"},
                        {50, "Back to center", "mv-rotate-center"}, {4, "Right", "mv-rotate-right"},
                        {6, "Down-left", "mv-rotate-down-left"}, {7, "Down", "mv-rotate-down"},
                        {8, "Down-right", "mv-rotate-down-right"}};
    for (const Rot &r : rots) {
        const QByteArray id = QStringLiteral("tbRotate%1").arg(r.tag).toLatin1();
        // Ids tbRotate1 to tbRotate8 and tbRotate50, by tag. The text serves as both caption and
        // hint, and no message is set.
        add(id.constData(), r.text, none, r.text, "", G::Kind, r.icon);
    }
    return t;
}

} // namespace

// The hint when there is one, otherwise the caption cleaned by Plain.
QString TCommandSpec::ToolTip() const
{
    return Hint.isEmpty() ? Plain(Caption) : Hint;
}

const std::vector<TCommandSpec> &CommandTable()
{
    // Built on the first call and shared afterwards. C++ initialises a function-local static only
    // once, even when first calls run concurrently.
    static const std::vector<TCommandSpec> table = BuildTable();
    return table;
}

std::optional<TCommandSpec> FindCommand(const QString &id)
{
    // Linear search in which the first entry with the id wins. A window kind's New command is
    // reached only when the table has no entry with that id.
    for (const TCommandSpec &c : CommandTable())
        if (c.Id == id)
            return c;
    // The window kinds' New commands.
    for (const TWindowKind *k : WindowKinds())
        if (!k->NewCommand.isEmpty() && k->NewCommand == id) {
            // Only the text fields, shortcut and icon come from the window kind. Every other field
            // keeps the value of a default-built TCommandSpec, so the command has no message and
            // is not checkable.
            TCommandSpec c;
            c.Id = k->NewCommand;
            c.Caption = k->NewCaption;
            c.Shortcut = k->NewShortcut;
            c.Hint = k->NewHint;
            c.Description = k->NewDescription;
            c.Icon = k->NewIcon;
            return c;
        }
    // No match in either source.
    return std::nullopt;
}

TCommandSpec RequireCommand(const QString &id)
{
    if (std::optional<TCommandSpec> c = FindCommand(id))
        return *c;
    // Throws std::invalid_argument naming the id, e.g. Unknown command "mnFoo".
    throw std::invalid_argument("Unknown command \"" + id.toStdString() + "\"");
}

const std::vector<QSize> &SizeMenuSizes()
{
    // Parsed once from kSizes, so index i here holds the same width and height that the i-th size
    // command sends as WParam and LParam.
    static const std::vector<QSize> sizes = [] {
        std::vector<QSize> v;
        for (const char *text : kSizes) {
            const QStringList wh = QString::fromLatin1(text).split(QStringLiteral(" x "));
            v.emplace_back(wh.value(0).toInt(), wh.value(1).toInt());
        }
        return v;
    }();
    return sizes;
}

const QStringList &AttractorFormulaNames()
{
    // One name per map table entry, in table order. The menu uses only the first 13 entries; this
    // list holds them all.
    static const QStringList names = [] {
        QStringList l;
        for (const TAttractorMapEntry &e : AttractorMapTable)
            l << QString::fromLatin1(e.Caption);
        return l;
    }();
    return names;
}

std::span<const int> RotationButtonTags()
{
    // The span views a static array, so it stays valid for the program's lifetime. Its 9 tags are
    // those of the rotation entries in BuildTable.
    return kRotationTags;
}
