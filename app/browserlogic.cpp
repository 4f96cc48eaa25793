/*
 * Decides what the file browser panel shows and allows, working only from paths, file sizes,
 * clipboard data and ini values, without its widgets. Every kind test goes through NameHasAny on
 * the upper-cased file name, and the popup menu state is built on those tests. The clipboard
 * writer and reader both use OneLeadingSlash, so a path written out by FileListMimeData comes back
 * through LocalFileOfUrl. FolderTotals reads a folder with the same patterns the list uses.
 * TBrowserSettings::Load and Save read and write the keys of one ini section.
 */
#include "app/browserlogic.h"

#include "engine/globals.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <initializer_list>

namespace {

// Section name of every key that Load reads and Save writes; both use this one text, so changing
// it loses the saved values.
const QString kSection = QStringLiteral("BrowserForm");

// True as soon as one extension text occurs anywhere in the upper-cased file name; an empty list
// gives false. Extensions must be passed in upper case, since only the name is converted: for
// "/x.frs/PIC.bmp" only "PIC.BMP" is tested, so ".FRS" is not found.
bool NameHasAny(const QString &path, std::initializer_list<const char *> extensions)
{
    const QString name = QFileInfo(path).fileName().toUpper();
    for (const char *e : extensions)
        if (name.contains(QLatin1String(e)))
            return true;
    return false;
}

// The path with one slash in front where it had several: on this system "//tmp" and "///tmp"
// name "/tmp", while a URL made from them would read the first folder as a network host.
QString OneLeadingSlash(const QString &path)
{
    // Counts the leading slashes: for "///tmp" n is 3 and mid(2) gives "/tmp". A path with one
    // slash or none is left as it is, and "///" becomes "/".
    qsizetype n = 0;
    while (n < path.size() && path[n] == QLatin1Char('/'))
        ++n;
    return n > 1 ? path.mid(n - 1) : path;
}

// The local file a URL of a file list names, or an empty text: only "file" URLs without a host
// (or with "localhost") that give an absolute path, so that the list this program writes for
// the path reads back as the same path.
QString LocalFileOfUrl(const QUrl &url)
{
    // Anything but a file URL, such as an http one, is left out.
    if (!url.isLocalFile())
        return QString();
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return QString();
    // The path is fully decoded, so "%20" comes back as a blank. A lone "/" or a path that is not
    // absolute is refused by the size and slash tests.
    const QString path = OneLeadingSlash(url.path(QUrl::FullyDecoded));
    return path.startsWith(QLatin1Char('/')) && path.size() > 1 ? path : QString();
}

} // namespace

// ---- file kinds -------------------------------------------------------------------------------

bool IsProgramFile(const QString &path)
{
    return NameHasAny(path, {".FRS", ".FRI", ".FR3", ".FRO", ".FRP", ".FRA", ".IFS", ".TVX", ".FR4"});
}

bool IsHintSpot(const QString &path)
{
    return NameHasAny(path, {".FRS", ".FR3", ".FR4", ".FRO", ".FRI"});
}

bool IsPaletteSource(const QString &path)
{
    return NameHasAny(path, {".FRS", ".FRP", ".FRO"});
}

bool IsPaletteFile(const QString &path)
{
    return NameHasAny(path, {".FRP"});
}

bool IsTextSpot(const QString &path)
{
    return NameHasAny(path, {".FRS", ".FRP", ".FRO", ".FR3", ".FR4", ".FRA", ".FRI"});
}

bool IsPictureFile(const QString &path)
{
    // ".JP" matches ".jpg", ".jpeg" and ".jpe" alike, as the "*.jp*" pattern of BrowserNameFilters
    // does.
    return NameHasAny(path, {".BMP", ".GIF", ".JP", ".PNG"});
}

QByteArray PictureFormat(const QString &path)
{
    // Later tests overwrite earlier ones: "a.gif.png" matches both ".GIF" and ".PNG" and yields
    // "png". A name with none of the texts keeps the empty array.
    QByteArray format;
    if (NameHasAny(path, {".BMP"}))
        format = "bmp";
    if (NameHasAny(path, {".GIF"}))
        format = "gif";
    if (NameHasAny(path, {".JP"}))
        format = "jpeg";
    if (NameHasAny(path, {".PNG"}))
        format = "png";
    return format;
}

// ---- filters ------------------------------------------------------------------------------------

