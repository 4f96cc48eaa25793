/*
 * Tests the single-instance hand-off: which command-line paths qualify, how the server name
 * depends on the display, how a received payload is checked, and the full exchange between a
 * running TInstanceServer and a second start calling HandOffToRunningInstance. The exchange tests
 * each listen on a fresh socket name and run the second start's blocking call on a worker thread,
 * so the first instance's server gets its events on the test thread. The server's onOpenFile and
 * onBringToFront callbacks record what arrived.
 */
#include "engine/messages.h"
#include "engine/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A random 128-bit id gives each test its own name, so one test never meets another test's server
// or a leftover socket.
QString uniqueSocket()
{
    return QDir::tempPath() + "/mv-test-" + QUuid::createUuid().toString(QUuid::Id128);
}

// Runs the second instance's side on a worker thread while the first instance's event loop
// turns here.
HandOffResult handOff(const QStringList &args, const QString &cwd, const QString &name, int timeoutMs = 2000)
{
    std::atomic<bool> done{false};
    HandOffResult result = HandOffResult::NoAnswer;
    // The worker writes result before setting done, and result is read only after join, which
    // orders the two.
    std::thread t([&] {
        result = HandOffToRunningInstance(args, cwd, name, timeoutMs);
        done = true;
    });
    // The server lives on this thread, so without turning the event loop here it would never
    // answer, and the hand-off would run into its timeout.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
    // After the client returns, the server may still have queued work for the open and front
    // callbacks, so a few more turns let it run before the caller checks.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result;
}

// Creates an empty file; an ASSERT failing inside a void helper ends only the helper, not the
// calling test.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(SingleInstance, ExtensionsAndPaths)
{
    EXPECT_TRUE(HasAcceptedExtension("/a/b.FRO"));
    EXPECT_TRUE(HasAcceptedExtension("x.fr4"));
    EXPECT_TRUE(HasAcceptedExtension("x.frs.bak")); // contained anywhere, as the hand-off rule says
    EXPECT_FALSE(HasAcceptedExtension("notes.txt"));
    // A relative name is joined to the given folder, an absolute one passes through unchanged, and
    // a name without an accepted extension gives an empty path.
    EXPECT_EQ(HandOffPathFor("b.frs", "/home/u"), "/home/u/b.frs");
    EXPECT_EQ(HandOffPathFor("sub/b.frs", "/home/u"), "/home/u/sub/b.frs");
    EXPECT_EQ(HandOffPathFor("/a/b.FRO", "/home/u"), "/a/b.FRO");
    EXPECT_EQ(HandOffPathFor("notes.txt", "/home/u"), "");
}

TEST(SingleInstance, HandOffNameDiffersPerDisplay)
{
    // Different displays, including a host-qualified one, must give distinct names, and the
    // display text must not carry path steps into the name.
    EXPECT_NE(InstanceServerNameFor(":0"), InstanceServerNameFor(":1"));
    EXPECT_NE(InstanceServerNameFor("host:10.0"), InstanceServerNameFor(":10.0"));
    EXPECT_FALSE(InstanceServerNameFor("../x/:0").contains("../"));
    // The running program's name follows the display it was started on.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"), display = qgetenv("DISPLAY");
    // WAYLAND_DISPLAY is cleared so only DISPLAY decides the name; the caller's values are put
    // back at the end.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":7");
    const QString on7 = InstanceServerName();
    qputenv("DISPLAY", ":8");
    const QString on8 = InstanceServerName();
    EXPECT_EQ(on7, InstanceServerNameFor(":7"));
    EXPECT_NE(on7, on8);
    if (!wayland.isNull())
        qputenv("WAYLAND_DISPLAY", wayland);
    // An originally unset DISPLAY is unset again rather than left at ":8", so later tests see the
    // caller's environment.
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
}

