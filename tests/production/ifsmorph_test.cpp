// The IFS morph set-up: key nodes from the window's document, from fixture ".fri" spot files and
// ".ifs" definition files (through the shared parser), the limits and damaged files, drops, and
// what "Make movie" hands the writer.
#include "production/aviifs.h"
#include "tests/support/scriptedprompts.h"

#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "engine/ifsfractal.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "engine/threadmanager.h"
#include "production/avisetup.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A .fri spot file with count maps whose A value is i + 1 (other values 0.5).
QByteArray FriText(int declared, int written, const char *name = "Fern")
{
    // The header declares `declared` maps while the loop writes `written` groups of seven keys (A
    // to F and P, Frm<i><letter>). Letting the two counts differ builds the damaged cases, such as
    // Count=150 with no map lines or Count=2 with a bad value. The default name lets most callers
    // skip the third argument.
    QByteArray t = "[IFS]\r\nName=" + QByteArray(name) + "\r\nCount=" + QByteArray::number(declared) + "\r\n";
    for (int i = 0; i < written; ++i)
        for (char f : QByteArray("ABCDEFP"))
            t += "Frm" + QByteArray::number(i) + f + "=" + (f == 'A' ? QByteArray::number(i + 1) : "0.5") + "\r\n";
    return t;
}

// Three named blocks with 2, 3 and 1 rows of seven numbers each, after a comment line. The tests
// choose "Tree" (block index 1), whose first row starts with 0.1 and whose third row ends with
// 0.5.
const char *const kIfsText = "; three formulas\r\n"
                             "Dust {\r\n 0.5 0 0 0.5 0 0 0.5\r\n 0.5 0 0 0.5 1 0 0.5\r\n}\r\n"
                             "Tree {\r\n 0.1 0 0 0.1 0 0 0.2\r\n 0.2 0 0 0.2 0 0 0.3\r\n 0.3 0 0 0.3 0 0 0.5\r\n}\r\n"
                             "Leaf {\r\n 1 2 3 4 5 6 1\r\n}\r\n";

class IFSMorph : public ::testing::Test
{
protected:
    // Every test starts from a fresh document and a fresh setup window built on that document.
    void SetUp() override
    {
        // The thread manager is created only once per process and reused by later tests.
        if (!ThreadManager())
            InitThreadManager();
        // Settings are reset and the profile points at the temporary folder, so writes from the
        // code under test stay inside the test.
        ResetMainSettings();
        ASSERT_TRUE(dir.isValid());
        ProfileFolder = dir.path() + QStringLiteral("/");
        doc.SetSize(16, 16);
        // Sizing starts a render, and this waits for it to end before the fields below are set.
        WaitForRenderEnd(doc);
        doc.FileName = QStringLiteral("/spots/Fern.fri");
        doc.Count = 3;
        for (int i = 0; i < 3; ++i) {
            // A nonzero Reserved value lets TheFirstNodeIsTheWindowsFractal see that the node copy
            // clears it.
            doc.Maps[i].Reserved = 77;
            doc.Maps[i].A = 0.1 * (i + 1);
            doc.Maps[i].P = 1.0 / 3;
        }
        doc.Params.MaxIter = 300;
        // Created last, so the first node is taken from the document as prepared above.
        setup = TAVIifs::CreateForWindow(nullptr, &doc);
    }
    void TearDown() override { delete setup; }
    // Writes the fixture bytes into the temporary folder and returns the full path. A failed open
    // is recorded as a non-fatal failure, and the path is still returned.
    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The node dialog's answer: frames and iterations, and the block to choose (-1: leave it).
    static std::function<int(QDialog &)> Node(int frames, int iterations, int block = -1,
                                              QStringList *names = nullptr, bool *saveBeforeChoice = nullptr)
    {
        // A non-zero return accepts the dialog and adds the node; DropsCancelsAndSelectionMessages
        // shows that 0 cancels it. The cast throws if a different dialog comes up.
        return [=](QDialog &d) {
            auto &n = dynamic_cast<TAVIifs2 &>(d);
            if (names)
                for (int i = 0; i < n.ComboBox1->count(); ++i)
                    *names << n.ComboBox1->itemText(i);
            // Read before any block is chosen, so the flag records the button's state at the
            // moment the dialog opens.
            if (saveBeforeChoice)
                *saveBeforeChoice = n.SaveButton->isEnabled();
            if (block >= 0)
                n.ComboBox1->setCurrentIndex(block);
            n.SpinEdit1->setValue(frames);
            n.SpinEdit2->setValue(iterations);
            return 1;
        };
    }

