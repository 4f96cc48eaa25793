#pragma once
// The signature record: the text stamp drawn into saved images.
#include <QString>
#include <cstdint>

// In-memory form of the signature record. Colour values hold red in the low byte, then green,
// then blue.
//
// Its fixed 544-byte binary form (document streams) and the drawing of the stamp live with
// the image output code; they read and write these fields (text and font name are at most
// 255 characters there).
struct TSignOptions
{
    bool Enabled = false;
    QString Text;                      // may hold templates, see ExpandSignTemplate
    QString FontName = QStringLiteral("Comic Sans MS");
    int32_t FontSize = 8;              // points
    bool Bold = false;
    bool Underline = false;
    bool Italic = true;
    int32_t FontColor = 255;           // pure red
    int32_t BrushStyle = 0;            // 0 transparent text background, 1 opaque
    int32_t BrushColor = 16777215;     // white
    int32_t Position = 5;              // 0 top left, 1 top centre, 2 top right,
                                       // 3 bottom left, 4 bottom centre, 5 bottom right
    int32_t ImageWidth = 600;          // images narrower than this are not signed

    bool operator==(const TSignOptions &) const = default;
};

// A fresh copy of the default record.
inline TSignOptions DefaultSignRecord() { return TSignOptions{}; }
