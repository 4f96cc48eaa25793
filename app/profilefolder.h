#pragma once
// The profile folder: where fractal.ini, toolbars.ini, the default palette and the animation
// frames live. It is the default profile folder (the program folder when writable, else
// ~/.config/Morvelle/) unless the per-user profile registry says otherwise: with MultiUsers on,
// its ProfilePath names the folder.
//
// The profile registry is a small per-user ini file (~/.config/Morvelle/registry.ini, section
// [Morvelle], values MultiUsers and ProfilePath). Errors while reading or writing it are
// ignored.
#include <QString>

// Program-wide state of the main window's module.
extern QString ProfileFolder; // always ends in "/"
extern bool MultiUsers;       // the registry value of the same name

// The per-user registry file. Tests point it elsewhere with SetProfileRegistryFile.
QString ProfileRegistryFile();
void SetProfileRegistryFile(const QString &path); // empty: back to the default

// The profile folder for a default folder and a registry file: defaultFolder unless the
// registry's MultiUsers is on and its ProfilePath names an existing folder ("/" is appended
// when missing; an empty path, which becomes exactly "/", falls back too). multiUsers receives
// the registry's MultiUsers as read (false when the file or value is missing).
QString ResolveProfileFolder(const QString &defaultFolder, const QString &registryFile,
                             bool &multiUsers);

// Sets ProfileFolder and MultiUsers from DefaultProfileFolder() and the registry.
void FindProfileFolder();

// Writes MultiUsers and, when it is on, ProfilePath := ProfileFolder into the registry file
// (created when missing). Errors are ignored; returns false when the write failed.
bool WriteProfileRegistry();
