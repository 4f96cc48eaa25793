// The pictures of the commands: every command of the table draws at menu and toolbar sizes,
// the generic commands have a picture of the program's own for desktops without an icon theme,
// and no toolbar shows one picture for two commands.
#include "app/commandtable.h"
#include "app/mvcommandsbuilder.h"
#include "app/pictograms.h"
#include "app/windowkinds.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

std::vector<TCommandSpec> AllCommands()
{
    std::vector<TCommandSpec> all = CommandTable();
    for (const TWindowKind *k : WindowKinds())
        if (!k->NewCommand.isEmpty())
            all.push_back(RequireCommand(k->NewCommand));
    return all;
}

} // namespace

TEST(Pictograms, EveryCommandDrawsAtSixteenAndThirtyTwoPixels)
{
    for (const TCommandSpec &c : AllCommands()) {
        SCOPED_TRACE(c.Id.toStdString() + " " + c.Icon.toStdString());
        ASSERT_FALSE(c.Icon.isEmpty());
        const QIcon icon = CommandIcon(c);
        for (const int size : {16, 32}) {
            EXPECT_FALSE(DrawnPicture(icon, size).isNull()) << size;
            // Crisp at twice the device pixels too: the pictures are vectors, not scaled bitmaps.
            EXPECT_EQ(icon.pixmap(QSize(size, size), 2.0).deviceIndependentSize().toSize(), QSize(size, size));
        }
    }
}

TEST(Pictograms, GenericCommandsHaveAPictureOfTheirOwnWithoutATheme)
{
    const QStringList shipped = PictogramNames();
    ASSERT_FALSE(shipped.isEmpty());
    for (const TCommandSpec &c : AllCommands())
        EXPECT_TRUE(shipped.contains(c.Icon)) << c.Id.toStdString() << " " << c.Icon.toStdString();
    // Every shipped file draws (a broken SVG gives an empty picture).
    for (const QString &name : shipped)
        EXPECT_FALSE(DrawnPicture(QIcon(QStringLiteral(":/pictograms/%1.svg").arg(name)), 16).isNull()) << name.toStdString();
}

// The program's own pictures are read only when first drawn; drawn, they equal what Qt's own
// SVG icons draw, in every mode, and a name without a file gives no picture.
TEST(Pictograms, OwnPicturesDrawLikeTheirSvgFilesInEveryMode)
{
    const QStringList shipped = PictogramNames();
    ASSERT_GE(shipped.size(), 3);
    for (const QString &name : {shipped.first(), shipped.at(shipped.size() / 2), shipped.last()}) {
        const QIcon own = Pictogram(name);
        const QIcon qt(QStringLiteral(":/pictograms/%1.svg").arg(name));
        for (const int size : {16, 32})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
                SCOPED_TRACE(name.toStdString() + " " + std::to_string(size) + " " + std::to_string(int(mode)));
                const QImage drawn = own.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(drawn.size(), QSize(size, size));
                EXPECT_EQ(drawn, qt.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32));
            }
        EXPECT_NE(own.pixmap(32, QIcon::Disabled).toImage(), own.pixmap(32).toImage());
    }
    EXPECT_TRUE(Pictogram(QStringLiteral("mv-no-such-picture")).isNull());
}

using MainWindowPictograms = MainWindowTest;

TEST_F(MainWindowPictograms, NoToolbarShowsOnePictureForTwoCommands)
{
    TMVMainForm *main = NewMainForm();
    int bars = 0;
    for (QToolBar *bar : main->findChildren<QToolBar *>()) {
        QList<QAction *> actions = bar->actions();
        // The rotation bar holds its buttons in a grid.
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->defaultAction() && !actions.contains(b->defaultAction()))
                actions << b->defaultAction();
        std::vector<std::pair<QString, QImage>> seen;
        for (QAction *a : actions) {
            if (a->isSeparator() || qobject_cast<QWidgetAction *>(a) || a->objectName().isEmpty())
                continue;
            SCOPED_TRACE(bar->objectName().toStdString() + ": " + a->objectName().toStdString());
            const QImage picture = DrawnPicture(a->icon(), 32);
            ASSERT_FALSE(picture.isNull());
            for (const auto &[other, otherPicture] : seen)
                EXPECT_NE(picture, otherPicture) << "same picture as " << other.toStdString();
            seen.emplace_back(a->objectName(), picture);
        }
        bars += seen.empty() ? 0 : 1;
    }
    EXPECT_GE(bars, 5);
}

TEST_F(MainWindowPictograms, TheRotationBarShowsNineDifferentDirections)
{
    TMVMainForm *main = NewMainForm();
    std::vector<QImage> pictures;
    for (const int tag : RotationButtonTags()) {
        QAction *a = main->Command(QStringLiteral("tbRotate%1").arg(tag));
        ASSERT_NE(a, nullptr);
        pictures.push_back(DrawnPicture(a->icon(), 24));
        ASSERT_FALSE(pictures.back().isNull());
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
}
