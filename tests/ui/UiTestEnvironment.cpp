#include "core/SharedRes.h"
#include "ui/ProductLookAndFeelSetup.h"

#include <gtest/gtest.h>

namespace
{

/** The user interface's tests build their shared resources with the product's looks,
    as the application does. */
struct ProductLooksEnvironment : ::testing::Environment
{
    void SetUp() override       { SharedRes::setProductLookAndFeelFactory (&registerProductLookAndFeels); }
    void TearDown() override    { SharedRes::setProductLookAndFeelFactory (nullptr); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new ProductLooksEnvironment);

} // namespace
