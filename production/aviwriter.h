#pragma once
// TAviWriter: writes one video stream into an AVI file through the FFmpeg libraries. Frames
// come as the documents keep their images - 24-bit B,G,R rows, bottom row first, no padding
// at the row ends (the stored width is a multiple of 4) - and each lands at its own sample
// position; the muxer fills the positions in between with empty frames, so a frame written at
// k x t shows for t frame times.
//
// "Full frames" (codec "rawvideo") are stored as uncompressed bottom-up 24-bit bitmaps
// (BI_RGB, positive height), the classic layout every player knows.
//
// A plain class without widgets: the animation writer, the tests and the benchmark use it
// alike. Every call returns an error code: 0 for success, else a negative FFmpeg error.
// The FFmpeg libraries are loaded with the first call that needs them (production/avibackend.h).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The codec and its settings, as the codec chooser leaves them.
struct TAviCodecChoice
{
    QString Codec = QStringLiteral("msvideo1"); // encoder name
    int Quality = 8500;      // 0..10000: higher is better (fewer losses, larger file)
    int KeyFrameEvery = 0;   // a key frame every n frames; 0: the codec's default
    int DataRate = 0;        // kilobytes per second; 0: no limit (quality decides)
};

// The encoders the chooser offers, in this order, when they are there at run time.
const QStringList &AviCodecCandidates();
// The user-visible name of an encoder ("Microsoft Video 1", "Full frames (uncompressed)" ...).
QString AviCodecTitle(const QString &codec);
// The candidates that are present, that the AVI muxer accepts and that open at the size.
QStringList AvailableAviCodecs(int width, int height);
// Whether the codec takes the quality, key-frame and data-rate settings.
struct TAviCodecAbilities
{
    bool Quality = false, KeyFrames = false, DataRate = false;
};
TAviCodecAbilities AviCodecAbilities(const QString &codec);

// What failed when a file could not be opened.
enum class TAviOpenStage {
    Ok,
    File,   // the file could not be created
    Stream, // no video stream could be made in it
    Codec,  // the encoder did not open with these settings
    Format, // the header could not be written
};

class IAviEncoder;

class TAviWriter
{
public:
    TAviWriter();
    ~TAviWriter(); // a writer still open is closed (its error is lost)
    TAviWriter(const TAviWriter &) = delete;
    TAviWriter &operator=(const TAviWriter &) = delete;

    // Creates the file (replacing one of that name) with one video stream of width x height
    // at rate frames per second. Any failure past the file's creation closes and deletes the
    // file again. ErrorCode() tells the FFmpeg error.
    TAviOpenStage Open(const QString &fileName, int width, int height, int rate,
                       const TAviCodecChoice &choice);
    bool IsOpen() const;

    // Writes one frame at the sample position (positions must grow). bits holds height rows
    // of width x 3 bytes, the bottom row first. A picture of another size than the stream's
    // is refused with AVERROR(EINVAL). Returns the error code (also kept in ErrorCode()).
    int WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height);

    // Drains the encoder, writes the index and closes the file. Returns the first error of
    // these steps (0 when all went well); the writer is closed either way.
    int Close();
    // Closes without caring for errors and deletes the file.
    void Discard();

    int ErrorCode() const { return error_; }
    // Non-empty frames written so far.
    int64_t FramesWritten() const { return frames_; }

private:
    std::unique_ptr<IAviEncoder> d_;
    int error_ = 0;
    int64_t frames_ = 0;
};

// The text of an FFmpeg error code.
QString AviErrorText(int code);
