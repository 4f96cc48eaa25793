#pragma once
// The fixture of tests that run fractal windows (or their dialogs) offscreen without the main
// window: window messages, default settings, a render thread manager, scripted prompts and a
// test folder whose tmp/ takes the temporary and recovery files. The windows it made or was
// given are closed at the end without save questions, the deferred deletions are delivered and
// the settings go back to their defaults.
//
// A fixture adds its own settings in its SetUp after this one's, and its own clean-up in its
// TearDown before this one's.
#include "app/customfractalform.h"
#include "app/fractalformhost.h"
#include "app/mainsettings.h"
#include "engine/basefractal.h"
#include "engine/customfractal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"
#include "tests/support/guitest.h"
#include "tests/support/scriptedprompts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

class FractalWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWindowMessages();
        ResetMainSettings();
        if (!ThreadManager())
            InitThreadManager();
        ASSERT_TRUE(dir.isValid());
        FractalFormOptions().TempFolder = dir.path() + "/tmp/";
    }
    void TearDown() override
    {
        for (QPointer<TCustomFractalForm> &w : windows)
            if (w) {
                w->Modified = false;
                delete w.data();
            }
        windows.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetMainSettings();
    }

    // A new window of the kind Form (its first render started), closed at the end.
    template <class Form>
    Form *NewWindow()
    {
        return Keep(TCustomFractalForm::Create<Form>());
    }
    template <class Form>
    Form *NewSizedWindow(int width, int height)
    {
        return Keep(TCustomFractalForm::CreateSized<Form>(width, height));
    }
    // A new window whose first render has ended.
    template <class Form>
    Form *OpenWindow()
    {
        Form *w = NewWindow<Form>();
        WaitForRender(w->Fractal.get());
        return w;
    }
    // Has window closed at the end (unless it is gone by then).
    template <class Form>
    Form *Keep(Form *window)
    {
        windows.emplace_back(window);
        return window;
    }
    // Counts in count the renders doc starts from now on (besides what its own handler does).
    static void CountRenders(TBaseFractal *doc, int &count)
    {
        doc->OnStart = [&count, own = doc->OnStart](TCustomFractal *d) {
            if (own)
                own(d);
            ++count;
        };
    }
    // Waits for the render of doc to end, then delivers what it posted and what those events
    // posted in turn.
    static void Settle(TCustomFractal *doc)
    {
        WaitForRender(doc);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::vector<QPointer<TCustomFractalForm>> windows;
};
