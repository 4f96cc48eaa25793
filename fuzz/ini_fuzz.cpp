// The ini reader: parse any text, then list and read every key of every section the way the
// system's readers do, and write one key back.
#include "fuzzcommon.h"
#include "platform/inifile.h"

#include <exception>

MV_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile ini = IniFile::fromText(MvFuzzBytes(data, size));
    const QStringList sections = ini.readSections();
    for (const QString &s : sections) {
        ini.sectionExists(s);
        ini.readSectionValues(s);
        for (const QString &k : ini.readSection(s)) {
            ini.valueExists(s, k);
            ini.readString(s, k, QString());
            ini.readInteger(s, k, 0);
            ini.readFloat(s, k, 0);
            ini.readBool(s, k, false);
            try {
                ini.readFloatStrict(s, k, 0);
            } catch (const std::exception &) {
            }
        }
    }
    if (!sections.isEmpty()) {
        ini.writeString(sections.first(), QStringLiteral("FuzzKey"), QStringLiteral("a\r\nb"));
        ini.deleteKey(sections.first(), QStringLiteral("FuzzKey"));
        ini.eraseSection(sections.last());
    }
    ini.text();
    return 0;
}
