// A document never holds a number its own files cannot keep: streams, spot files and parameter
// edits with NaN, infinities or values beyond a field's type are refused whole, and whatever
// was saved afterwards reads back.
#include "engine/3dfractal.h"
#include "engine/ifsfractal.h"
#include "engine/mandelfractal.h"
#include "engine/orbitfractal.h"
#include "engine/quatfractal.h"
#include "escapedocfixtures.h"
#include "platform/binstream.h"
#include "platform/float80.h"
#include "platform/inifile.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

using DocPtr = std::unique_ptr<TCustomFractal>;

// One float field of a document: how it is streamed, where its spot file keeps it and the
// parameter code of the edit that sets it.
struct Field
{
    const char *key;     // spot key (or a name for fields no spot file holds)
    const char *section; // nullptr: not in spot files
    int bytes;           // stream form: 4, 8 or 10 bytes
    int code;            // SetParam code, -1: none
    std::function<long double(TCustomFractal &)> get;
    std::function<void(TCustomFractal &, long double)> set;
};

struct Kind
{
    const char *name;
    std::function<DocPtr()> make;
    std::vector<Field> fields;
};

template <class D> D &As(TCustomFractal &d) { return dynamic_cast<D &>(d); }

// A field reached through a member pointer of the document or of one of its records.
#define MV_FIELD(Doc, expr, Type)                                                                   \
    [](TCustomFractal &d) { return static_cast<long double>(As<Doc>(d).expr); },                    \
        [](TCustomFractal &d, long double v) { As<Doc>(d).expr = static_cast<Type>(v); }

std::vector<Kind> Kinds()
{
    auto mandel = [] {
        auto d = std::make_unique<TMandelFractal>(nullptr);
        d->SetNumber(0);
        return DocPtr(std::move(d));
    };
    // Short renders: few orbit points and attractor points.
    auto orbit = [] {
        auto d = std::make_unique<TOrbitFractal>(nullptr);
        d->Params.MaxIter = 10;
        return DocPtr(std::move(d));
    };
    auto ifs = [] { return DocPtr(std::make_unique<TIFSFractal>(nullptr)); };
    auto quat = [] { return DocPtr(std::make_unique<TQuatFractal>(nullptr)); };
    auto attractor = [] {
        auto d = std::make_unique<T3dFractal>(nullptr);
        d->SetView(4, 0, 0, 0);
        d->FracData->PointCount = 10000;
        return DocPtr(std::move(d));
    };
    return {
        {"escape-time", mandel,
         {{"X_Coord", "Fractal", 10, -1, MV_FIELD(TMandelFractal, ViewX, long double)},
          {"W0_Coord", "Fractal", 10, -1, MV_FIELD(TMandelFractal, HomeW, long double)},
          {"PJimag", "Fractal", 10, 7, MV_FIELD(TMandelFractal, Params.PJimag, long double)},
          {"BailOut", "Fractal", 4, 0, MV_FIELD(TMandelFractal, Params.BailOut, float)},
          {"Rotation_free", "Fractal", 4, -1, MV_FIELD(TMandelFractal, Rotation, float)},
          {"ConstructorM1", "Fractal", 4, 27, MV_FIELD(TMandelFractal, Params.ConstructorM1, float)},
          {"light 3 Z", nullptr, 4, 85, MV_FIELD(TMandelFractal, Lights[2].Z, float)}}},
        {"orbit", orbit,
         {{"Y_Coord", "Fractal", 10, -1, MV_FIELD(TOrbitFractal, ViewY, long double)},
          {"BailOut", "Fractal", 4, 0, MV_FIELD(TOrbitFractal, Params.BailOut, float)},
          {"PJimag", "Fractal", 10, 7, MV_FIELD(TOrbitFractal, Params.PJimag, long double)}}},
        {"IFS", ifs,
         {{"X0_Coord", "Fractal", 10, -1, MV_FIELD(TIFSFractal, HomeX, long double)},
          {"Frm1E", "IFS", 8, -1, MV_FIELD(TIFSFractal, Maps[1].E, double)}}},
        {"quaternion", quat,
         {{"W", "Quaternion", 8, 50, MV_FIELD(TQuatFractal, Block.W, double)},
          {"CJ", "Quaternion", 4, 53, MV_FIELD(TQuatFractal, Block.C.j, float)},
          {"Rx", "Quaternion", 4, 55, MV_FIELD(TQuatFractal, Block.Rx, float)},
          {"Lz", "Quaternion", 4, 60, MV_FIELD(TQuatFractal, Lights[0].Z, float)}}},
        {"attractor", attractor,
         {{"W_Coord", "Fractal", 10, -1, MV_FIELD(T3dFractal, ViewW, long double)},
          {"A109", "Attract", 4, -1, MV_FIELD(T3dFractal, FracData->Rows[0].A[8], float)},
          {"PointSize", "Attract", 4, -1, MV_FIELD(T3dFractal, PointSize, float)},
          {"A2", "Rotate", 4, -1, MV_FIELD(T3dFractal, A2, float)},
          {"LightZ2", "Fractal", 4, 63, MV_FIELD(T3dFractal, Lights[1].Z, float)}}},
    };
}

#undef MV_FIELD

// A value no other field holds, exact in every stream form.
constexpr long double kMarker = 6543.21875L;

