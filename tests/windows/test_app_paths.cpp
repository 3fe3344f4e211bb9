/*
 * Checks that the data search path has at least two entries and starts with an existing folder,
 * that the configuration file path ends in Aurivo.config, and that an unknown data item gives an
 * empty result.
 */
#include "app_paths.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(AppPaths, UserFoldersExistAndComeFirst) {
    const QStringList path = aurivo::DataSearchPath();
    ASSERT_GE(path.size(), 2);
    EXPECT_TRUE(QFileInfo(path.front()).isDir());
    EXPECT_TRUE(aurivo::ConfigurationFile().endsWith(QStringLiteral("Aurivo.config")));
    EXPECT_TRUE(aurivo::FindDataItem(QStringLiteral("no-such-item")).isEmpty());
}
