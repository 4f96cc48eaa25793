// The batch job options of group.ini (one section per job, "File<n>") and of [GroupForm] in
// fractal.ini. Besides surviving any text, what was read must write and read back the same.
#include "fuzzcommon.h"
#include "platform/inifile.h"
#include "production/groupdata.h"

#include <QStringList>
#include <cstdlib>
#include <exception>

MV_FUZZ_INIT

namespace {

// The fields a write and a read give back unchanged (texts lose line breaks and outer blanks,
// and a date that did not read is the current time, so those are left out).
bool SameNumbers(const TGroupData &a, const TGroupData &b)
{
    return a.Thumbnails == b.Thumbnails && a.SizeThumb == b.SizeThumb && a.BestFitTb == b.BestFitTb &&
           a.AntiThumbL == b.AntiThumbL && a.JpegThumb == b.JpegThumb && a.NameType == b.NameType &&
           a.Images == b.Images && a.SizeImageW == b.SizeImageW && a.SizeImageH == b.SizeImageH &&
           a.BestFitIm == b.BestFitIm && a.AntiImageL == b.AntiImageL && a.JpegImage == b.JpegImage &&
           a.IterCount == b.IterCount && a.PutSign == b.PutSign && a.ImageFormat == b.ImageFormat;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromText(MvFuzzBytes(data, size));
    try {
        QStringList sections = ini.readSections();
        sections << QStringLiteral("GroupForm") << QStringLiteral("File0");
        for (const QString &s : sections) {
            const bool job = s.startsWith(QStringLiteral("File"), Qt::CaseInsensitive);
            const TGroupData d = ReadGroupData(ini, s, job ? GroupIniDefaults() : GroupFormDefaults(), job);
            // Written under a plain name: a section name holding a line break is not kept as is.
            IniFile out = IniFile::fromText(QByteArray());
            WriteGroupData(out, QStringLiteral("File0"), d, job);
            const TGroupData back =
                ReadGroupData(IniFile::fromText(out.text()), QStringLiteral("File0"), GroupIniDefaults(), job);
            if (!SameNumbers(d, back))
                std::abort();
        }
    } catch (const std::exception &) {
    }
    return 0;
}