QByteArray StreamForm(long double v, int bytes)
{
    QByteArray b(bytes, '\0');
    if (bytes == 4) {
        const float f = static_cast<float>(v);
        std::memcpy(b.data(), &f, 4);
    } else if (bytes == 8) {
        const double f = static_cast<double>(v);
        std::memcpy(b.data(), &f, 8);
    } else {
        StoreFloat80(v, reinterpret_cast<uint8_t *>(b.data()));
    }
    return b;
}

class FiniteNumbers : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        TCustomFractal::SetErrorReport([this](const QString &, const QString &text) { errors.push_back(text); });
    }
    void TearDown() override { TCustomFractal::SetErrorReport(nullptr); }

    // Saves the document, reads the file into a new document of the kind and checks that
    // nothing was refused and every spot field came back.
    void ExpectSavedFileReadsBack(const Kind &kind, TCustomFractal &doc, const QString &file)
    {
        ASSERT_NO_THROW(doc.SaveToFile(file, 8, 8));
        DocPtr back = kind.make();
        back->SetSize(8, 8);
        errors.clear();
        back->LoadFromFile(file);
        WaitForRender(*back);
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : errors[0].toStdString());
        for (const Field &f : kind.fields) {
            if (f.section) {
                EXPECT_EQ(f.get(*back), f.get(doc)) << f.key;
            }
        }
    }

    std::vector<QString> errors;
};

} // namespace

TEST_F(FiniteNumbers, EveryRoadRefusesWhatTheFilesCannotKeepAndEverySaveReadsBack)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    for (const Kind &kind : Kinds()) {
        for (const Field &field : kind.fields) {
            SCOPED_TRACE(std::string(kind.name) + " " + field.key);
            DocPtr doc = kind.make();
            doc->SetSize(8, 8);
            field.set(*doc, kMarker);
            WaitForRender(*doc);
            const QByteArray good = doc->SaveStreamBytes();

            // Stream: the value replaced by NaN or an infinity is a damaged stream.
            const QByteArray marker = StreamForm(kMarker, field.bytes);
            const qsizetype at = good.indexOf(marker);
            ASSERT_GE(at, 0);
            ASSERT_EQ(good.indexOf(marker, at + 1), -1);
            for (const long double bad : {nan, inf, -inf}) {
                QByteArray damaged = good;
                damaged.replace(at, field.bytes, StreamForm(bad, field.bytes));
                EXPECT_THROW(doc->LoadStreamBytes(damaged), StreamError);
                EXPECT_EQ(doc->SaveStreamBytes(), good);
            }

            // Spot file: NaN, and values beyond the field's type, are unreadable numbers.
            if (field.section) {
                const QString spot = path(QStringLiteral("hostile.") + doc->Extension);
                const char *beyond = field.bytes == 4 ? "1e39" : field.bytes == 8 ? "-1e309" : "1e5000";
                for (const char *text : {"NAN", "INF", beyond}) {
                    ASSERT_NO_THROW(doc->SaveToFile(spot, 8, 8));
                    IniFile ini(spot);
                    ini.writeString(QLatin1String(field.section), QLatin1String(field.key), QLatin1String(text));
                    errors.clear();
                    doc->LoadFromFile(spot);
                    WaitForRender(*doc);
                    ASSERT_EQ(errors.size(), 1u) << text;
                    EXPECT_TRUE(errors[0].contains(QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(text))))
                        << errors[0].toStdString();
                    EXPECT_EQ(field.get(*doc), kMarker);
                }
            }

            // Parameter edits: the field keeps its value.
            if (field.code >= 0) {
                QVariantList edits = {QStringLiteral("1e5000"), std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::infinity()};
                if (field.bytes <= 8)
                    edits << QStringLiteral("-1e309");
                if (field.bytes == 4)
                    edits << QStringLiteral("1e39") << 1e300;
                for (const QVariant &v : edits) {
                    doc->SetParam(field.code, v);
                    WaitForRender(*doc);
                    EXPECT_EQ(field.get(*doc), kMarker) << v.toString().toStdString();
                }
            }

            ExpectSavedFileReadsBack(kind, *doc, path(QStringLiteral("saved.") + doc->Extension));
        }
    }
}

TEST_F(FiniteNumbers, ASpotWriterRefusesANumberItsReaderWouldRefuse)
{
    // However a non-finite value got in, no file is written with it.
    for (const Kind &kind : Kinds()) {
        const Field &field = kind.fields.front();
        SCOPED_TRACE(kind.name);
        DocPtr doc = kind.make();
        field.set(*doc, std::numeric_limits<long double>::quiet_NaN());
        const QString file = path(QStringLiteral("refused.") + doc->Extension);
        EXPECT_THROW(doc->SaveToFile(file, 8, 8), std::runtime_error);
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(FiniteNumbers, TheLargestFloatOfASpotReadsBack)
{
    // Written with 18 digits it lies a little beyond the 32-bit range, and still reads back.
    T3dFractal doc(nullptr);
    doc.SetView(4, 0, 0, 0);
    doc.FracData->Rows[1].A[10] = std::numeric_limits<float>::max();
    doc.FracData->Rows[1].P = -std::numeric_limits<float>::max();
    const QString file = path(QStringLiteral("max.fr3"));
    doc.SaveToFile(file, 8, 8);
    T3dFractal back(nullptr);
    back.LoadFromFile(file);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(back.FracData->Rows[1].A[10], std::numeric_limits<float>::max());
    EXPECT_EQ(back.FracData->Rows[1].P, -std::numeric_limits<float>::max());
}
