// The texture toolkit, the texture library dialog and the filters dialog, offscreen through
// the prompts seam: the apply rule, the drag wrap, loading by name, the library and the
// generator, saving, and Apply / Restore on a document's image.
#include "app/customfractalform.h"
#include "tests/support/scriptedprompts.h"
#include "app/mainsettings.h"
#include "app/mandelform.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/imagewriters.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/texture.h"
#include "engine/threadmanager.h"
#include "production/imageprocessingform.h"
#include "production/kovrinform.h"
#include "production/texturepreview.h"
#include "production/texturesform.h"

#include "tests/production/texturelibraryfixture.h"
#include "tests/support/windowtest.h"
#include "tests/testpaths.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A document that counts its renders and recolourings.
class CountingDoc : public TNullFractal
{
public:
    // Each override only bumps its counter and draws nothing, so a test can tell whether a texture
    // change reached the document as a full render or as a recolour.
    int calculations = 0, recolourings = 0;
    void Calculate() override { ++calculations; }
    void Recolor() override { ++recolourings; }
};

// Format_RGB888 has no alpha channel, so every pixel of the picture is exactly the colour c.
QImage Solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    return img;
}

// Adapts a QImage to the row source the GIF writer reads. The picture is converted to RGB888 once,
// in the constructor, so ReadRow can take pixels straight from it.
class Rows : public TRowSource
{
public:
    explicit Rows(const QImage &i) : img(i.convertToFormat(QImage::Format_RGB888)) {}
    int32_t Width() const override { return img.width(); }
    int32_t Height() const override { return img.height(); }
    // The caller's buffer must hold at least 3 * Width() bytes, and y must lie in [0, Height()).
    // Each pixel is written as blue, green, red.
    void ReadRow(int32_t y, uint8_t *bgr) const override
    {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            bgr[3 * x] = uint8_t(qBlue(p));
            bgr[3 * x + 1] = uint8_t(qGreen(p));
            bgr[3 * x + 2] = uint8_t(qRed(p));
        }
    }
    QImage img;
};

// With kept float data, every change recolours whatever the preview box says. Without it, a change
// renders only while the preview is on; with the preview off it is left pending.
TEST(TextureRules, ApplyRule)
{
    struct Case { bool floats, preview; TTextureApply expected; } cases[] = {
        {false, true, TTextureApply::Calculate},
        {true, false, TTextureApply::Recolor},
        {true, true, TTextureApply::Recolor},
        {false, false, TTextureApply::Pending},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextureApplyAction(c.floats, c.preview), c.expected) << c.floats << c.preview;
}

