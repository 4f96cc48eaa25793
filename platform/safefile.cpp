#include "platform/safefile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

TSafeFile::TSafeFile(const QString &fileName) : file_(fileName) {}

bool TSafeFile::Open()
{
    if (file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    failed_ = true;
    reason_ = file_.errorString();
    return false;
}

bool TSafeFile::Write(const void *data, int64_t size)
{
    if (failed_ || !file_.isOpen()) {
        failed_ = true;
        return false;
    }
    // Small pieces (a row, a chunk's header) gather in the buffer; a piece at least as large
    // as the buffer goes straight through.
    if (pending_.size() + size <= kBufferSize) {
        pending_.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
        return true;
    }
    if (!Flush())
        return false;
    if (size < kBufferSize) {
        pending_.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
        return true;
    }
    return WriteThrough(data, size);
}

bool TSafeFile::Flush()
{
    const bool ok = WriteThrough(pending_.constData(), pending_.size());
    pending_.clear();
    return ok;
}

bool TSafeFile::WriteThrough(const void *data, int64_t size)
{
    // Unbuffered: each call reaches the system; a short count is followed by one more call
    // for the rest, which then reports the system's reason.
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const qint64 done = file_.write(p, size);
        if (done <= 0) {
            failed_ = true;
            reason_ = file_.errorString();
            Cancel();
            return false;
        }
        p += done;
        size -= done;
    }
    return true;
}

bool TSafeFile::Commit()
{
    if (failed_ || !file_.isOpen() || !Flush()) {
        Cancel();
        return false;
    }
    // The save file syncs before its rename but ignores a failing sync; a file system that
    // reports a full disk only then (network mounts) is caught here.
    if (::fdatasync(file_.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        reason_ = QString::fromLocal8Bit(std::strerror(errno));
        Cancel();
        return false;
    }
    if (!file_.commit()) {
        failed_ = true;
        reason_ = file_.errorString();
        return false;
    }
    return true;
}

void TSafeFile::Cancel()
{
    failed_ = true;
    pending_.clear();
    // A cancelled save file drops its temporary file at the commit, which then fails.
    if (file_.isOpen()) {
        file_.cancelWriting();
        file_.commit();
    }
}

QString TSafeFile::ErrorString() const
{
    return reason_.isEmpty() ? file_.errorString() : reason_;
}

bool WriteFileWhole(const QString &fileName, const QByteArray &data, QString *reason)
{
    TSafeFile f(fileName);
    if (f.Open() && f.Write(data) && f.Commit())
        return true;
    if (reason)
        *reason = f.ErrorString();
    return false;
}

QString UnableToWriteText(const QString &fileName)
{
    return QStringLiteral("Unable to write to %1").arg(fileName);
}
