// The icons of every window kind: each kind names a clean and a changed icon, the two draw
// differently, and a window of each kind shows the changed one in its caption and in the
// window list as soon as its document changes, and the clean one again when it is clean.
#include "app/kowindowlist2.h"
#include "app/mvmainform.h"
#include "app/windowkinds.h"
#include "engine/customfractal.h"
#include "engine/threadmanager.h"
#include "tests/support/guitest.h"
#include "tests/support/mainwindowtest.h"

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

QImage Picture(const QString &iconName)
{
    return TCustomFractalForm::FormIcon(iconName).pixmap(16).toImage();
}

class KindIcons : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        if (!ThreadManager())
            InitThreadManager();
        WriteIni("[PaintBox]\nWidth=24\nHeight=24\n");
        NewMainForm()->show();
    }
};

} // namespace

TEST_F(KindIcons, EveryKindShowsWhetherItsWindowChanged)
{
    const struct
    {
        TDocumentKind kind;
        const char *normal, *changed;
    } table[] = {
        {TDocumentKind::Mandel, "N1_MANDELNORMAL", "N1_MANDELCHANGED"},
        {TDocumentKind::IFS, "N1_IFSNORMAL", "N1_IFSCHANGED"},
        {TDocumentKind::Attractor, "N1_ATTRACTNORMAL", "N1_ATTRACTCHANGED"},
        {TDocumentKind::Quat, "N1_QUATNORMAL", "N1_QUATCHANGED"},
        {TDocumentKind::Orbit, "N1_ORBITNORMAL", "N1_ORBITCHANGED"},
    };
    // No kind is left out of the table.
    EXPECT_EQ(WindowKinds().size(), std::size(table));
    for (const auto &row : table) {
        const TWindowKind *k = WindowKindOf(row.kind);
        ASSERT_NE(k, nullptr) << row.normal;
        SCOPED_TRACE(k->Name.toStdString());
        EXPECT_EQ(k->NormalIconName, row.normal);
        EXPECT_EQ(k->ChangedIconName, row.changed);
        EXPECT_NE(Picture(k->NormalIconName), Picture(k->ChangedIconName));

        TCustomFractalForm *w = form->NewFractalWindow(row.kind);
        ASSERT_NE(w, nullptr);
        WaitForRender(w->Fractal.get());
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = nullptr;
        for (QWidget *p = w->parentWidget(); p && !sub; p = p->parentWidget())
            sub = qobject_cast<QMdiSubWindow *>(p);
        ASSERT_NE(sub, nullptr);
        for (const bool changed : {true, false}) {
            w->SetModified(changed);
            const QString name = QString::fromLatin1(changed ? row.changed : row.normal);
            EXPECT_EQ(w->CurrentIconName(), name);
            EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), Picture(name)) << "the caption, changed " << changed;
            const QListWidgetItem *item = form->WindowList()->ItemOf(sub);
            if (!item)
                item = form->WindowList()->ItemOf(w);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->icon().pixmap(16).toImage(), Picture(name)) << "the window list, changed " << changed;
        }
        w->Fractal->Stop();
    }
}