TEST(TextureRules, DragWrap)
{
    // The result keeps the sign of the shift and lies within ±size. 150 on 64 gives 150 - 128 =
    // 22, and 1000 on 3 gives 1000 - 333*3 = 1. A non-zero multiple maps to ±size rather than 0,
    // so 128 gives 64 and -64 stays -64. A size of 0 gives 0.
    struct Case { int shift, size, expected; } cases[] = {
        {150, 64, 22}, {64, 64, 64}, {65, 64, 1}, {128, 64, 64}, {0, 64, 0},
        {-150, 64, -22}, {-64, 64, -64}, {-129, 64, -1}, {5, 0, 0}, {1000, 3, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapTextureShift(c.shift, c.size), c.expected) << c.shift << " " << c.size;
}

// The same 6x4 picture is saved in five formats. Each copy must read back as RGB888 with its
// colour intact, within a tolerance that covers JPEG loss.
TEST(TextureRules, ReadsPicturesByName)
{
    QTemporaryDir dir;
    const QImage pic = Solid(6, 4, qRgb(200, 40, 10));
    ASSERT_TRUE(pic.save(dir.filePath("a.bmp"), "BMP"));
    ASSERT_TRUE(pic.save(dir.filePath("b.png"), "PNG"));
    ASSERT_TRUE(pic.save(dir.filePath("c.jpeg"), "JPEG", 100));
    ASSERT_TRUE(pic.save(dir.filePath("d.JPG"), "JPEG", 100));
    ASSERT_TRUE(WriteGifFile(Rows(pic), dir.filePath("e.gif"), 0, 0, nullptr));
    // PNG content saved under a .bmp name.
    ASSERT_TRUE(pic.save(dir.filePath("png-inside.bmp"), "PNG"));
    QFile bad(dir.filePath("broken.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file starts with the PNG signature but carries text after it, so reading fails after the
    // signature check.
    bad.write("\x89PNG\r\n\x1a\nnot really a picture");
    bad.close();
    // Red and green are checked within 6 because JPEG is lossy even at quality 100. The mixed-case
    // "d.JPG" shows that the extension match ignores case.
    for (const char *name : {"a.bmp", "b.png", "c.jpeg", "d.JPG", "e.gif"}) {
        const QImage img = ReadTexturePicture(dir.filePath(name));
        EXPECT_EQ(img.size(), QSize(6, 4)) << name;
        EXPECT_EQ(img.format(), QImage::Format_RGB888);
        EXPECT_NEAR(qRed(img.pixel(2, 2)), 200, 6) << name;
        EXPECT_NEAR(qGreen(img.pixel(2, 2)), 40, 6) << name;
    }
    // The reader follows the name: a PNG named .bmp goes to the bitmap reader and fails.
    EXPECT_THROW(ReadTexturePicture(dir.filePath("png-inside.bmp")), std::runtime_error);
    EXPECT_THROW(ReadTexturePicture(dir.filePath("broken.png")), std::runtime_error);
    // A file that does not exist throws in the same way as an unreadable one.
    EXPECT_THROW(ReadTexturePicture(dir.filePath("missing.gif")), std::runtime_error);
}

// Each test gets a fresh profile folder in a temporary directory and an empty "lib"
// texture-library folder. Kovrin.dll exists only after WriteLibrary. The toolkit form is bound to
// a 30x20 counting document.
class Toolkit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitWindowMessages();
        ResetMainSettings();
        ASSERT_TRUE(dir.isValid());
        ProfileFolder = dir.path() + QStringLiteral("/");
        QDir(dir.path()).mkdir(QStringLiteral("lib"));
        SetTextureLibraryFolder(dir.filePath(QStringLiteral("lib")));
        // 30x20 is chosen so that generated textures show the rounding up to 32x20.
        doc.SetFractalSize(30, 20);
        form = std::make_unique<TTexturesForm>(nullptr, &doc);
        form->show();
    }
    void TearDown() override
    {
        // The form is destroyed before the library folder and settings are reset, so it never runs
        // against cleared globals.
        form.reset();
        SetTextureLibraryFolder(QString());
        ResetMainSettings();
    }
    // The saved file's suffix picks its format. The scripted prompts answer the form's file
    // request with that path, and Load reads it from there.
    void Load(const QImage &pic, const char *name = "t.png")
    {
        ASSERT_TRUE(pic.save(dir.filePath(name)));
        prompts.file(dir.filePath(name));
        form->Load();
    }
    // The form checks for the library when it is shown, so tests call hide and show after writing
    // the file.
    void WriteLibrary(const QByteArray &bytes)
    {
        QFile f(dir.filePath(QStringLiteral("lib/Kovrin.dll")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    CountingDoc doc;
    std::unique_ptr<TTexturesForm> form;
};

// Loading a 64x32 picture sets the shift ranges to ±width and ±height. With the preview off, Alpha
// changes the texture at once but starts no render, which leaves the form pending. Ticking the
// preview renders once and clears the pending state. From then on, each change renders again.
TEST_F(Toolkit, ChangesWaitForPreviewWithoutKeptFloats)
{
    EXPECT_TRUE(form->PreviewBox->isEnabled());
    Load(Solid(64, 32, qRgb(9, 8, 7)));
    EXPECT_EQ(doc.Texture->Width(), 64);
    EXPECT_EQ(form->ShiftX->minimum(), -64);
    EXPECT_EQ(form->ShiftY->maximum(), 32);
    EXPECT_EQ(form->Preview->toolTip(), QStringLiteral("64x32"));
    form->Alpha->setValue(35);
    EXPECT_EQ(doc.Texture->Opacity(), 35);
    EXPECT_EQ(doc.calculations + doc.recolourings, 0);
    EXPECT_TRUE(form->Pending());
    form->PreviewBox->setChecked(true); // renders once
    EXPECT_EQ(doc.calculations, 1);
    EXPECT_FALSE(form->Pending());
    form->MergeMode->setCurrentIndex(8);
    EXPECT_EQ(doc.Texture->BlendMode(), 8);
    EXPECT_EQ(doc.calculations, 2);
    EXPECT_EQ(doc.recolourings, 0);
}

// Hiding and showing the form makes it read KeepFloatData again, which disables the preview box.
// The three recolourings come from the load, the Infinity toggle and the vertical shift, with no
// full render.
TEST_F(Toolkit, KeptFloatsRecolourEveryChange)
{
    doc.KeepFloatData = true;
    form->hide();
    form->show();
    EXPECT_FALSE(form->PreviewBox->isEnabled());
    Load(Solid(8, 8, qRgb(1, 2, 3)));
    form->InfinityOnly->setChecked(!form->InfinityOnly->isChecked());
    form->ShiftY->setValue(-3);
    EXPECT_EQ(doc.Texture->OffsetY(), -3);
    EXPECT_EQ(doc.recolourings, 3);
    EXPECT_EQ(doc.calculations, 0);
    EXPECT_FALSE(form->Pending());
}

// A picture that cannot be read is reported as an error message through the prompts. The old
// texture and its preview stay, and no override cursor is left set.
TEST_F(Toolkit, UnreadablePictureKeepsTextureAndCursor)
{
    Load(Solid(16, 16, qRgb(50, 60, 70)));
    QFile bad(dir.filePath("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    bad.close();
    prompts.file(dir.filePath("bad.jpg"));
    form->LoadButton->click();
    ASSERT_FALSE(prompts.calls().empty());
    EXPECT_EQ(prompts.calls().back().kind, ScriptedPrompts::Call::Message);
    EXPECT_EQ(prompts.calls().back().icon, PromptIcon::Error);
    EXPECT_EQ(doc.Texture->Width(), 16);
    EXPECT_EQ(form->Preview->Picture().size(), QSize(16, 16));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The shift is measured from the press point and then wrapped. Pressing at x=100 and moving to -50
// gives 150, which wraps to 22. Moving to (36,74) gives 100-36=64 and 10-74=-64, and both stay as
// they are.
TEST_F(Toolkit, DraggingWrapsTheShift)
{
    Load(Solid(64, 64, qRgb(1, 1, 1)));
    Mouse(form->Preview, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(100, 10));
    Mouse(form->Preview, QEvent::MouseMove, Qt::LeftButton, QPoint(-50, 10));
    EXPECT_EQ(form->ShiftX->value(), 22);
    EXPECT_EQ(doc.Texture->OffsetX(), 22);
    Mouse(form->Preview, QEvent::MouseMove, Qt::LeftButton, QPoint(36, 74));
    EXPECT_EQ(doc.Texture->OffsetX(), 64);
    EXPECT_EQ(doc.Texture->OffsetY(), -64);
    Mouse(form->Preview, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(36, 74));
    // The move after the release carries no button, so the shift must not change.
    Mouse(form->Preview, QEvent::MouseMove, Qt::NoButton, QPoint(0, 0));
    EXPECT_EQ(doc.Texture->OffsetX(), 64); // no drag after the release
}

// The save file is MV_tex.bmp in the profile folder. It is written as BMP, and Clear drops the
// picture and resets the shift. A Save with no picture writes no file.
TEST_F(Toolkit, SavesToTheProfileFolderAndClears)
{
    const QString saved = dir.filePath(QStringLiteral("MV_tex.bmp"));
    EXPECT_EQ(TextureSaveFile(), saved);
    Load(Solid(12, 10, qRgb(30, 60, 90)));
    form->Save();
    const QImage back(saved, "BMP");
    ASSERT_EQ(back.size(), QSize(12, 10));
    EXPECT_EQ(back.pixel(3, 3), qRgb(30, 60, 90));
    QFile::remove(saved);
    form->ShiftX->setValue(5);
    form->Clear();
    EXPECT_FALSE(doc.Texture->HasPicture());
    EXPECT_EQ(form->ShiftX->value(), 0);
    EXPECT_EQ(doc.Texture->OffsetX(), 0);
    form->Save();
    EXPECT_FALSE(QFile::exists(saved)); // nothing to save
}

// The message names the document. The form empties only its own preview and shift range, and the
// document's texture is kept.
TEST_F(Toolkit, TextureClearedMessageEmptiesThePreviewOnly)
{
    Load(Solid(12, 10, qRgb(30, 60, 90)));
    PerformUmMessage(form.get(), UM_TEXTURE_CLEARED, reinterpret_cast<qintptr>(&doc));
    EXPECT_TRUE(form->Preview->Picture().isNull());
    EXPECT_EQ(form->ShiftX->maximum(), 0);
    EXPECT_TRUE(doc.Texture->HasPicture());
}

// With no library file, one message is shown and the library button is disabled. With an
// unreadable file, an error message comes first and then the dialog (call 3). The dialog's
// generator still works there, and its result goes to the document.
TEST_F(Toolkit, LibraryMissingOrUnreadable)
{
    form->Library();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].caption, QStringLiteral("Morvelle"));
    EXPECT_EQ(prompts.calls()[0].text, QStringLiteral("Texture library (Kovrin.DLL) not found !"));
    EXPECT_FALSE(form->LibraryButton->isEnabled());

    WriteLibrary("not a library");
    // GenerationSeed is static and outlives the test, so every test that generates sets it first
    // to get repeatable pictures.
    TKovrinForm::GenerationSeed = [] { return 5u; };
    prompts.dialog([](QDialog &d) {
        auto &k = static_cast<TKovrinForm &>(d);
        EXPECT_FALSE(k.HasLibrary());
        EXPECT_EQ(k.Textures->count(), 0);
        k.Generate(); // the generator still works
        return int(QDialog::Accepted);
    });
    form->Library();
    ASSERT_EQ(prompts.calls().size(), 3u);
    EXPECT_EQ(prompts.calls()[1].caption, QStringLiteral("Image processing"));
    EXPECT_EQ(prompts.calls()[1].text, QStringLiteral("Unable to load texture library KOVRIN.DLL !"));
    // The generated texture has the document's size rounded up to multiples of 4.
    EXPECT_EQ(doc.Texture->Width(), 32);
    EXPECT_EQ(doc.Texture->Height(), 20);
}

// The fixture library holds three one-colour bitmaps of different sizes. Category 2 leaves only
// SKY_DUSK, and accepting the dialog moves the selected 5x4 bitmap into the document.
TEST_F(Toolkit, TakesALibraryTextureByCategory)
{
    using namespace texfixture;
    WriteLibrary(Library({{QStringLiteral("ROCKS"), SolidDib(3, 2, qRgb(200, 100, 50))},
                          {QStringLiteral("SKY_DUSK"), SolidDib(5, 4, qRgb(10, 20, 250))},
                          {QStringLiteral("WATER1"), SolidDib(2, 2, qRgb(0, 128, 255))}}));
    form->hide();
    form->show();
    EXPECT_TRUE(form->LibraryButton->isEnabled());
    EXPECT_TRUE(form->OpenLibraryItem->isEnabled());
    prompts.dialog([](QDialog &d) {
        auto &k = static_cast<TKovrinForm &>(d);
        EXPECT_EQ(k.Textures->count(), 3);
        EXPECT_EQ(k.Picture().size(), QSize(3, 2)); // the first entry is shown
        k.SetCategory(2);
        EXPECT_EQ(k.Textures->count(), 1);
        EXPECT_EQ(k.Textures->item(0)->text(), QStringLiteral("SKY_DUSK"));
        return int(QDialog::Accepted);
    });
    form->Library();
    EXPECT_EQ(doc.Texture->Width(), 5);
    // Masking with 0xFFFFFF drops the alpha byte, so only the RGB values are compared.
    EXPECT_EQ(doc.Texture->ToImage().pixel(1, 1) & 0xFFFFFF, qRgb(10, 20, 250) & 0xFFFFFF);
    EXPECT_EQ(form->Preview->toolTip(), QStringLiteral("5x4"));
    // Cancel keeps the texture.
    prompts.dialog([](QDialog &) { return int(QDialog::Rejected); });
    form->Library();
    EXPECT_EQ(doc.Texture->Width(), 5);
}

// The build folder holds no library file, yet the button is enabled. The dialog still lists at
// least six 256x256 textures with HasLibrary false. Categories 1 to 3 are each non-empty, and
// their counts add up to the whole list.
TEST_F(Toolkit, TheShippedLibraryListsAppliesAndGenerates)
{
    // The library the build draws beside the programs.
    SetTextureLibraryFolder(QStringLiteral(MV_BIN_DIR));
    ASSERT_FALSE(QFileInfo::exists(TextureLibraryFile())) << "no outside library in the build";
    form->hide();
    form->show();
    EXPECT_TRUE(form->LibraryButton->isEnabled());
    EXPECT_TRUE(form->OpenLibraryItem->isEnabled());
    TKovrinForm::GenerationSeed = [] { return 7u; };
    QImage chosen;
    prompts.dialog([&](QDialog &d) {
        auto &k = static_cast<TKovrinForm &>(d);
        EXPECT_FALSE(k.HasLibrary());
        const int all = k.Textures->count();
        EXPECT_GE(all, 6);
        EXPECT_EQ(k.Textures->currentRow(), 0);
        EXPECT_EQ(k.Picture().size(), QSize(256, 256)); // the first entry is shown
        int inCategories = 0;
        for (int category = 1; category <= 3; ++category) {
            k.SetCategory(category);
            EXPECT_GT(k.Textures->count(), 0) << category;
            inCategories += k.Textures->count();
            for (int row = 0; row < k.Textures->count(); ++row) {
                k.Textures->setCurrentRow(row);
                EXPECT_EQ(k.Picture().size(), QSize(256, 256)) << k.Textures->item(row)->text().toStdString();
            }
        }
        EXPECT_EQ(inCategories, all);
        k.SetCategory(2); // Sky
        k.Textures->setCurrentRow(k.Textures->count() - 1);
        chosen = k.Picture();
        return int(QDialog::Accepted);
    });
    form->LibraryButton->click();
    ASSERT_FALSE(chosen.isNull());
    EXPECT_EQ(doc.Texture->Width(), 256);
    EXPECT_EQ(doc.Texture->ToImage().pixel(17, 33) & 0xFFFFFF, chosen.pixel(17, 33) & 0xFFFFFF);
    EXPECT_EQ(form->Preview->toolTip(), QStringLiteral("256x256"));

    // Each generator through the dialog's popup, then "Generate clouds..." with the last one.
    std::vector<QImage> generated;
    // Each checkable menu item with data 1 to 5 runs its generator, stores its type as LastClouds
    // and clears the list selection. With a new seed, Generate must then give a picture other than
    // the last one.
    prompts.dialog([&](QDialog &d) {
        auto &k = static_cast<TKovrinForm &>(d);
        const QList<QAction *> items = k.GeneratorMenu->actions();
        for (int type = 1; type <= 5; ++type) {
            const auto it = std::find_if(items.begin(), items.end(),
                                         [type](QAction *a) { return a->isCheckable() && a->data().toInt() == type; });
            if (it == items.end()) {
                ADD_FAILURE() << "no item for generator " << type;
                continue;
            }
            (*it)->trigger();
            EXPECT_EQ(MainSettings().LastClouds, type);
            EXPECT_EQ(k.Textures->currentRow(), -1); // the list loses its selection
            generated.push_back(k.Picture());
        }
        TKovrinForm::GenerationSeed = [] { return 8u; };
        k.GenerateButton->click();
        EXPECT_NE(k.Picture(), generated.back()); // other offsets
        generated.push_back(k.Picture());
        return int(QDialog::Accepted);
    });
    form->OpenLibraryItem->trigger();
    ASSERT_EQ(generated.size(), 6u);
    for (size_t i = 0; i < generated.size(); ++i) {
        // The document is 30x20, so every generated picture is 32x20. The first five must differ
        // from one another, and the sixth must differ from all five.
        EXPECT_EQ(generated[i].size(), QSize(32, 20)) << i; // the image size rounded up to fours
        for (size_t j = 0; j < i && j < 5; ++j)
            EXPECT_NE(generated[i], generated[j]) << i << " " << j;
    }
    EXPECT_EQ(doc.Texture->Width(), 32);
    EXPECT_EQ(doc.Texture->ToImage().pixel(5, 5) & 0xFFFFFF, generated.back().pixel(5, 5) & 0xFFFFFF);
}

TEST(TextureLibraryDialog, GeneratorCommands)
{
    ResetMainSettings();
    QTemporaryDir dir;
    SetTextureLibraryFolder(dir.path());
    ScriptedPrompts prompts;
    TKovrinForm::GenerationSeed = [] { return 99u; };
    // 12x8 is already a multiple of 4 in both directions, so the generated picture stays 12x8.
    TKovrinForm k(12, 8);
    EXPECT_EQ(k.Density(), 1500);
    EXPECT_EQ(k.Tint(), qRgb(255, 255, 255));
    k.SetGeneratorType(1);
    EXPECT_EQ(MainSettings().LastClouds, 1);
    const QImage plasma = k.Picture();
    EXPECT_EQ(plasma.size(), QSize(12, 8));
    // Position 1 gives density 500. The picture is made again only when the density popup closes.
    k.SetDensityPosition(1);
    EXPECT_EQ(k.Density(), 500);
    k.DensityPopupClosed();
    EXPECT_NE(k.Picture(), plasma); // another range
    prompts.dialog([](QDialog &d) {
        static_cast<QColorDialog &>(d).setCurrentColor(QColor(0, 0, 0));
        return int(QDialog::Accepted);
    });
    // The scripted colour dialog returns black, and with a black tint every pixel comes out black.
    k.ChooseColor();
    const QImage black = k.Picture();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(black.pixel(x, y) & 0xFFFFFF, 0u);
    SetTextureLibraryFolder(QString());
    ResetMainSettings();
}

// ---- the filters dialog ------------------------------------------------------------------------

TEST(FiltersDialog, ApplyTwiceThenRestore)
{
    ResetMainSettings();
    ScriptedPrompts prompts;
    TNullFractal doc;
    doc.SetFractalSize(5, 3);
    // The pattern (i*29)%251 makes neighbouring bytes differ, so any filter that touches the image
    // shows up as a change.
    for (int64_t i = 0; i < doc.ImageBytes(); ++i)
        doc.Bits[i] = uint8_t((i * 29) % 251);
    const std::vector<uint8_t> original(doc.Bits, doc.Bits + doc.ImageBytes());
    // The stored place positions the dialog when it opens, and the place it was moved to is saved
    // even when the dialog is rejected.
    MainSettings().ImagePPFormLeft = 40;
    MainSettings().ImagePPFormTop = 30;
    bool ran = false;
    prompts.dialog([&](QDialog &d) {
        auto &f = static_cast<TImageProcessingForm &>(d);
        ran = true;
        EXPECT_EQ(f.pos(), QPoint(40, 30));
        EXPECT_TRUE(f.HasRestoreCopy());
        EXPECT_EQ(f.Transformations->currentRow(), 0);
        EXPECT_EQ(f.Saturation->value(), -1);
        f.ApplyButton->click(); // "(None)" and neutral values
        // 15 bytes are the 5 pixels of a row at 3 bytes each. Any bytes past them in a row are not
        // compared.
        for (int row = 1; row < 4; ++row) // the shown rows are unchanged
            EXPECT_TRUE(std::equal(original.begin() + doc.RowBytes() * row,
                                   original.begin() + doc.RowBytes() * row + 15, doc.Bits + doc.RowBytes() * row));
        f.Transformations->setCurrentRow(4); // Smooth
        f.ApplyButton->click();
        const std::vector<uint8_t> once(doc.Bits, doc.Bits + doc.ImageBytes());
        // A second Smooth works on the already smoothed image, so the result changes again.
        // Restore then brings back the copy taken when the dialog opened.
        f.ApplyButton->click();
        EXPECT_NE(std::vector<uint8_t>(doc.Bits, doc.Bits + doc.ImageBytes()), once);
        f.RestoreButton->click();
        EXPECT_EQ(std::vector<uint8_t>(doc.Bits, doc.Bits + doc.ImageBytes()), original);
        f.move(70, 80);
        return int(QDialog::Rejected);
    });
    ShowImageFilters(&doc);
    EXPECT_TRUE(ran);
    // The document takes only a whole image of its own size.
    EXPECT_FALSE(doc.ReplaceImage(original.data(), static_cast<int64_t>(original.size()) - 1));
    EXPECT_TRUE(doc.ReplaceImage(original.data(), static_cast<int64_t>(original.size())));
    EXPECT_EQ(MainSettings().ImagePPFormLeft, 70);
    EXPECT_EQ(MainSettings().ImagePPFormTop, 80);
    ResetMainSettings();
}

// ---- on a real escape-time window ----------------------------------------------------------------

class TexturesOnWindow : public FractalWindowTest
{
protected:
    // Registers the escape-time documents, the Mandelbrot form and the texture tools, then opens a
    // 32x32 Mandelbrot window with its profile in the test's directory.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FractalWindowTest::SetUp());
        RegisterEscapeTimeDocuments();
        RegisterMandelForm();
        RegisterTextureTools();
        DefaultImageWidth = DefaultImageHeight = 32;
        ProfileFolder = dir.path() + QStringLiteral("/");
        form = OpenWindow<T_MandelForm>();
    }
    void TearDown() override
    {
        FractalWindowTest::TearDown();
        // Unregisters the texture tool window and the filters service so that later tests start
        // without them.
        RegisterToolWindow(TToolWindow::Textures, {});
        RegisterService<IFiltersDialog>(nullptr);
    }
    QPointer<T_MandelForm> form;
};

// UM_TEXTURES opens the toolkit as the window's TexturesForm. A red texture at alpha 100 with
// Infinity off covers the whole picture after the render. Closing the toolkit clears the window's
// pointer to it.
TEST_F(TexturesOnWindow, OpensRecoloursAndCloses)
{
    SendUmMessage(form->Handle(), UM_TEXTURES);
    auto *toolkit = dynamic_cast<TTexturesForm *>(form->TexturesForm.data());
    ASSERT_NE(toolkit, nullptr);
    EXPECT_TRUE(toolkit->windowTitle().startsWith(QStringLiteral("Textures toolkit: ")));
    TCustomFractal *doc = form->Fractal.get();
    const QByteArray before(reinterpret_cast<const char *>(doc->Bits), doc->ImageBytes());
    ASSERT_TRUE(Solid(8, 8, qRgb(255, 0, 0)).save(dir.filePath("red.png")));
    toolkit->LoadPicture(dir.filePath("red.png"));
    toolkit->InfinityOnly->setChecked(false);
    toolkit->Alpha->setValue(100);
    WaitForRender(doc);
    const QByteArray after(reinterpret_cast<const char *>(doc->Bits), doc->ImageBytes());
    EXPECT_NE(before, after);
    EXPECT_EQ(doc->ToImage().pixel(5, 5) & 0xFFFFFF, 0xFF0000u); // all texture at alpha 100
    toolkit->close();
    EXPECT_EQ(form->TexturesForm.data(), nullptr);
}

TEST_F(TexturesOnWindow, FiltersWaitForTheRender)
{
    TCustomFractal *doc = form->Fractal.get();
    bool ran = false;
    prompts.dialog([&](QDialog &d) {
        ran = true;
        auto &f = static_cast<TImageProcessingForm &>(d);
        EXPECT_FALSE(doc->IsRunning());
        EXPECT_TRUE(f.HasRestoreCopy());
        return int(QDialog::Rejected);
    });
    // Starting a render before UM_FILTERS shows that the dialog opens only once the document has
    // stopped, and then with a restore copy.
    doc->Calculate();
    PerformUmMessage(form, UM_FILTERS);
    EXPECT_TRUE(ran);
}

} // namespace
