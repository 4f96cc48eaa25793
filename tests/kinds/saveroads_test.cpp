// Every save road of every window kind, with a document read from a file of another kind: the
// file it was read from is never written over, and the spot goes to a name of the window's own
// kind (the road through the save dialog proposes it).
#include "app/fractalformhost.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/mvmainform.h"
#include "app/mvsavedialog.h"
#include "engine/customfractal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// An ".ifs" definition file: two blocks and a comment.
const QByteArray kIfsText = "; two ferns\r\nfern {\r\n 0 0 0 0.16 0 0 0.01\r\n 0.85 0.04 -0.04 0.85 0 1.6 0.85\r\n"
                            " 0.2 -0.26 0.23 0.22 0 1.6 0.07\r\n -0.15 0.28 0.26 0.24 0 0.44 0.07\r\n}\r\n"
                            "line {\r\n 0.5 0 0 0.5 0 0 0.5\r\n 0.5 0 0 0.5 0.5 0 0.5\r\n}\r\n";

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveRoads : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        if (!ThreadManager())
            InitThreadManager();
        WriteIni("[PaintBox]\nWidth=32\nHeight=32\n");
        RegisterImageServices(); // the save dialogs, as mv has them
        NewMainForm();
        MainSettings().AskSpotSave = true;
        FractalFormOptions().ConfirmProj = true;
    }
    void TearDown() override
    {
        CloseMainForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnregisterImageServices();
        MainWindowTest::TearDown();
    }
    // The spot dialog takes what it proposes (the user presses Enter); its proposal is kept.
    void AcceptProposal()
    {
        prompts.dialog([this](QDialog &d) {
            proposed = dynamic_cast<TMVSaveSpotDialog &>(d).FileName;
            return static_cast<int>(QDialog::Accepted);
        });
    }
    // The image dialog saves "<name>.png" with the automatic spot on.
    void ChooseImage(const QString &name)
    {
        prompts.dialog([path = dir.filePath(name + ".png")](QDialog &d) {
            auto &dlg = dynamic_cast<TMVSaveDialog &>(d);
            dlg.selectNameFilter(dlg.nameFilters().value(3)); // PNG
            dlg.Options()->CheckBox2->setChecked(true);      // "Auto spot saving"
            dlg.selectFile(path);
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void Settle(TCustomFractalForm *w)
    {
        WaitForRender(w->Fractal.get());
        QCoreApplication::processEvents();
    }

    QString proposed;
};

} // namespace

TEST_F(SaveRoads, NoRoadOfAnyKindWritesOverAFileOfAnotherKind)
{
    struct Kind
    {
        TDocumentKind kind;
        const char *foreign; // the file the document was read from
    } kinds[] = {{TDocumentKind::Mandel, "other.fri"},
                 {TDocumentKind::IFS, "set.ifs"},
                 {TDocumentKind::Orbit, "orbit.frs"},
                 {TDocumentKind::Attractor, "other.fr4"},
                 {TDocumentKind::Quat, "other.fr3"}};
    for (const Kind &k : kinds) {
        const QString foreign = dir.filePath(QString::fromLatin1(k.foreign));
        const QByteArray original = "[Foreign]\r\nKept=1\r\n";
        WriteTestFile(foreign, original);
        TCustomFractalForm *w = form->NewFractalWindow(k.kind);
        ASSERT_NE(w, nullptr) << int(k.kind);
        Settle(w);
        const QString ext = w->Fractal->Extension;
        const QString stem = QFileInfo(foreign).completeBaseName();
        const QString own = dir.filePath(stem + "." + ext);

        auto start = [&] {
            QFile::remove(own);
            w->Fractal->FileName = foreign;
            w->SetModified(true);
            proposed.clear();
        };
        // Ctrl+S and "Save project as..." go through the spot dialog.
        const std::pair<const char *, int> roads[] = {{"save", 1}, {"save as", 2}};
        for (const auto &[road, mode] : roads) {
            start();
            AcceptProposal();
            SendUmMessage(w->Handle(), UM_SAVE_SPOT, mode);
            Settle(w);
            EXPECT_EQ(ReadAll(foreign), original) << k.foreign << " " << road;
            EXPECT_EQ(proposed, stem + "." + ext) << k.foreign << " " << road;
            EXPECT_TRUE(QFileInfo::exists(own)) << k.foreign << " " << road;
            EXPECT_EQ(w->Fractal->FileName, own) << k.foreign << " " << road;
        }
        // A name of another kind typed into the dialog: the kind's extension replaces it.
        start();
        const QString typed = dir.filePath("typed.ifs");
        WriteTestFile(typed, original);
        prompts.dialog([&](QDialog &d) {
            dynamic_cast<TMVSaveSpotDialog &>(d).selectFile(typed);
            return static_cast<int>(QDialog::Accepted);
        });
        SendUmMessage(w->Handle(), UM_SAVE_SPOT, 2);
        EXPECT_EQ(ReadAll(typed), original) << k.foreign;
        EXPECT_EQ(w->Fractal->FileName, dir.filePath("typed." + ext)) << k.foreign;
        // "Save image" with the automatic spot: the spot takes the image's name.
        start();
        QFile::remove(dir.filePath(stem + "_image.png")); // an earlier kind's: no question
        ChooseImage(stem + "_image");
        SendUmMessage(w->Handle(), UM_SAVE_IMAGE);
        Settle(w);
        EXPECT_EQ(ReadAll(foreign), original) << k.foreign << " image";
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(stem + "_image.png"))) << k.foreign;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(stem + "_image." + ext))) << k.foreign;
        // Closing the window, Yes to the question: the spot dialog again.
        start();
        prompts.answer(PromptAnswer::Yes);
        AcceptProposal();
        QPointer<TCustomFractalForm> closing(w);
        QCloseEvent close;
        QCoreApplication::sendEvent(w, &close);
        EXPECT_TRUE(close.isAccepted()) << k.foreign;
        EXPECT_EQ(ReadAll(foreign), original) << k.foreign << " close";
        EXPECT_EQ(proposed, stem + "." + ext) << k.foreign << " close";
        EXPECT_TRUE(QFileInfo::exists(own)) << k.foreign << " close";
        EXPECT_TRUE(prompts.allAnswersUsed()) << k.foreign;
        EXPECT_EQ(prompts.unanswered(), 0) << k.foreign;
        if (closing && closing->Fractal)
            closing->Fractal->Stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SaveRoads, AnIfsFileOpenedAndZoomedIsSavedAsANewSpot)
{
    const QString ifs = dir.filePath("hanmer.ifs");
    WriteTestFile(ifs, kIfsText);
    TCustomFractalForm *w = form->OpenFile(ifs);
    ASSERT_NE(w, nullptr);
    Settle(w);
    SendUmMessage(w->Handle(), UM_ZOOM, kZoomOut);
    Settle(w);
    const long double width = w->Fractal->ViewW;
    AcceptProposal();
    EXPECT_EQ(SendUmMessage(w->Handle(), UM_SAVE_SPOT, 1), 1);
    EXPECT_EQ(proposed, "hanmer.fri");
    EXPECT_EQ(ReadAll(ifs), kIfsText);
    EXPECT_FALSE(w->Modified);
    EXPECT_EQ(w->Fractal->FileName, dir.filePath("hanmer.fri"));
    EXPECT_EQ(w->Fractal->ViewW, width);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("hanmer.fri")));
}

