/*
 * Checks that SysPath puts the root before absolute paths only, without doubling the slash, and
 * that AMB_ROOT supplies the root once the set one is empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/amb_platform.h"

TEST(PlatformRoot, PrefixesAbsolutePathsOnly) {
  amb::SetPlatformRoot("/tmp/rootA/");
  EXPECT_EQ(amb::SysPath("/var/nvdata/config/"), "/tmp/rootA/var/nvdata/config/");
  EXPECT_EQ(amb::SysPath("relative/x"), "relative/x");
  EXPECT_FALSE(amb::IsDefaultRoot());
  amb::SetPlatformRoot("");
  setenv("AMB_ROOT", "/srv/r", 1);
  EXPECT_EQ(amb::SysPath("/tmp/AmbrelController"), "/srv/r/tmp/AmbrelController");
  // An empty variable counts as no root.
  setenv("AMB_ROOT", "", 1);
  EXPECT_EQ(amb::SysPath("/tmp/AmbrelController"), "/tmp/AmbrelController");
  EXPECT_TRUE(amb::IsDefaultRoot());
  unsetenv("AMB_ROOT");
}
