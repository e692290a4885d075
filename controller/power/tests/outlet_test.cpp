// Outlet switching reports changed outlets to the cloud connector's device
// shadow when one is set up (a double here), and only real changes; the
// start-up switch leaves an outlet that was switched meanwhile alone.
#include "controller/power/outlet.h"

#include <gtest/gtest.h>

#include "common/testsupport/test_env.h"

namespace {

// An outlet whose lines have no hardware (dummy GPIO numbers) and whose
// branch detector cannot be read: the command is taken as the state.
std::shared_ptr<cAmbOutlet> DummyOutlet(int number) {
  cAmbOutlet::Wiring wiring;
  wiring.relayOn = std::make_shared<GpioHwAccessor>(GpioHwAccessor::kDummyBase + 1);
  wiring.relayOff = std::make_shared<GpioHwAccessor>(GpioHwAccessor::kDummyBase + 2);
  wiring.detector = std::make_shared<GpioHwAccessor>(GpioHwAccessor::kDummyBase + 3);
  cAmbOutlet::Place place;
  place.number = number;
  place.switchable = true;
  return std::make_shared<cAmbOutlet>(nullptr, wiring, place, cAmbOutlet::kUnknown);
}

TEST(OutletShadow, ChangedOutletsAreReportedOnlyWhenAShadowExists) {
  amb::testsupport::LogCapture log(EAL_ZONE_INFO | EAL_ZONE_ERROR);
  auto outlet = DummyOutlet(5);
  ASSERT_EQ(AmbOutletShadow(), nullptr);
  EXPECT_TRUE(outlet->SwitchOutlet(true, false));
  EXPECT_EQ(outlet->GetState(), cAmbOutlet::kOn);
  EXPECT_FALSE(log.Contains("calling shadow"));

  cAmbOutletShadowLink shadow;
  SetAmbOutletShadow(&shadow);
  EXPECT_TRUE(outlet->SwitchOutlet(false, false));
  EXPECT_EQ(shadow.ChangedOutlets, 1ull << 4);
  EXPECT_TRUE(log.Contains("cAmbOutlet::SwitchOutlet: calling shadow for outlet 5, state 0"));
  shadow.ChangedOutlets = 0;
  EXPECT_TRUE(outlet->SwitchOutlet(false, false));  // already off: nothing to report
  EXPECT_EQ(shadow.ChangedOutlets, 0u);
  SetAmbOutletShadow(nullptr);
}

TEST(OutletStartup, StartupSwitchYieldsToAnEarlierCommand) {
  auto fresh = DummyOutlet(1);
  EXPECT_TRUE(fresh->SwitchAtStartup(true));
  EXPECT_EQ(fresh->GetState(), cAmbOutlet::kOn);

  // Switched off by a user while the start-up sequence still waited.
  auto commanded = DummyOutlet(2);
  EXPECT_TRUE(commanded->SwitchOutlet(false, false));
  EXPECT_FALSE(commanded->SwitchAtStartup(true));
  EXPECT_EQ(commanded->GetState(), cAmbOutlet::kOff);
}

}  // namespace
