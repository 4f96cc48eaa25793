/*
 * Holds the program-wide settings with their start values, plus the helpers around them.
 * InitProgramGlobals puts each variable back to its start value and then narrows
 * RenderAffinityMask to the processors the process may use. The text helpers build signature text
 * from templates, automatic document names and elapsed-time strings; ExpandSignTemplate relies on
 * ReplaceTextNoCase and DateSeparator. The folder helpers derive the program, profile,
 * configuration and private folders. The private ones go through EnsurePrivateFolder and
 * IsPrivateFolder, and an empty string comes back when those refuse.
 */
#include "engine/globals.h"

#include "platform/privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// These start values match those set by InitProgramGlobals, so the variables hold usable values
// even before it runs.
int DecimalDigits = 4;
int DefaultImageWidth = 300;
int DefaultImageHeight = 300;
bool HScroll = false;
uint64_t RenderAffinityMask = 1;
int SpotNameFormat = 7;
bool AssignImgNameToSpot = false;
TSignOptions DefaultSignOptions;

namespace {

// Returns 0 when the query fails. Only processors 0..63 fit the mask, so a set holding only higher
// numbers also gives 0, and the caller then keeps its mask of 1.
uint64_t QueryAffinityMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= uint64_t(1) << cpu;
    return mask;
}

} // namespace

QString DateSeparator()
{
    // The first separator of the locale's short date pattern when it is one of the usual
    // ones; patterns such as "d MMM yyyy" give "/".
    const QString fmt = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Only the first non-letter counts: "dd.MM.yyyy" gives "." and "M/d/yy" gives "/".
    for (QChar c : fmt)
        if (!c.isLetter()) {
            if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-'))
                return QString(c);
            break;
        }
    return QStringLiteral("/");
}

void InitProgramGlobals()
{
    DecimalDigits = 4;
    DefaultImageWidth = 300;
    DefaultImageHeight = 300;
    DefaultSignOptions = DefaultSignRecord();
    HScroll = false;
    SpotNameFormat = 7;
    AssignImgNameToSpot = false;
    RenderAffinityMask = 1;
    // The processors this process may run on (a container or cpuset may allow fewer than the
    // machine has; threads pinned outside that set would fail to start).
    if (uint64_t m = QueryAffinityMask())
        RenderAffinityMask = m;
}

QString ReplaceTextNoCase(const QString &text, const QString &word, const QString &replacement)
{
    if (word.isEmpty())
        return text;
    QString out = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = out.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out.replace(at, word.size(), replacement);
        // Searching from after the replacement keeps the loop finite. Example: word "ab",
        // replacement "xab" and text "AB ab" give "xab xab".
        from = at + replacement.size();
    }
    return out;
}

QString ExpandSignTemplate(const QString &templ, const QString &fileName)
{
    return ExpandSignTemplate(templ, fileName, QDateTime::currentDateTime());
}

QString ExpandSignTemplate(const QString &templ, const QString &fileName, const QDateTime &now)
{
    // lastIndexOf gives -1 when there is no slash, so adding 1 keeps the whole name.
    QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a three-character extension is dropped: "pics/flame.png" gives "flame", while
    // "flame.jpeg" stays whole.
    if (dot >= 0 && name.size() - dot == 4)
        name.truncate(dot);

    const QString sep = DateSeparator();
    const QDate d = now.date();
    // Each step works on the result of the one before, so text brought in by %name% is itself
    // searched by the later date and time steps.
    QString s = ReplaceTextNoCase(templ, QStringLiteral("%copy%"), QString(QChar(169)));
    s = ReplaceTextNoCase(s, QStringLiteral("%name%"), name);
    s = ReplaceTextNoCase(s, QStringLiteral("%year%"), d.toString(QStringLiteral("yyyy")));
    s = ReplaceTextNoCase(s, QStringLiteral("%year2%"), d.toString(QStringLiteral("yy")));
    s = ReplaceTextNoCase(s, QStringLiteral("%time%"), now.time().toString(QStringLiteral("HH:mm:ss")));
    s = ReplaceTextNoCase(s, QStringLiteral("%datedmy%"),
                          d.toString(QStringLiteral("dd")) + sep + d.toString(QStringLiteral("MM")) + sep +
                              d.toString(QStringLiteral("yyyy")));
    s = ReplaceTextNoCase(s, QStringLiteral("%dateymd%"),
                          d.toString(QStringLiteral("yyyy")) + sep + d.toString(QStringLiteral("MM")) + sep +
                              d.toString(QStringLiteral("dd")));
    return s;
}

