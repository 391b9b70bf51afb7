#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/ProductIdentity.h"

// The forms stored files and hosts rely on, all derived from the one version the build sets.
TEST (ProductIdentity, DerivedFormsMatchWhatFilesAndHostsStore)
{
    EXPECT_EQ (ProductIdentity::displayName(), "QM Plovix");
    EXPECT_EQ (ProductIdentity::shortName(), "Plovix");
    EXPECT_EQ (ProductIdentity::maker(), "Quillmoor Software");
    EXPECT_EQ (ProductIdentity::version(), "8.2.8");
    EXPECT_EQ (ProductIdentity::storedVersion(), "8.28");
    EXPECT_EQ (ProductIdentity::storedVersionNumber(), 8.28f);
    EXPECT_EQ (ProductIdentity::parameterVersionHint, 828);
}
