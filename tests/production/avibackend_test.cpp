// The video library is loaded when the first video needs it, not when the program starts.
#include "production/avibackend.h"
#include "production/aviwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool Mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(AviBackend, FFmpegIsLoadedOnFirstUseOnly)
{
    EXPECT_FALSE(Mapped("libavcodec"));
    EXPECT_FALSE(Mapped("libavformat"));

    const QStringList codecs = AvailableAviCodecs(64, 48);
    ASSERT_NE(AviBackend(), nullptr) << AviBackendError().toStdString();
    EXPECT_TRUE(codecs.contains(QStringLiteral("rawvideo")));
    EXPECT_TRUE(Mapped("libavcodec"));

    // The writer behind the module works as before: a frame in, a file out.
    QTemporaryDir dir;
    TAviWriter writer;
    const QString name = dir.filePath(QStringLiteral("a.avi"));
    ASSERT_EQ(writer.Open(name, 8, 4, 10, TAviCodecChoice{QStringLiteral("rawvideo")}), TAviOpenStage::Ok);
    const QByteArray frame(8 * 3 * 4, '\x40');
    EXPECT_EQ(writer.WriteFrame(0, reinterpret_cast<const uint8_t *>(frame.constData()), frame.size(), 8, 4), 0);
    const int again = writer.WriteFrame(0, reinterpret_cast<const uint8_t *>(frame.constData()), frame.size(), 8, 4);
    EXPECT_NE(again, 0); // positions must grow
    EXPECT_EQ(writer.ErrorCode(), again);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.FramesWritten(), 1);
    EXPECT_GT(QFileInfo(name).size(), 8 * 3 * 4);
}
