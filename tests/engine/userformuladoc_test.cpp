// A spot file with a user formula: opened after the user's consent, compiled with the real
// compiler and rendered like the built-in formula it spells out.
#include "escapedocfixtures.h"
#include "tests/support/scriptedprompts.h"

#include "engine/compilercheck.h"
#include "engine/libmanager.h"
#include "engine/mandelfractal.h"
#include "engine/prompts.h"
#include "tests/testpaths.h"

namespace {

class UserFormulaDocument : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        savedUnits = FormulaCompilerUnits;
        FormulaCompilerUnits.clear(); // the units lie in the program folder, not beside the test
        ForgetApprovedUserFormulaTexts();
        StartFormulaLibraries(QStringLiteral(MV_BIN_DIR));
    }
    void TearDown() override
    {
        StopFormulaLibraries();
        FormulaCompilerUnits = savedUnits;
        ForgetApprovedUserFormulaTexts();
    }
    QStringList savedUnits;
};

TEST_F(UserFormulaDocument, SpotFileOpensAfterConsentAndRenders)
{
    {
        TMandelFractal a(nullptr);
        a.SetSize(14, 10);
        a.SetPrecision(3);
        a.Params.MaxIter = 60;
        a.SetFormulaText(DefaultUserFormulaText());
        a.SetView(3000, -2.2L, 1.3L, 3.1L);
        WaitForRender(a);
        ASSERT_GT(a.LibKey, 0);
        a.SaveToFile(path("user.frs"), 14, 10);
    }
    ASSERT_TRUE(LibManager()->Records().empty()); // the last release unloaded it
    ForgetApprovedUserFormulaTexts();

    ScriptedPrompts p;
    p.answer(PromptAnswer::Yes);
    TMandelFractal d(nullptr);
    d.SetSize(14, 10);
    d.LoadFromFile(path("user.frs"));
    WaitForRender(d);
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].text, UserFormulaQuestion());
    ASSERT_GT(d.LibKey, 0);
    EXPECT_EQ(d.GetNumber(), 3000);
    EXPECT_EQ(ImageOf(d), ExpectedMandelImage<long double>(*d.Palette, -2.2L, 1.3L, 3.1L, 14, 16, 12,
                                                           d.Params.BailOut, 60));
}

} // namespace