QStringList BrowserNameFilters(int filterIndex)
{
    // Built once, on the first call. Filter 1 appends to a copy, so this list itself never
    // changes.
    static const QStringList fractals = {QStringLiteral("*.frs"), QStringLiteral("*.fri"), QStringLiteral("*.fr3"),
                                         QStringLiteral("*.fr4"), QStringLiteral("*.fro"), QStringLiteral("*.frp"),
                                         QStringLiteral("*.fra"), QStringLiteral("*.ifs"), QStringLiteral("*.tvx")};
    // Index 2 shows every name and index 1 adds the picture patterns; any other index, negative or
    // past 2, falls through to the fractal patterns alone.
    if (filterIndex == 2)
        return {QStringLiteral("*")};
    if (filterIndex == 1)
        return fractals + QStringList{QStringLiteral("*.bmp"), QStringLiteral("*.jp*"), QStringLiteral("*.gif"),
                                      QStringLiteral("*.png")};
    return fractals;
}

TFolderTotals FolderTotals(const QString &folder, int filterIndex)
{
    TFolderTotals t;
    QDir dir(folder);
    // The folder matches the patterns itself, without regard to case as the list does.
    dir.setNameFilters(BrowserNameFilters(filterIndex));
    // Files only, with hidden and system entries counted too. Leaving out QDir::Dirs keeps folders
    // out of both totals, and subfolders are not entered. A folder that is missing or unreadable
    // gives an empty list, so both totals are zero.
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &fi : entries) {
        ++t.Count;
        // The sizes are summed in qint64, so a folder of several gigabytes does not wrap.
        t.Bytes += fi.size();
    }
    return t;
}

// ---- status texts ---------------------------------------------------------------------------------

QString FilesTotalText(qint64 count, qint64 bytes)
{
    // The numbers are plain integers without grouping: 3 and 5120 give "3 files (5120 bytes)".
    return QStringLiteral("%1 files (%2 bytes)").arg(count).arg(bytes);
}

QString SelectedTotalText(qint64 count, qint64 bytes)
{
    return QStringLiteral("Selected %1 files (%2 bytes)").arg(count).arg(bytes);
}

QString FileSizeText(qint64 bytes)
{
    return QStringLiteral("%1b").arg(bytes);
}