TEST_F(SaveRoads, ANameTypedOfAnotherKindAsksOnceAboutTheFileWritten)
{
    const QString ifs = dir.filePath("hanmer.ifs");
    const QString fri = dir.filePath("hanmer.fri");
    WriteTestFile(ifs, kIfsText);
    TCustomFractalForm *w = form->OpenFile(ifs);
    ASSERT_NE(w, nullptr);
    Settle(w);
    auto questions = [this] {
        QStringList out;
        for (const ScriptedPrompts::Call &c : prompts.calls())
            if (c.kind == ScriptedPrompts::Call::Message)
                out << c.text;
        return out;
    };
    // "Save project as..." with "hanmer.ifs" typed; the dialog itself never asks.
    auto saveAsTyped = [&] {
        prompts.dialog([&](QDialog &d) {
            auto &dlg = dynamic_cast<TMVSaveSpotDialog &>(d);
            EXPECT_TRUE(dlg.testOption(QFileDialog::DontConfirmOverwrite));
            dlg.selectFile(ifs);
            return static_cast<int>(QDialog::Accepted);
        });
        SendUmMessage(w->Handle(), UM_SAVE_SPOT, 2);
    };
    // No spot of that name yet: nothing to ask; the definition file stays as it was.
    saveAsTyped();
    EXPECT_EQ(questions(), QStringList());
    EXPECT_EQ(ReadAll(ifs), kIfsText);
    ASSERT_TRUE(QFileInfo::exists(fri));
    // The spot is there now: one question, about the spot; No writes nothing.
    WriteTestFile(fri, "[Kept]\r\n");
    prompts.answer(PromptAnswer::No);
    saveAsTyped();
    EXPECT_EQ(questions(), QStringList{"Overwrite " + fri + " ?"});
    EXPECT_EQ(ReadAll(fri), "[Kept]\r\n");
    EXPECT_EQ(ReadAll(ifs), kIfsText);

    // The image dialog likewise: a name typed with another type's extension is saved as the
    // chosen type, and only that file counts.
    const QString typed = dir.filePath("shot.png");
    WriteTestFile(typed, "png");
    prompts.dialog([&](QDialog &d) {
        auto &dlg = dynamic_cast<TMVSaveDialog &>(d);
        EXPECT_TRUE(dlg.testOption(QFileDialog::DontConfirmOverwrite));
        dlg.selectNameFilter(dlg.nameFilters().value(0)); // JPEG
        dlg.Options()->CheckBox2->setChecked(false);     // no automatic spot
        dlg.selectFile(typed);
        return static_cast<int>(QDialog::Accepted);
    });
    SendUmMessage(w->Handle(), UM_SAVE_IMAGE);
    Settle(w);
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(ReadAll(typed), "png");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("shot.jpg")));
}
