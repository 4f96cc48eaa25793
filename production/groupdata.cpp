/*
 * Converts the batch job options between TGroupData and ini sections. Image formats are renumbered
 * between the document's codes and the ini codes. Dates and times are written in fixed formats so
 * files read back the same under any locale. ReadGroupData takes every key with a fallback from
 * the given defaults and clamps the fields that index lists or set quality. WriteGroupData writes
 * the stored values as they are in a fixed key order, with the date pair only when asked.
 */
#include "production/groupdata.h"

#include "engine/imagesave.h"
#include "platform/inifile.h"

#include <algorithm>

// ---- options record ------------------------------------------------------------------------

int ImageFormatToIni(int format)
{
    // For example, ifBMP is written as 3. Any format outside GIF, BMP and PNG is written as 1, the
    // JPEG code.
    switch (format) {
    case ifGIF: return 2;
    case ifBMP: return 3;
    case ifPNG: return 4;
    default: return 1;
    }
}

int ImageFormatFromIni(int code)
{
    // Only codes 2..4 name other formats. 1, 0, negatives and larger numbers all read as JPEG.
    switch (code) {
    case 2: return ifGIF;
    case 3: return ifBMP;
    case 4: return ifPNG;
    default: return ifJPEG;
    }
}

QString ImageFormatExtension(int format)
{
    switch (format) {
    case ifBMP: return QStringLiteral(".bmp");
    case ifGIF: return QStringLiteral(".gif");
    case ifPNG: return QStringLiteral(".png");
    default: return QStringLiteral(".jpg");
    }
}

// Plain member initialisers. StartDateTime is therefore the time of the call.
TGroupData GroupIniDefaults()
{
    return TGroupData{};
}

TGroupData GroupFormDefaults()
{
    // Unlike the ini defaults, this turns thumbnails, images and the signature on. It also picks
    // the 150x150 thumbnail box (index 2), name type 1 and 100000 iterations.
    TGroupData d;
    d.Thumbnails = true;
    d.SizeThumb = 2;
    d.NameType = 1;
    d.Images = true;
    d.IterCount = 100000;
    d.PutSign = true;
    return d;
}

// Eleven boxes, so SizeThumb's clamp to 0..10 in ReadGroupData always gives a valid index.
const std::array<QSize, 11> ThumbnailSizes = {
    QSize(64, 64),   QSize(128, 128), QSize(150, 150), QSize(200, 150), QSize(200, 200), QSize(256, 256),
    QSize(300, 300), QSize(320, 240), QSize(350, 350), QSize(400, 300), QSize(400, 400),
};

namespace {
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
} // namespace

QString IniDateText(const QDateTime &t) { return t.date().toString(kDateFormat); }
QString IniTimeText(const QDateTime &t) { return t.time().toString(kTimeFormat); }

QDateTime ParseIniDateTime(const QString &date, const QString &time)
{
    // The date must match day/month/year with two-digit day and month after trimming. A one-digit
    // hour such as "9:05:00" is accepted by the second time format.
    const QDate d = QDate::fromString(date.trimmed(), kDateFormat);
    QTime t = QTime::fromString(time.trimmed(), kTimeFormat);
    if (!t.isValid())
        t = QTime::fromString(time.trimmed(), QStringLiteral("H:mm:ss"));
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t);
}

