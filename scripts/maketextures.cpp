// Draws the program's own texture library at build time: each texture is one of the texture
// dialog's generators (plasma, lattice noise, turbulence, the two marbles) with a fixed seed
// and density, its grey levels mapped onto a colour ramp, written as NAME.png into the folder
// given on the command line (docs/textures-and-filters.md describes the folder). The same
// seeds give the same pictures on every build.
#include "production/texturegen.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

struct TStop
{
    int at; // grey level 0..255
    QRgb colour;
};

struct TRecipe
{
    const char *name;
    int type, density;
    uint32_t seed;
    std::vector<TStop> ramp; // ascending grey levels, first at 0, last at 255
};

QRgb Ramp(const std::vector<TStop> &ramp, int grey)
{
    for (size_t i = 1; i < ramp.size(); ++i) {
        if (grey > ramp[i].at)
            continue;
        const TStop &a = ramp[i - 1], &b = ramp[i];
        const int span = b.at - a.at;
        const int t = span > 0 ? grey - a.at : 0;
        auto mix = [&](int ca, int cb) { return span > 0 ? (ca * (span - t) + cb * t + span / 2) / span : cb; };
        return qRgb(mix(qRed(a.colour), qRed(b.colour)), mix(qGreen(a.colour), qGreen(b.colour)),
                    mix(qBlue(a.colour), qBlue(b.colour)));
    }
    return ramp.back().colour;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketextures <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "maketextures: cannot make %s\n", argv[1]);
        return 1;
    }
    constexpr int kSide = 256;
    const std::vector<TRecipe> recipes = {
        {"CLOUDY SKY", kNoise1, 1500, 11, {{0, qRgb(58, 110, 190)}, {120, qRgb(120, 170, 230)}, {255, qRgb(255, 255, 255)}}},
        {"SKY AT DUSK", kTurbulence, 1800, 23, {{0, qRgb(40, 20, 80)}, {130, qRgb(190, 70, 90)}, {255, qRgb(255, 190, 90)}}},
        {"STORMY SKY", kNoise1, 2400, 31, {{0, qRgb(35, 38, 48)}, {255, qRgb(190, 195, 205)}}},
        {"DEEP WATER", kMarble2, 1200, 41, {{0, qRgb(5, 25, 70)}, {255, qRgb(40, 150, 170)}}},
        {"WATER RIPPLES", kMarble1, 900, 53, {{0, qRgb(20, 70, 150)}, {255, qRgb(170, 225, 245)}}},
        {"MARBLE", kMarble1, 1500, 61, {{0, qRgb(90, 90, 95)}, {160, qRgb(215, 212, 205)}, {255, qRgb(250, 248, 244)}}},
        {"GREEN MARBLE", kMarble2, 1500, 71, {{0, qRgb(10, 45, 25)}, {255, qRgb(160, 210, 170)}}},
        {"GRANITE", kNoise2, 500, 83, {{0, qRgb(50, 45, 45)}, {140, qRgb(150, 120, 115)}, {255, qRgb(230, 215, 210)}}},
        {"SAND", kNoise2, 700, 97, {{0, qRgb(170, 140, 90)}, {255, qRgb(240, 220, 170)}}},
        {"MOSS", kTurbulence, 1000, 101, {{0, qRgb(25, 45, 10)}, {255, qRgb(160, 190, 60)}}},
        {"ROCK", kTurbulence, 2000, 113, {{0, qRgb(45, 40, 35)}, {255, qRgb(175, 165, 150)}}},
        {"LAVA", kNoise1, 1000, 127, {{0, qRgb(0, 0, 0)}, {110, qRgb(150, 10, 0)}, {200, qRgb(250, 120, 0)}, {255, qRgb(255, 240, 120)}}},
    };
    for (const TRecipe &r : recipes) {
        QImage picture = GenerateClouds(r.seed, r.type, r.density, kSide, kSide, qRgb(255, 255, 255));
        if (picture.isNull()) {
            std::fprintf(stderr, "maketextures: no picture for %s\n", r.name);
            return 1;
        }
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, Ramp(r.ramp, qGray(picture.pixel(x, y))));
        const QString file = QDir(folder).filePath(QString::fromLatin1(r.name) + QStringLiteral(".png"));
        if (!picture.save(file, "PNG")) {
            std::fprintf(stderr, "maketextures: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