QString DefaultDocumentName()
{
    return DefaultDocumentName(SpotNameFormat, QDateTime::currentDateTime());
}

QString DefaultDocumentName(int format, const QDateTime &now)
{
    // The patterns in date-format notation (mm = month, nn = minutes in the names the user
    // picks from; here in Qt's letters).
    static const char *const kPatterns[10] = {
        "dd-MM-yy",          "dd-MM-yyyy",        "dd-MM-yyyy_HH-mm-ss", "ddMMyy_HH-mm-ss",
        "ddMMyyyy_HH-mm-ss", "yy-MM-dd",          "yyyy-MM-dd",          "yyyy-MM-dd_HH-mm-ss",
        "yyMMdd_HH-mm-ss",   "yyyyMMdd_HH-mm-ss"};
    // Format 0, or any value outside 1..10, gives "Untitled"; the default SpotNameFormat of 7
    // picks "yyyy-MM-dd_HH-mm-ss".
    if (format < 1 || format > 10)
        return QStringLiteral("Untitled");
    return now.toString(QLatin1String(kPatterns[format - 1])).trimmed();
}

QString ElapsedTimeText(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    // Example: 3723456 ms is 1 hour with 123456 ms over, which is 2 minutes with 3456 ms left,
    // giving "01:02:03.456". Negative durations show as zero.
    const int64_t hours = ms / 3600000;
    const int64_t minutes = (ms % 3600000) / 60000;
    const int64_t rest = ms % 60000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest / 1000, 2, 10, QLatin1Char('0'))
        .arg(rest % 1000, 3, 10, QLatin1Char('0'));
}

QString ChangeFileExtension(const QString &name, const QString &ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The dot must lie after the last slash, so a dot in a folder name is ignored: "a.b/c" simply
    // gets ext appended.
    if (dot >= 0 && dot > slash)
        return name.left(dot) + ext;
    return name + ext;
}

bool PathExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool PointInRect(const QPoint &p, const QRect &r)
{
    return r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom();
}

static QString WithSlash(QString s)
{
    // Adds a slash only when one is missing, so callers can append names directly.
    if (!s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

QString ProgramFolder()
{
    return WithSlash(QCoreApplication::applicationDirPath());
}

QString DefaultProfileFolder()
{
    const QString prog = ProgramFolder();
    // A writable program folder serves as the profile folder; otherwise the per-user configuration
    // folder is used.
    if (QFileInfo(prog).isWritable())
        return prog;
    return UserConfigFolder();
}

QString UserConfigFolder()
{
    QString cfg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Fallback for when Qt reports no configuration location.
    if (cfg.isEmpty())
        cfg = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = WithSlash(cfg) + QStringLiteral("Morvelle/");
    // Runs on every call, so a folder removed in the meantime is created again.
    QDir().mkpath(folder);
    return folder;
}

QString PrivateUserFolder(const QString &name) { return PrivateTempFolderIn(UserConfigFolder(), name); }

QString PrivateTempFolderIn(const QString &parent, const QString &name)
{
    // A name containing a slash would reach beyond parent, so it is refused along with empty
    // inputs.
    if (parent.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QString folder = WithSlash(parent) + name;
    return EnsurePrivateFolder(folder) ? folder + QLatin1Char('/') : QString();
}

QString PrivateTempFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsPrivateFolder(runtime)) {
        const QString f = PrivateTempFolderIn(runtime, QStringLiteral("morvelle"));
        if (!f.isEmpty())
            return f;
    }
    // The effective user id in the name keeps users who share the system temporary folder apart.
    return PrivateTempFolderIn(QDir::tempPath(), QStringLiteral("morvelle-%1").arg(::geteuid()));
}