    // TearDown deletes `setup` while `doc` still exists; members are destroyed in reverse order,
    // so `dir` is removed last.
    QTemporaryDir dir;
    TIFSFractal doc{nullptr};
    TAVIifs *setup = nullptr;
};

} // namespace

TEST_F(IFSMorph, TheFirstNodeIsTheWindowsFractal)
{
    ASSERT_EQ(setup->Nodes().size(), 1u);
    const TIFSList &n = setup->Nodes()[0];
    // 15 frames is the default a new node gets before anyone edits it.
    EXPECT_EQ(n.Frames, 15);
    EXPECT_EQ(n.Count, 3);
    EXPECT_EQ(n.Iterations, 300);
    EXPECT_EQ(n.Name, QStringLiteral("Fern.fri"));
    EXPECT_DOUBLE_EQ(n.Maps[2].A, 0.3);
    EXPECT_EQ(n.Maps[0].Reserved, 0);
    // Fields of the packed map records are compared as copies (EXPECT_EQ binds references).
    EXPECT_EQ(double(n.Maps[3].A), 0); // beyond the count: zero maps
    // The list shows the full path, while the node's Name holds only the short file name.
    EXPECT_EQ(setup->ListView1()->topLevelItem(0)->text(0), QStringLiteral("/spots/Fern.fri"));

    // "Edit node" offers the short name as the only, fixed entry.
    setup->Select(0);
    ScriptedPrompts p;
    QStringList names;
    p.dialog([&](QDialog &d) {
        auto &n2 = dynamic_cast<TAVIifs2 &>(d);
        names << n2.ComboBox1->itemText(0);
        EXPECT_EQ(n2.ComboBox1->count(), 1);
        EXPECT_FALSE(n2.ComboBox1->isEnabled());
        EXPECT_EQ(n2.SpinEdit1->value(), 15);
        n2.SpinEdit1->setValue(4);
        return 1;
    });
    setup->EditNode();
    EXPECT_EQ(names, QStringList{QStringLiteral("Fern.fri")});
    EXPECT_EQ(setup->Nodes()[0].Frames, 4);
    EXPECT_EQ(setup->ListView1()->topLevelItem(0)->text(1), QStringLiteral("4"));
    // ... and shows the node in the window.
    WaitForRenderEnd(doc);
    EXPECT_EQ(doc.Count, 3);
    EXPECT_EQ(doc.GetMaxIter(), 300);
}

TEST_F(IFSMorph, NodesFromSpotAndDefinitionFiles)
{
    const QString fri = Write(QStringLiteral("Spiral.FRI"), FriText(4, 4, "Spiral"));
    const QString ifs = Write(QStringLiteral("three.ifs"), kIfsText);
    ScriptedPrompts p;
    QStringList names;
    bool saveBeforeChoice = true;
    // The answers are used in order: the first goes to the .fri file, the second to the .ifs file,
    // where block 1 ("Tree") is chosen.
    p.dialog(Node(20, 50)).dialog(Node(7, 9, 1, &names, &saveBeforeChoice));
    EXPECT_TRUE(setup->AddNodeFile(fri));
    EXPECT_TRUE(setup->AddNodeFile(ifs));
    ASSERT_EQ(setup->Nodes().size(), 3u);

    const TIFSList &a = setup->Nodes()[1];
    EXPECT_EQ(a.Name, QStringLiteral("Spiral"));
    EXPECT_EQ(a.Count, 4);
    EXPECT_EQ(a.Frames, 20);
    EXPECT_EQ(a.Iterations, 50);
    EXPECT_EQ(double(a.Maps[3].A), 4);
    EXPECT_EQ(double(a.Maps[3].P), 0.5);
    EXPECT_EQ(setup->ListView1()->topLevelItem(1)->text(0), fri); // the path as given

    EXPECT_EQ(names, (QStringList{QStringLiteral("Dust"), QStringLiteral("Tree"), QStringLiteral("Leaf")}));
    EXPECT_FALSE(saveBeforeChoice); // "Save" waits for a block to be chosen
    const TIFSList &b = setup->Nodes()[2];
    EXPECT_EQ(b.Name, QStringLiteral("Tree"));
    EXPECT_EQ(b.Count, 3);
    EXPECT_EQ(double(b.Maps[0].A), 0.1);
    EXPECT_EQ(double(b.Maps[2].P), 0.5);
    EXPECT_EQ(double(b.Maps[3].A), 0);
    EXPECT_EQ(b.Frames, 7);

    // "Make movie": the frames of every node but the last.
    p.dialog([](QDialog &d) {
        auto &s = dynamic_cast<TAVISetup &>(d);
        EXPECT_EQ(s.AnimationKind, akIFS);
        EXPECT_EQ(s.EnableMask, 1u);
        // The frame total leaves out the last node: 15 (window node) + 20 (Spiral) = 35, and
        // Tree's 7 are not counted.
        EXPECT_EQ(s.FrameCountEdit()->value(), 35);
        EXPECT_EQ(s.Inputs.IFSNodes.size(), 3u);
        // Returning 0 rejects the setup dialog, so no movie is written.
        return 0;
    });
    setup->MakeMovie();
    EXPECT_TRUE(p.allAnswersUsed());
}

