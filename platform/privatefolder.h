#pragma once
// Folders that only the current user can enter, for sockets and for files with fixed names
// (recovery files, compiled formulas, quick palette slots) that another user must not plant.
#include <QString>

// True when path is a folder owned by this user with no access for anyone else.
bool IsPrivateFolder(const QString &path);

// Creates path (and its parents) when missing, restricts it to mode 0700 and checks it.
// Returns false when the folder is not private afterwards (owned by someone else, say).
bool EnsurePrivateFolder(const QString &path);

// The user's private runtime folder, or else a private folder of our own under the system's
// temporary folder ("<tmp>/morvelle-<uid>"). Empty when neither can be had.
QString PrivateRuntimeFolder();

// The full name of a per-user local socket: "<private runtime folder>/<stem>-<uid>".
QString UserSocketName(const QString &stem);
