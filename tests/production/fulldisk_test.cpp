// Every writer of the program on a disk that refuses to take the file: the write must be
// reported, and the file it would have replaced must keep every byte it held. The failing
// disk is a file size limit (RLIMIT_FSIZE) with SIGXFSZ ignored: a write past the limit then
// fails with EFBIG, the way a full disk fails with ENOSPC.
#include "app/customfractalform.h"
#include "app/userformulapage.h"
#include "engine/fpal.h"
#include "engine/imagesave.h"
#include "engine/mandelfractal.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"
#include "platform/inifile.h"
#include "platform/safefile.h"
#include "production/zoomproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr rlim_t kLimit = 512;  // bytes any file of this process may reach during a row

// Writes the row's file at path; returns the error it reported, empty when it succeeded.
using TWriter = std::function<QString(const QString &path)>;

struct TWriterCase
{
    const char *name;
    const char *fileName;
    bool namesFile; // the error names the file: "Unable to write to <path>"
    TWriter write;
};

QString Caught(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ThreadManager())
            InitThreadManager();
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        doc_ = std::make_unique<TMandelFractal>(nullptr);
        doc_->SetSize(40, 30);
        WaitForRenderEnd(*doc_);
        // Noise, so that no compression brings an image under the limit.
        uint32_t seed = 12345;
        pixels_.resize(static_cast<size_t>(64) * 64 * 3);
        for (uint8_t &b : pixels_) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    void TearDown() override
    {
        RestoreLimit();
        std::signal(SIGXFSZ, oldHandler_);
        if (doc_)
            doc_->Stop();
    }
    void LimitFileSize(rlim_t bytes)
    {
        rlimit r = saved_;
        r.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    void RestoreLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

    TImageView Image() const { return ImageViewOfBuffer(pixels_.data(), 64, 64); }
    QString SaveAs(int32_t format, const QString &path) const
    {
        TImageSaveOptions o;
        o.Format = format;
        o.JpegQuality = 100;
        const TImageSaveResult r = SaveImage(Image(), path, o);
        return r.Ok ? QString() : r.Message;
    }

    std::vector<TWriterCase> Writers()
    {
        const QByteArray big(4 * kLimit, 'x');
        return {
            {"whole file", "data.bin", false,
             [=](const QString &p) {
                 QString reason;
                 return WriteFileWhole(p, big, &reason) ? QString() : UnableToWriteText(p);
             }},
            {"settings ini", "fractal.ini", true,
             [=](const QString &p) {
                 return Caught([&] {
                     IniFile ini(p);
                     ini.setAutoFlush(false);
                     ini.writeString(QStringLiteral("Big"), QStringLiteral("Value"), QString::fromLatin1(big));
                     ini.updateFile();
                 });
             }},
            {"spot", "spot.frs", true,
             [this](const QString &p) { return Caught([&] { doc_->SaveToFile(p, doc_->Width, doc_->Height); }); }},
            {"palette", "colours.frp", true, [](const QString &p) { return Caught([&] { TFPal().SaveToFile(p); }); }},
            {"zoom project", "zoom.fra", true,
             [this](const QString &p) {
                 const std::vector<TNode> nodes(40, TNode{-2.5L, 1.5L, 4.0L, 3});
                 return Caught([&] { SaveZoomProject(p, *doc_, nodes); });
             }},
            {"recovery stream", "recovery.sav", true,
             [this](const QString &p) { return Caught([&] { WriteRecoveryStream(p, *doc_); }); }},
            {"recovery spot", "recovery.frs", true,
             [this](const QString &p) { return Caught([&] { WriteRecoverySpot(p, *doc_); }); }},
            {"user formula file", "default.frm", false,
             [=](const QString &p) {
                 const QStringList lines(64, QStringLiteral("z = z * z + c; { a comment to make it long }"));
                 const QFileInfo info(p);
                 return SaveDefaultFormula(info.absolutePath(), lines, info.fileName()) ? QString()
                                                                                      : UnableToWriteText(p);
             }},
            {"BMP image", "image.bmp", true, [this](const QString &p) { return SaveAs(ifBMP, p); }},
            {"JPEG image", "image.jpg", true, [this](const QString &p) { return SaveAs(ifJPEG, p); }},
            {"GIF image", "image.gif", true, [this](const QString &p) { return SaveAs(ifGIF, p); }},
            {"PNG image", "image.png", true, [this](const QString &p) { return SaveAs(ifPNG, p); }},
            {"Terragen export", "terrain.ter", true,
             [this](const QString &p) {
                 const TExportResult r = ExportTerragen(Image(), p);
                 return r.Ok ? QString() : r.Message;
             }},
            {"PGM export", "height.pgm", true,
             [this](const QString &p) {
                 const TExportResult r = ExportPGM(Image(), p);
                 return r.Ok ? QString() : r.Message;
             }},
        };
    }

    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    std::unique_ptr<TMandelFractal> doc_;
    std::vector<uint8_t> pixels_;
};

TEST_F(FullDisk, EveryWriterReportsTheFailureAndKeepsTheOldFile)
{
    const QByteArray old = "the file as it was before the save\n";
    for (const TWriterCase &c : Writers()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir roomy, full;
        ASSERT_TRUE(roomy.isValid() && full.isValid());

        // Without the limit the writer writes a file larger than the limit: the row tests it.
        const QString whole = roomy.filePath(QString::fromLatin1(c.fileName));
        EXPECT_EQ(c.write(whole), QString());
        EXPECT_GT(QFileInfo(whole).size(), static_cast<qint64>(kLimit));

        const QString target = full.filePath(QString::fromLatin1(c.fileName));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        const QStringList before = QDir(full.path()).entryList(QDir::Files | QDir::Hidden);
        LimitFileSize(kLimit);
        const QString error = c.write(target);
        RestoreLimit();

        EXPECT_FALSE(error.isEmpty());
        if (c.namesFile) {
            EXPECT_TRUE(error.contains(UnableToWriteText(target))) << error.toStdString();
        }
        EXPECT_EQ(Read(target), old);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(full.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

} // namespace
