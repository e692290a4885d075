// A sensor's threshold PATCH on the standard simulated board whose
// controller cannot save the setting (its non-volatile partition, a small
// tmpfs, is full): the PATCH answers an error, not 200, and the sensor
// keeps its thresholds.
#include <optional>

#include <gtest/gtest.h>

#include "common/testsupport/small_partition.h"
#include "redfish/tests/redfish_fixture.h"

namespace {

using redfishtest::Answer;

class SensorPatchProcess : public redfishtest::RedfishProcess {
 protected:
  void BeforeController() override { partition_.emplace(root_ + "/var/nvdata", 1 << 20); }
  Json Thresholds(const std::string& sensor) { return Body(sensor).at("Thresholds"); }

  std::optional<amb::testsupport::SmallPartition> partition_;
};

TEST_F(SensorPatchProcess, AThresholdTheControllerCannotSaveIsAnError) {
  if (!partition_->Failure().empty()) GTEST_SKIP() << partition_->Failure();
  StartRedfish();
  const std::string sensor = "/redfish/v1/Chassis/4002/Sensors/412";
  const std::string patch = R"({"Thresholds":{"UpperCritical":{"Reading":250}}})";
  const Json before = Thresholds(sensor);
  ASSERT_TRUE(partition_->Fill());
  const Answer refused = Send("PATCH", sensor, patch);
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.ErrorMessage(), "") << refused.body;
  EXPECT_EQ(Thresholds(sensor).Serialize(), before.Serialize());

  partition_->Empty();
  const Answer saved = Send("PATCH", sensor, patch);
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_NE(Thresholds(sensor).Serialize(), before.Serialize());
}

}  // namespace
