/*
 * Checks that a default-built odbcSettings has an empty DSN name.
 */
#include "datasource/OdbcSettings.h"

#include <gtest/gtest.h>

TEST(OdbcSettings, StartsEmpty) {
    const varnel::odbcSettings settings;
    EXPECT_TRUE(settings.strDSNName.empty());
}
