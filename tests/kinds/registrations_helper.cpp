// Every kinds test program starts with the document and window kinds registered, as mv does.
#include "app/mandelform.h"
#include "engine/mandelfractal.h"
#include "engine/orbitfractal.h"
#include "kinds/kindsmodules.h"

#include <gtest/gtest.h>

namespace {
class Registrations : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterEscapeTimeDocuments();
        RegisterOrbitDocuments();
        RegisterMandelForm();
        RegisterKindsModules();
    }
};
[[maybe_unused]] ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Registrations);
} // namespace
