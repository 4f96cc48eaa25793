#pragma once
// The video library behind TAviWriter. It lives in a module of its own (mvavi.so beside the
// program) that is loaded when a video is first needed, so that starting the program does not
// load the FFmpeg libraries and the hundred libraries they bring.
#include "production/aviwriter.h"

#include <memory>

// One open AVI file.
class IAviEncoder
{
public:
    virtual ~IAviEncoder() = default;
    // As TAviWriter::Open; error receives the FFmpeg error code of a failure.
    virtual TAviOpenStage Open(const QString &fileName, int width, int height, int rate,
                               const TAviCodecChoice &choice, int &error) = 0;
    virtual bool IsOpen() const = 0;
    // As TAviWriter::WriteFrame.
    virtual int WriteFrame(int64_t position, const uint8_t *bits, int64_t bytes, int width, int height) = 0;
    // Drains, writes the index and closes; the first error or 0.
    virtual int Close() = 0;
    // The name of the file being written.
    virtual QString FileName() const = 0;
};

class IAviBackend
{
public:
    virtual ~IAviBackend() = default;
    // Whether the encoder is there, the AVI muxer takes it and it opens at the size.
    virtual bool CodecWorks(const QString &codec, int width, int height) = 0;
    virtual TAviCodecAbilities Abilities(const QString &codec) = 0;
    virtual QString ErrorText(int code) = 0;
    virtual std::unique_ptr<IAviEncoder> NewEncoder() = 0;
};

// The module's one export: its backend, which lives as long as the process.
#define MV_AVI_BACKEND_ENTRY "MorvelleAviBackend"
extern "C" {
using TAviBackendEntry = IAviBackend *(*)();
}

// The backend, loaded on first use; nullptr when the module cannot be loaded (AviBackendError()
// then says why).
IAviBackend *AviBackend();
QString AviBackendError();