TGroupData ReadGroupData(const IniFile &ini, const QString &s, const TGroupData &def, bool withDate)
{
    TGroupData d;
    d.Thumbnails = ini.readBool(s, QStringLiteral("Thumbnails"), def.Thumbnails);
    // Values outside the ranges are pulled to the nearest end. For example, SizeThumb=15 reads as
    // 10 and JpegThumb=-5 reads as 0. Image sizes and IterCount are taken unclamped.
    d.SizeThumb = std::clamp(ini.readInteger(s, QStringLiteral("SizeThumb"), def.SizeThumb), 0, 10);
    d.BestFitTb = ini.readBool(s, QStringLiteral("BestFitTb"), def.BestFitTb);
    d.PathThumb = ini.readString(s, QStringLiteral("PathThumb"), def.PathThumb);
    d.AntiThumbL = std::clamp(ini.readInteger(s, QStringLiteral("AntiThumbL"), def.AntiThumbL), 0, 3);
    d.JpegThumb = std::clamp(ini.readInteger(s, QStringLiteral("JpegThumb"), def.JpegThumb), 0, 100);
    // Any stored value other than 1 reads as name type 0.
    d.NameType = ini.readInteger(s, QStringLiteral("NameType"), def.NameType) == 1 ? 1 : 0;
    d.NameThumb = ini.readString(s, QStringLiteral("NameThumb"), def.NameThumb);
    d.Images = ini.readBool(s, QStringLiteral("Images"), def.Images);
    d.SizeImageW = ini.readInteger(s, QStringLiteral("SizeImageW"), def.SizeImageW);
    d.SizeImageH = ini.readInteger(s, QStringLiteral("SizeImageH"), def.SizeImageH);
    d.BestFitIm = ini.readBool(s, QStringLiteral("BestFitIm"), def.BestFitIm);
    d.PathImage = ini.readString(s, QStringLiteral("PathImage"), def.PathImage);
    d.AntiImageL = std::clamp(ini.readInteger(s, QStringLiteral("AntiImageL"), def.AntiImageL), 0, 3);
    d.PutSign = ini.readBool(s, QStringLiteral("PutSign"), def.PutSign);
    d.SignText = ini.readString(s, QStringLiteral("SignText"), def.SignText);
    d.JpegImage = std::clamp(ini.readInteger(s, QStringLiteral("JpegImage"), def.JpegImage), 0, 100);
    d.IterCount = ini.readInteger(s, QStringLiteral("IterCount"), def.IterCount);
    // The default is passed as an ini code. For example, a missing key with defaults of ifPNG uses
    // code 4 and reads back as ifPNG.
    d.ImageFormat = static_cast<uint8_t>(
        ImageFormatFromIni(ini.readInteger(s, QStringLiteral("ImageFormat"), ImageFormatToIni(def.ImageFormat))));
    // A missing or unparseable pair gives the current time. Without withDate the defaults' time is
    // kept.
    if (withDate) {
        const QDateTime t = ParseIniDateTime(ini.readString(s, QStringLiteral("StartDate"), QString()),
                                             ini.readString(s, QStringLiteral("StartTime"), QString()));
        d.StartDateTime = t.isValid() ? t : QDateTime::currentDateTime();
    } else {
        d.StartDateTime = def.StartDateTime;
    }
    return d;
}

// Writes the fields as stored, without clamping. ImageFormat is written in its ini numbering.
void WriteGroupData(IniFile &ini, const QString &s, const TGroupData &d, bool withDate)
{
    ini.writeBool(s, QStringLiteral("Thumbnails"), d.Thumbnails);
    ini.writeInteger(s, QStringLiteral("SizeThumb"), d.SizeThumb);
    ini.writeBool(s, QStringLiteral("BestFitTb"), d.BestFitTb);
    ini.writeString(s, QStringLiteral("PathThumb"), d.PathThumb);
    ini.writeInteger(s, QStringLiteral("AntiThumbL"), d.AntiThumbL);
    ini.writeInteger(s, QStringLiteral("JpegThumb"), d.JpegThumb);
    ini.writeInteger(s, QStringLiteral("NameType"), d.NameType);
    ini.writeString(s, QStringLiteral("NameThumb"), d.NameThumb);
    ini.writeBool(s, QStringLiteral("Images"), d.Images);
    ini.writeInteger(s, QStringLiteral("SizeImageW"), d.SizeImageW);
    ini.writeInteger(s, QStringLiteral("SizeImageH"), d.SizeImageH);
    ini.writeBool(s, QStringLiteral("BestFitIm"), d.BestFitIm);
    ini.writeString(s, QStringLiteral("PathImage"), d.PathImage);
    ini.writeInteger(s, QStringLiteral("AntiImageL"), d.AntiImageL);
    ini.writeBool(s, QStringLiteral("PutSign"), d.PutSign);
    ini.writeString(s, QStringLiteral("SignText"), d.SignText);
    ini.writeInteger(s, QStringLiteral("JpegImage"), d.JpegImage);
    // The date pair goes between JpegImage and IterCount, following a job section's key order.
    if (withDate) {
        ini.writeString(s, QStringLiteral("StartDate"), IniDateText(d.StartDateTime));
        ini.writeString(s, QStringLiteral("StartTime"), IniTimeText(d.StartDateTime));
    }
    ini.writeInteger(s, QStringLiteral("IterCount"), d.IterCount);
    ini.writeInteger(s, QStringLiteral("ImageFormat"), ImageFormatToIni(d.ImageFormat));
}