TEST(SingleInstance, PayloadValidation)
{
    QTemporaryDir dir;
    const QString spot = dir.filePath("a.frs");
    touch(spot);
    touch(dir.filePath("plain.txt"));
    QDir().mkpath(dir.filePath("folder.frs"));
    // A well-formed payload is the encoded path followed by exactly one zero byte, which the first
    // check accepts.
    auto z = [](const QString &p) { return QFile::encodeName(p) + QByteArray(1, '\0'); };
    EXPECT_EQ(ValidateHandOffPayload(z(spot)), spot);
    EXPECT_EQ(ValidateHandOffPayload(QFile::encodeName(spot)), "");                 // no terminator
    EXPECT_EQ(ValidateHandOffPayload(z(spot) + "x" + QByteArray(1, '\0')), "");    // two zeros
    EXPECT_EQ(ValidateHandOffPayload(z(dir.filePath("missing.frs"))), "");
    EXPECT_EQ(ValidateHandOffPayload(z(dir.filePath("plain.txt"))), "");
    EXPECT_EQ(ValidateHandOffPayload(z(dir.filePath("folder.frs"))), "");           // not a file
    EXPECT_EQ(ValidateHandOffPayload(z("a.frs")), "");                               // relative
    // A path longer than kMaxHandOffPath is refused even with a correct terminator.
    EXPECT_EQ(ValidateHandOffPayload(QByteArray(kMaxHandOffPath + 10, 'a') + '\0'), "");
}

TEST(SingleInstance, SecondStartHandsOverAndBringsToFront)
{
    QTemporaryDir dir;
    touch(dir.filePath("b.frs"));
    touch(dir.filePath("notes.txt"));
    const QString name = uniqueSocket();
    TInstanceServer first;
    ASSERT_TRUE(first.Listen(name));
    QStringList opened;
    int fronts = 0;
    first.onOpenFile = [&](const QString &p) { opened << p; };
    first.onBringToFront = [&] { ++fronts; };

    struct Case {
        QStringList args;
        QStringList expectOpened;
    } cases[] = {
        {{dir.filePath("b.frs")}, {dir.filePath("b.frs")}},
        {{"b.frs"}, {dir.filePath("b.frs")}},            // relative: the second start's folder
        {{"notes.txt"}, {}},                              // only to the front
        {{}, {}},                                         // no argument: only to the front
        {{dir.filePath("gone.frs")}, {}},                 // the receiver checks the file exists
    };
    for (const Case &c : cases) {
        opened.clear();
        fronts = 0;
        // Every case counts as handed over, even when nothing is opened: the second start still
        // reached the server, which then only comes to the front.
        EXPECT_EQ(handOff(c.args, dir.path(), name), HandOffResult::HandedOver) << c.args.join(' ').toStdString();
        EXPECT_EQ(opened, c.expectOpened) << c.args.join(' ').toStdString();
        // Exactly one bring-to-front per start, whether or not a file was opened.
        EXPECT_EQ(fronts, 1);
    }

    // A second server on the same name refuses: the running instance keeps its socket.
    TInstanceServer second;
    EXPECT_FALSE(second.Listen(name));
}

TEST(SingleInstance, NoInstanceAndSilentPeer)
{
    const QString name = uniqueSocket();
    // Nothing listens on the fresh name, so the result is NoInstance rather than a timeout.
    EXPECT_EQ(handOff({"x.frs"}, "/", name), HandOffResult::NoInstance);

    // Something listens that is not our main window: no hand-over.
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(name));
    // A plain QLocalServer accepts the connection but never replies, so after the 300 ms timeout
    // the result is NoAnswer.
    EXPECT_EQ(handOff({"x.frs"}, "/", name, 300), HandOffResult::NoAnswer);
    // Closing frees the name so TInstanceServer can listen on it next.
    stranger.close();

    // Malformed frames are dropped without a crash and without opening anything.
    TInstanceServer first;
    ASSERT_TRUE(first.Listen(name));
    bool opened = false;
    first.onOpenFile = [&](const QString &) { opened = true; };
    QLocalSocket s;
    s.connectToServer(name);
    ASSERT_TRUE(s.waitForConnected(1000));
    // A hand-written 16-byte frame the server must reject; the explicit length keeps the embedded
    // zero bytes, where the C-string form would stop at the first.
    s.write(QByteArray("\x4a\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\x00\x00" "\xff\xff\xff\x7f", 16));
    s.flush();
    // Gives the server time to read and drop the frame before checking.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(opened);
}
