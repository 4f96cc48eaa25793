#pragma once
// The fixture of tests that run the main window: a test folder with its own profile (a profile
// registry file pointing at <test folder>/profile/, whose fractal.ini puts the temporary
// folder into the test folder), default settings, and the main window closed at the end
// without save questions.
#include "app/customfractalform.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/profilefolder.h"
#include "engine/customfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitWindowMessages();
        ResetMainSettings();
        profile = dir.filePath("profile") + "/";
        QDir().mkpath(profile);
        QDir().mkpath(dir.filePath("tmp"));
        SetProfileRegistryFile(dir.filePath("registry.ini"));
        WriteTestFile(dir.filePath("registry.ini"),
                      QString("[Morvelle]\nMultiUsers=1\nProfilePath=%1\n").arg(profile).toLocal8Bit());
        WriteIni("");
    }
    // Closes the main window (stopping renders, dropping changes); the settings go back to
    // their defaults.
    void TearDown() override
    {
        CloseMainForm();
        SetProfileRegistryFile(QString());
        ResetMainSettings();
    }

    // fractal.ini in the profile folder, with the temporary folder inside the test folder.
    void WriteIni(const QByteArray &more)
    {
        WriteTestFile(profile + "fractal.ini", "[System]\nTempFolder=" + dir.filePath("tmp").toLocal8Bit() + "\n" + more);
    }
    TMVMainForm *NewMainForm()
    {
        form = new TMVMainForm;
        form->CommandLineArgs.clear();
        return form;
    }
    void CloseMainForm()
    {
        if (!form)
            return;
        for (TCustomFractalForm *f : form->FractalWindows()) {
            if (f->Fractal)
                f->Fractal->Stop();
            f->Modified = false;
        }
        delete form.data();
    }
    static void WriteTestFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
    QString profile;
    ScriptedPrompts prompts;
    QPointer<TMVMainForm> form;
};
