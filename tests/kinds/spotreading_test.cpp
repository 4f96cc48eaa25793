// A spot file of any kind that fails part-way: its document reports it once and stays exactly
// as it was, and opening the file leaves no window behind.
#include "app/kowindowlist2.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "engine/customfractal.h"
#include "engine/threadmanager.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct DamagedSpot
{
    const char *name;
    TDocumentKind kind;
    // Keys that read well come before the bad one, so a reader that applied keys as it went
    // would leave some of them behind.
    QByteArray text;
    const char *message; // how the kind's message ends or begins
};

const DamagedSpot kDamagedSpots[] = {
    {"escape.frs", TDocumentKind::Mandel,
     "[Main]\nComment=from file\n[Fractal]\nNumber=2\nMaxIter=555\nX_Coord=0.5\nBailOut=abc\n",
     "Unable to load the project !"},
    {"ifs.fri", TDocumentKind::IFS,
     "[Main]\nComment=from file\n[Fractal]\nMaxIter=555\nIFSIter=555\n[IFS]\nName=half\nCount=2\n"
     "Frm0A=0.5\nFrm0D=0.5\nFrm0P=0.5\nFrm1A=0.5\nFrm1D=half\n",
     "Unable to load the project !"},
    {"attractor.fr3", TDocumentKind::Attractor,
     "[Main]\nComment=from file\n[Fractal]\nIFSNumber=3\nMaxIter=50000\n[Attract]\nPointSize=0.5\nA101=0.25\nA102=1e39\n",
     "Unable to load Spot-file !"},
    {"quaternion.fr4", TDocumentKind::Quat,
     "[Main]\nComment=from file\n[Fractal]\nMaxIter=555\n[Quaternion]\nW=0.5\nCR=0.3\nRx=1e39\n",
     "Unable to load the project !"},
    {"orbit.fro", TDocumentKind::Orbit,
     "[Main]\nComment=from file\n[Fractal]\nNumber=501\nMaxIter=555\nBailOut=9\nP1real=0.5\nP1imag=x\n",
     "Unable to load the project !"},
};

bool MessageNames(const QString &text, const char *message)
{
    const QString m = QLatin1String(message);
    return text.startsWith(m) || text.endsWith(m);
}

class SpotReading : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        if (!ThreadManager())
            InitThreadManager();
        WriteIni("[PaintBox]\nWidth=32\nHeight=32\n");
    }
    void TearDown() override
    {
        CloseMainForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }
    QString Write(const DamagedSpot &c)
    {
        const QString path = dir.filePath(QLatin1String(c.name));
        WriteTestFile(path, c.text + "[DrawSize]\nX_Size=32\nY_Size=32\n");
        return path;
    }
};

} // namespace

TEST_F(SpotReading, ADocumentReadsASpotWholeOrNotAtAll)
{
    for (const DamagedSpot &c : kDamagedSpots) {
        SCOPED_TRACE(c.name);
        const TDocumentClass *cls = DocumentClassForFile(Write(c));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->Kind, c.kind);
        ScriptedPrompts p;
        // What the document holds, as the spot file it writes (what a render alone changes,
        // such as an orbit's running point, is not in it).
        auto SpotOf = [this, &c](TCustomFractal &d, const char *when) {
            const QString path = dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(when), QLatin1String(c.name)));
            d.SaveToFile(path, 16, 16);
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        std::unique_ptr<TCustomFractal> doc = cls->Create(nullptr);
        doc->SetSize(16, 16);
        doc->Comment = QStringLiteral("before");
        const QString name = doc->FileName;
        const QByteArray before = SpotOf(*doc, "before");

        doc->LoadFromFile(dir.filePath(QLatin1String(c.name)));
        WaitForRender(doc.get());
        EXPECT_TRUE(doc->LoadFailed);
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].icon, PromptIcon::Error);
        EXPECT_TRUE(MessageNames(p.calls()[0].text, c.message)) << p.calls()[0].text.toStdString();
        EXPECT_EQ(SpotOf(*doc, "after"), before);
        EXPECT_EQ(doc->FileName, name);
        EXPECT_EQ(doc->Comment, QStringLiteral("before"));

        // The same file mended reads, and the flag goes.
        QByteArray good = c.text;
        good.truncate(good.lastIndexOf('\n', good.size() - 2) + 1);
        WriteTestFile(dir.filePath(QLatin1String(c.name)), good);
        doc->LoadFromFile(dir.filePath(QLatin1String(c.name)));
        WaitForRender(doc.get());
        EXPECT_FALSE(doc->LoadFailed);
        EXPECT_EQ(doc->Comment, QStringLiteral("from file"));
        EXPECT_EQ(p.calls().size(), 1u);
        doc->Stop();
    }
}

TEST_F(SpotReading, ASpotThatFailsPartWayOpensNoWindowWhateverItsKind)
{
    NewMainForm();
    const QString good = dir.filePath("good.frs");
    WriteTestFile(good, "[Fractal]\nNumber=0\n[DrawSize]\nX_Size=32\nY_Size=32\n");
    TCustomFractalForm *open = form->OpenFile(good);
    ASSERT_NE(open, nullptr);
    const QStringList recent = MainSettings().MRUFiles;
    // While the error box is up, the window strip shows only the window that was there.
    prompts.onMessage = [this, open](const ScriptedPrompts::Call &) {
        const TKoWindowList2 *strip = form->WindowList();
        EXPECT_EQ(strip->count(), 1);
        EXPECT_EQ(strip->WindowOf(strip->currentItem()), open);
    };
    for (const DamagedSpot &c : kDamagedSpots) {
        SCOPED_TRACE(c.name);
        const size_t seen = prompts.calls().size();
        EXPECT_EQ(form->OpenFile(Write(c)), nullptr);
        ASSERT_EQ(prompts.calls().size(), seen + 1);
        const QString text = prompts.calls().back().text;
        EXPECT_TRUE(MessageNames(text, c.message)) << text.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form->FractalWindows(), QList<TCustomFractalForm *>{open});
        EXPECT_EQ(form->ActiveFractalForm(), open);
        EXPECT_EQ(MainSettings().MRUFiles, recent);
    }
    prompts.onMessage = nullptr;
    open->Fractal->Stop();
}
