#pragma once
// The options record of a batch job (TGroupData) and its ini form, shared by the job sections
// of group.ini and [GroupForm] in fractal.ini. Kept apart from the job itself so the reader
// builds without the batch window and its worker (the group.ini fuzz program uses it alone).
#include <QDateTime>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>

class IniFile;

// Image formats of the document's image saving: 0 BMP, 1 JPEG, 2 GIF, 3 PNG.
// In group.ini and [GroupForm] they are stored as 1 JPEG, 2 GIF, 3 BMP, 4 PNG; any other
// number reads as JPEG. These two functions are the only place of that mapping.
int ImageFormatToIni(int format);
int ImageFormatFromIni(int code);
// ".bmp", ".jpg", ".gif" or ".png" (JPEG for anything unknown).
QString ImageFormatExtension(int format);

struct TGroupData
{
    bool Thumbnails = false;
    int32_t SizeThumb = 0;
    bool BestFitTb = true;
    QString PathThumb;
    int32_t AntiThumbL = 1;
    int32_t JpegThumb = 60;
    int32_t NameType = 0;
    QString NameThumb = QStringLiteral("a");
    bool Images = false;
    int32_t SizeImageW = 800;
    int32_t SizeImageH = 800;
    bool BestFitIm = true;
    QString PathImage;
    int32_t AntiImageL = 1;
    int32_t JpegImage = 90;
    int32_t IterCount = 300000;
    bool PutSign = false;
    QString SignText;
    QDateTime StartDateTime = QDateTime::currentDateTime();
    uint8_t ImageFormat = 1; // JPEG

    bool operator==(const TGroupData &) const = default;
};

// The defaults of a job section in group.ini, and of [GroupForm] in fractal.ini.
TGroupData GroupIniDefaults();
TGroupData GroupFormDefaults();

// The thumbnail boxes, indexed by SizeThumb.
extern const std::array<QSize, 11> ThumbnailSizes;

// Reads the option keys of a section (missing keys from defaults; sizes of the thumbnail list
// and antialiasing modes are clamped into their ranges). withDate: StartDate and StartTime
// are read too (an unreadable pair gives the current time).
TGroupData ReadGroupData(const IniFile &ini, const QString &section, const TGroupData &defaults,
                         bool withDate);
// Writes the option keys in the order of a job section of group.ini; withDate also writes
// StartDate and StartTime (in their place before IterCount).
void WriteGroupData(IniFile &ini, const QString &section, const TGroupData &data, bool withDate);

// Dates and times in the ini files: always "dd/MM/yyyy" and "HH:mm:ss", whatever the locale.
QString IniDateText(const QDateTime &t);
QString IniTimeText(const QDateTime &t);
// The pair read back; invalid when either part cannot be parsed.
QDateTime ParseIniDateTime(const QString &date, const QString &time);