TEST_F(IFSMorph, EmptyLongAndDamagedFiles)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool dialog;     // the node dialog is offered
        int count;       // maps of the node (-1: no node)
        bool message;    // a message is shown
    };
    // long.fri declares 150 maps but the node holds 100, with no message. bad.fri fails on a
    // non-numeric value.
    const Case cases[] = {
        {"none.fri", FriText(0, 0), false, -1, true},
        {"negative.fri", FriText(-3, 0), false, -1, true},
        {"long.fri", FriText(150, 0), true, 100, false},
        {"bad.fri", FriText(2, 2).replace("Frm1B=0.5", "Frm1B=half"), false, -1, true},
        {"empty.ifs", "no formulas here\r\n", false, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QLatin1String(c.name), c.text);
        ScriptedPrompts p;
        if (c.dialog)
            p.dialog(Node(5, 5));
        const size_t before = setup->Nodes().size();
        // Dropping an .ifs file adds nothing, so .ifs cases also go through AddNodeFile, which
        // opens the same parser.
        setup->DropFiles({path}); // drops add .fri files only
        if (QLatin1String(c.name).endsWith(QLatin1String(".ifs")))
            RunGuarded([&] { setup->AddNodeFile(path); });
        if (c.count < 0) {
            EXPECT_EQ(setup->Nodes().size(), before);
        } else {
            ASSERT_EQ(setup->Nodes().size(), before + 1);
            EXPECT_EQ(setup->Nodes().back().Count, c.count);
        }
        int messages = 0;
        for (const auto &call : p.calls())
            if (call.kind == ScriptedPrompts::Call::Message)
                ++messages;
        EXPECT_EQ(messages, c.message ? 1 : 0);
        // The damaged-value case shows a message with different wording, so only its count is
        // checked.
        if (c.message && !QByteArray(c.name).startsWith("bad")) {
            EXPECT_EQ(p.calls().back().text, path + QStringLiteral("\r\nNo IFS found in this file !"));
        }
        // Confirms the node dialog came up exactly in the cases that queued an answer.
        EXPECT_TRUE(p.allAnswersUsed());
    }
}

TEST_F(IFSMorph, DropsCancelsAndSelectionMessages)
{
    const QString one = Write(QStringLiteral("One.Fri"), FriText(1, 1));
    const QString two = Write(QStringLiteral("Two.fri"), FriText(2, 2));
    const QString ifs = Write(QStringLiteral("three.ifs"), kIfsText);
    ScriptedPrompts p;
    p.dialog(Node(3, 3)).dialog(Node(4, 4));
    // The .ifs file in the middle of the drop is skipped, so the two queued answers go to One.Fri
    // and Two.fri in that order.
    setup->DropFiles({one, ifs, two});
    ASSERT_EQ(setup->Nodes().size(), 3u);
    // A mixed-case ".Fri" extension is accepted, and the path is listed as written.
    EXPECT_EQ(setup->ListView1()->topLevelItem(1)->text(0), one); // the case is kept
    EXPECT_EQ(setup->Nodes()[2].Count, 2);

    p.dialog([](QDialog &) { return 0; }); // cancelled: no node
    EXPECT_FALSE(setup->AddNodeFile(two));
    EXPECT_EQ(setup->Nodes().size(), 3u);

    setup->ListView1()->clearSelection();
    setup->RemoveNode();
    setup->EditNode();
    setup->InsertNode();
    // Three dialogs came first (two nodes and the cancelled one), so calls 3 to 5 are the three
    // selection messages.
    ASSERT_EQ(p.calls().size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(p.calls()[i].text, QStringLiteral("No node selected !"));

    // Removing index 1 twice deletes both added files' nodes and leaves only the window's node,
    // too few for a movie.
    setup->Select(1);
    setup->RemoveNode();
    setup->Select(1);
    setup->RemoveNode();
    EXPECT_EQ(setup->Nodes().size(), 1u);
    setup->MakeMovie();
    EXPECT_EQ(p.calls().back().text, QStringLiteral("You need to select 2 or more nodes !"));
}
