// Every engine test program starts with the document kinds registered, as the program does.
#include "engine/mandelfractal.h"

#include <gtest/gtest.h>

namespace {
class Registrations : public ::testing::Environment
{
public:
    void SetUp() override { RegisterEscapeTimeDocuments(); }
};
[[maybe_unused]] ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Registrations);
} // namespace
