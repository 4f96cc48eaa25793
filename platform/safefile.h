#pragma once
// Every file the program writes goes through TSafeFile. The bytes go into a temporary file
// beside the target, through a buffer of its own whose every write to the system is checked,
// so that a write the disk refuses (a full disk, a file size limit) is seen, and the temporary
// file replaces the target only when every byte went to disk. Any failure drops the temporary
// file: the target keeps every byte it held, and the caller tells the user (UnableToWriteText).
//
// The save file itself runs unbuffered: its own buffer is flushed at commit, and a flush that
// fails there is ignored, putting a torn or empty file in place of the old one.
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <cstdint>

class TSafeFile
{
public:
    explicit TSafeFile(const QString &fileName);
    // False when the temporary file cannot be created.
    bool Open();
    // False once any write failed (later writes are skipped): the file will not be put in place.
    // A write the system refuses may show only at a later Write or at Commit.
    bool Write(const void *data, int64_t size);
    bool Write(const QByteArray &data) { return Write(data.constData(), data.size()); }
    bool Failed() const { return failed_; }
    // Puts the file in place when it was opened and every write was whole; otherwise drops
    // it and returns false. A file neither committed nor cancelled is dropped when destroyed.
    bool Commit();
    void Cancel();
    QString FileName() const { return file_.fileName(); }
    // The system's reason of the last failure.
    QString ErrorString() const;

private:
    static constexpr int64_t kBufferSize = 64 * 1024;
    bool Flush();
    bool WriteThrough(const void *data, int64_t size);

    QSaveFile file_;
    QByteArray pending_;
    bool failed_ = false;
    QString reason_;
};

// Writes data as the whole new content of fileName; false (with the system's reason in
// *reason) when it failed, the old file left as it was.
bool WriteFileWhole(const QString &fileName, const QByteArray &data, QString *reason = nullptr);

// The message of a failed save: "Unable to write to <file>".
QString UnableToWriteText(const QString &fileName);