qint64 KiloBytes(qint64 bytes)
{
    // Rounds up by adding 1023 before the integer division: 1 gives 1, 1024 gives 1 and 1025 gives
    // 2. Zero and negative sizes give 0.
    return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

// ---- hints ------------------------------------------------------------------------------------------

QString SpotHintText(const QString &path)
{
    // The isFile test comes first, so a missing path or a folder yields an empty hint before its
    // size is looked at.
    const QFileInfo fi(path);
    // Spots are a few kilobytes; a large file under a spot's name is not read for a hint.
    if (!fi.isFile() || !fi.isReadable() || fi.size() > kMaxHintSpotBytes)
        return QString();
    // The spot is read as an ini file, and the raw SignText goes to ExpandSignTemplate together
    // with the spot's path. A missing SignText or Renderer still leaves its line, empty, between
    // the CR LF separators.
    const IniFile ini(path);
    const QString main = QStringLiteral("Main");
    return ExpandSignTemplate(ini.readString(main, QStringLiteral("SignText"), QString()), path) +
           QStringLiteral("\r\n") + ini.readString(main, QStringLiteral("Comment"), QStringLiteral("no comments")) +
           QStringLiteral("\r\n") + ini.readString(main, QStringLiteral("Renderer"), QString());
}

QString ListTimeText(const QDateTime &time)
{
    // Four-digit year first, and 24-hour fields padded to two digits, so these texts sort as text
    // in time order.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PictureHintText(const QString &type, const QSize &size, qint64 bytes, const QDateTime &modified)
{
    // For "PNG", 640x480 and 2048 bytes it yields "PNG  640x480", then "2048 b (2 KB)", then the
    // time, on CR LF-separated lines. KB is rounded up by KiloBytes.
    return type + QStringLiteral("  %1x%2").arg(size.width()).arg(size.height()) + QStringLiteral("\r\n") +
           QStringLiteral("%1 b (%2 KB)").arg(bytes).arg(KiloBytes(bytes)) + QStringLiteral("\r\n") +
           ListTimeText(modified);
}

// ---- preview -------------------------------------------------------------------------------------------

QSize ShrinkToFit(const QSize &picture, const QSize &area)
{
    // Widened to qint64 so that the cross products below cannot overflow int for large pictures
    // and areas.
    const qint64 w = picture.width(), h = picture.height();
    const qint64 aw = area.width(), ah = area.height();
    // An empty or invalid size on either side, or a picture already inside the area, comes back
    // unchanged; a picture is never enlarged.
    if (w <= 0 || h <= 0 || aw <= 0 || ah <= 0 || (w <= aw && h <= ah))
        return picture;
    qint64 nw, nh;
    // width / area width > height / area height, without division
    if (w * ah > h * aw) {
        // Width overflows more: 800x600 into 400x400 compares 320000 > 240000, giving 400 wide and
        // 400*600/800 = 300 high.
        nw = aw;
        nh = aw * h / w;
    } else {
        // Height overflows as much or more: 300x900 into 400x400 gives 400 high and 400*300/900 =
        // 133 wide, the division truncating.
        nh = ah;
        nw = ah * w / h;
    }
    // For an extreme shape the truncated side can reach 0 (10000x1 into 100x100 gives 100x0), so
    // each side is raised to at least 1.
    return QSize(static_cast<int>(std::max<qint64>(nw, 1)), static_cast<int>(std::max<qint64>(nh, 1)));
}

QImage ShrunkPicture(const QImage &picture, const QSize &size)
{
    QImage source = picture;
    // Indexed pictures, and any format under 32 bits per pixel, are converted. Those with alpha go
    // to premultiplied ARGB so that transparency survives the smooth scaling; the rest go to
    // RGB32.
    if (source.colorCount() > 0 || source.depth() < 32)
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    // The aspect ratio is ignored because the caller's size sets both sides; pass a size from
    // ShrinkToFit to keep the proportions.
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- popup menu -------------------------------------------------------------------------------------

TBrowserMenuState BrowserMenuState(const QStringList &selected, int clipboardFiles)
{
    TBrowserMenuState s;
    const int n = static_cast<int>(selected.size());
    // An empty selection gives an empty first name, which matches none of the kind tests.
    const QString first = n > 0 ? selected.first() : QString();
    s.Rename = n == 1;
    s.LoadPalette = n == 1 && IsPaletteSource(first);
    // Only the first entry's kind is tested, even when several are selected. {"a.frs", "b.png"}
    // enables View with Notepad, but not Rename or Wallpaper, which need exactly one entry.
    s.ViewWithNotepad = n >= 1 && IsTextSpot(first);
    s.Wallpaper = n == 1 && IsPictureFile(first);
    s.Delete = n >= 1;
    s.Paste = clipboardFiles > 0;
    // Three clipboard files give "Paste (3 items)"; with none, the default caption "Paste" stays.
    if (s.Paste)
        s.PasteCaption = QStringLiteral("Paste (%1 items)").arg(clipboardFiles);
    return s;
}

// ---- clipboard -----------------------------------------------------------------------------------------

QMimeData *FileListMimeData(const QStringList &paths, bool cut)
{
    // Returned without a parent, so the caller owns it until QClipboard::setMimeData or
    // QDrag::setMimeData takes it over.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // The GNOME list starts with the word "cut" or "copy", followed by one encoded URL per line,
    // which is what FileListFromMimeData parses back.
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    for (const QString &p : paths) {
        const QUrl url = QUrl::fromLocalFile(OneLeadingSlash(p));
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The KDE mark is "1" for cut and "0" for copy. Both marks are written, so a reader that
    // checks either one gets the same answer.
    data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    // The plain text keeps the paths as given, one per line, without collapsing slashes or URL
    // encoding.
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

QStringList FileListFromMimeData(const QMimeData *data, bool *cut)
{
    QStringList files;
    bool isCut = false;
    // A null data pointer yields no files and, if cut was asked for, cut false.
    if (data) {
        const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
        // The GNOME mark decides whenever it is present, even if a KDE mark says otherwise. Its
        // first line must be exactly "cut" for a move.
        if (!gnome.isEmpty())
            isCut = gnome.startsWith("cut\n") || gnome == "cut";
        else
            isCut = data->data(QStringLiteral("application/x-kde-cutselection")).trimmed() == "1";
        QList<QUrl> urls = data->urls();
        if (urls.isEmpty() && !gnome.isEmpty()) {
            const QList<QByteArray> lines = gnome.split('\n');
            for (int i = 1; i < lines.size(); ++i)
                if (!lines[i].trimmed().isEmpty())
                    urls << QUrl::fromEncoded(lines[i].trimmed());
        }
        // URLs that LocalFileOfUrl refuses are dropped silently, so the list can be shorter than
        // the URLs; duplicates are kept.
        for (const QUrl &u : std::as_const(urls))
            if (const QString path = LocalFileOfUrl(u); !path.isEmpty())
                files << path;
    }
    // cut may be null when the caller needs only the files.
    if (cut)
        *cut = isCut;
    return files;
}

// ---- outside programs -----------------------------------------------------------------------------------

TExternalCommand EditorCommand(const QString &visual, const QString &editor, const QString &path)
{
    TExternalCommand c;
    // VISUAL is tried before EDITOR. A setting that is empty or only blanks splits into no words
    // and is skipped. With VISUAL empty and EDITOR "edit --wait", the program is "edit" and the
    // arguments are "--wait" and then the path.
    for (const QString &setting : {visual, editor}) {
        const QStringList words = QProcess::splitCommand(setting);
        if (words.isEmpty())
            continue;
        c.Program = words.first();
        c.Arguments = words.mid(1);
        c.Arguments << path;
        return c;
    }
    // When neither setting names a program, Program stays empty and the path is the only argument.
    c.Arguments << path;
    return c;
}

// ---- settings --------------------------------------------------------------------------------------------

void TBrowserSettings::Load(const IniFile &ini, const QString &defaultDir)
{
    // A default-built object supplies every fallback value, so the defaults are written only once,
    // in the struct.
    const TBrowserSettings d;
    // Reads an integer key. A value outside lo..hi is replaced by the default, not clamped to the
    // nearer bound.
    auto integer = [&](const char *key, int def, int lo, int hi) {
        const int v = ini.readInteger(kSection, QLatin1String(key), def);
        return v < lo || v > hi ? def : v;
    };
    Align = integer("Align", d.Align, 1, 4);
    // Only 1 and 4 are valid alignments, so 2 and 3 pass the range test above but still fall back
    // to the default.
    if (Align != 1 && Align != 4)
        Align = d.Align;
    Width = integer("Width", d.Width, 0, 100000);
    Height = integer("Height", d.Height, 0, 100000);
    for (int i = 0; i < 5; ++i) {
        // Keys CWidth1 to CWidth5 fill CWidth[0] to CWidth[4].
        const QByteArray key = "CWidth" + QByteArray::number(i + 1);
        CWidth[i] = integer(key.constData(), d.CWidth[i], 0, 10000);
    }
    // The fallback here is defaultDir, not the struct's empty ListDir.
    ListDir = ini.readString(kSection, QStringLiteral("ListDir"), defaultDir);
    ImageViewer = ini.readBool(kSection, QStringLiteral("ImageViewer"), d.ImageViewer);
    ViewerSize = integer("ViewerSize", d.ViewerSize, 0, 100000);
    ImageShrink = ini.readBool(kSection, QStringLiteral("ImageShrink"), d.ImageShrink);
    SilentDel = ini.readBool(kSection, QStringLiteral("SilentDel"), d.SilentDel);
    Toolbar = ini.readBool(kSection, QStringLiteral("Toolbar"), d.Toolbar);
    FileFilter = integer("FileFilter", d.FileFilter, 0, 2);
    LastState = integer("LastState", d.LastState, 0, 3);
    FontName = ini.readString(kSection, QStringLiteral("FontName"), d.FontName);
    FontSize = integer("FontSize", d.FontSize, 1, 1000);
    // Read without a range check, so any stored integer is kept as the colour value.
    FontColor = ini.readInteger(kSection, QStringLiteral("FontColor"), d.FontColor);
    FontBold = ini.readBool(kSection, QStringLiteral("FontBold"), d.FontBold);
    FontItalic = ini.readBool(kSection, QStringLiteral("FontItalic"), d.FontItalic);
}

void TBrowserSettings::Save(IniFile &ini) const
{
    // Writes every key that Load reads, without checking the values; Load turns out-of-range
    // values back into defaults when they are read again.
    for (int i = 0; i < 5; ++i)
        ini.writeInteger(kSection, QStringLiteral("CWidth%1").arg(i + 1), CWidth[i]);
    ini.writeInteger(kSection, QStringLiteral("Width"), Width);
    ini.writeInteger(kSection, QStringLiteral("Height"), Height);
    ini.writeString(kSection, QStringLiteral("ListDir"), ListDir);
    ini.writeInteger(kSection, QStringLiteral("FileFilter"), FileFilter);
    ini.writeInteger(kSection, QStringLiteral("LastState"), LastState);
    ini.writeBool(kSection, QStringLiteral("SilentDel"), SilentDel);
    ini.writeBool(kSection, QStringLiteral("Toolbar"), Toolbar);
    ini.writeInteger(kSection, QStringLiteral("Align"), Align);
    ini.writeInteger(kSection, QStringLiteral("ViewerSize"), ViewerSize);
    ini.writeBool(kSection, QStringLiteral("ImageViewer"), ImageViewer);
    ini.writeBool(kSection, QStringLiteral("ImageShrink"), ImageShrink);
    ini.writeString(kSection, QStringLiteral("FontName"), FontName);
    ini.writeInteger(kSection, QStringLiteral("FontSize"), FontSize);
    ini.writeInteger(kSection, QStringLiteral("FontColor"), FontColor);
    ini.writeBool(kSection, QStringLiteral("FontBold"), FontBold);
    ini.writeBool(kSection, QStringLiteral("FontItalic"), FontItalic);
}
