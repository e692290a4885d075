// Resource and bus-device map sections.
#include <string>

#include "controller/config/tests/cfgstore_fixture.h"

namespace cfgstore {
namespace {

class ResourceSectionTest : public SectionStoreTest {};

// Runs the setters one after another on the same list, so each expected file text depends on all
// the calls before it.
TEST_F(ResourceSectionTest, ResourceSetters) {
  // The record whose ResourceId is text is dropped and logged once; the other three load.
  Write("resources", R"([
    {"ResourceId": 0, "ResourceName": "PDU-7"},
    {"ResourceId": 1001, "ResourceSeverity": "warning", "Description": "probe"},
    {"ResourceId": "1002"},
    {"ResourceId": 3000, "ResourceSeverity": "MAJOR"}
  ])");
  LoadAll();
  ASSERT_EQ(cfg_.Resources.size(), 3u);
  EXPECT_EQ(Logged("Exception caught in cAmbResourceConfig::Load: "), 1);
  cAmbResourceConfig r;
  ASSERT_TRUE(cfg_.GetResourceConfig(1001, r));
  EXPECT_EQ(r.GetSeverity(), 255u);  // kept, but not a severity
  ASSERT_TRUE(cfg_.GetResourceConfig(3000, r));
  EXPECT_EQ(r.GetSeverity(), 1u);
  EXPECT_FALSE(cfg_.GetResourceConfig(42, r));

  // There is no record 2005 yet, so the setter makes one at the end of the list and saves it at
  // once.
  cfg_.SetResourceTag(2005, "Cooler A");
  const AmbJson last = AmbJson::parse(Read("resources")).back();
  EXPECT_EQ(last, AmbJson::parse(R"({"ResourceId": 2005, "ResourceName": "Cooler A"})"));

  // 240 is not a severity. The refused call must leave the update count and the file as they were,
  // since a change in either would look like a new setting.
  const uint32_t before = cAmbConfig::UpdateCount();
  const std::string file = Read("resources");
  EXPECT_FALSE(cfg_.SetResourceSeverity(2005, 240));
  EXPECT_EQ(cAmbConfig::UpdateCount(), before);
  EXPECT_EQ(Read("resources"), file);
  // The number 3 is stored as its word, and that word is what the file carries.
  EXPECT_TRUE(cfg_.SetResourceSeverity(2005, 3));
  ASSERT_TRUE(cfg_.GetResourceConfig(2005, r));
  EXPECT_EQ(r.ResourceSeverity, "INFORMATIONAL");

  // Deleting from the middle keeps the order of the others.
  EXPECT_TRUE(cfg_.DeleteResourceConfig(1001));
  EXPECT_FALSE(cfg_.DeleteResourceConfig(1001));
  // 0 is an ordinary resource id here: the setter finds the existing record and does not append a
  // second one.
  cfg_.SetResourceDescription(0, "Main PDU");
  EXPECT_EQ(Read("resources"), R"([
    {
        "Description": "Main PDU",
        "ResourceId": 0,
        "ResourceName": "PDU-7"
    },
    {
        "ResourceId": 3000,
        "ResourceSeverity": "MAJOR"
    },
    {
        "ResourceId": 2005,
        "ResourceName": "Cooler A",
        "ResourceSeverity": "INFORMATIONAL"
    }
])");
}

// A member name is a decimal code, then optionally ":type" and "-name". A dash inside a type that
// ends in ".json" belongs to the type, so "517:cooler-v2.json-RowA" splits into 517,
// "cooler-v2.json" and "RowA".
TEST_F(ResourceSectionTest, ModbusDeviceMapNames) {
  struct Case {
    const char* member;
    uint32_t code;
    const char* type;  // nullptr: no type stored
    const char* name;
  } cases[] = {
      {"261:Carel-Rack1", 261, "Carel", "Rack1"},
      {"517:cooler-v2.json-RowA", 517, "cooler-v2.json", "RowA"},
      {"517:cooler-v2.json", 517, "cooler-v2.json", ""},
      {"517", 517, nullptr, ""},
      {"518-Door", 518, nullptr, "Door"},
      // Device names read from registers may hold ".json-": they never reach into the type.
      {"261-Brisald AC/1:5 (x.json-y)", 261, nullptr, "Brisald AC/1:5 (x.json-y)"},
      {"261:Brisald-Brisald AC/1:5 (x.json-y)", 261, "Brisald", "Brisald AC/1:5 (x.json-y)"},
      {"261:QHV30-.json/1:5", 261, "QHV30", ".json/1:5"},
      {"517:cooler.json-Cooler x.json-y/2:5", 517, "cooler.json", "Cooler x.json-y/2:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // The member goes into the JSON text as it stands, so a new case must not need escaping.
    Write("modbus_device_map", std::string("{\"") + c.member + "\": 12}");
    LoadAll();
    const cAmbModbusDeviceMapConfig& m = cfg_.ModbusDeviceMap;
    ASSERT_EQ(m.Devices.count(c.code), 1u);
    EXPECT_EQ(m.Devices.at(c.code), 12u);
    // A code without a name still has an entry in Names, with empty text; a code without a type
    // has none in Types.
    EXPECT_EQ(m.Names.at(c.code), c.name);
    if (c.type == nullptr) {
      EXPECT_EQ(m.Types.count(c.code), 0u);
    } else {
      EXPECT_EQ(m.Types.at(c.code), c.type);
    }
    // Written back under the same member name.
    ASSERT_TRUE(cfg_.SaveModbusDeviceMap());
    // The split has to be reversible. If a part were cut in the wrong place, a save could rename
    // the member and the device would lose its mapping.
    EXPECT_TRUE(AmbJson::parse(Read("modbus_device_map")).contains(c.member));
  }
}

// Goes from no file and an empty file, which both leave the three default interfaces, to a full
// file and then to unusable members.
TEST_F(ResourceSectionTest, ModbusDeviceMapFile) {
  LoadAll();
  EXPECT_EQ(cfg_.ModbusDeviceMap.Interfaces,
            (std::vector<std::string>{"19200:E:8:1", "19200:E:8:1", "19200:E:8:1"}));
  EXPECT_TRUE(cfg_.ModbusDeviceMap.Devices.empty());

  Write("modbus_device_map", "");
  LoadAll();
  EXPECT_EQ(cfg_.ModbusDeviceMap.Interfaces.size(), 3u);

  // Interface9 makes the list nine long. Numbers 1 and 3 keep their defaults, 4 to 8 are filled
  // with empty text, and the save writes all nine.
  Write("modbus_device_map", R"({"Interface2": "9600:N:8:2", "Interface9": "192.0.2.80:502",
                                "261:Carel-Rack1": 12, "2049:heatx.json": 13})");
  LoadAll();
  ASSERT_TRUE(cfg_.SaveModbusDeviceMap());
  EXPECT_EQ(Read("modbus_device_map"), R"({
    "2049:heatx.json": 13,
    "261:Carel-Rack1": 12,
    "Interface1": "19200:E:8:1",
    "Interface2": "9600:N:8:2",
    "Interface3": "19200:E:8:1",
    "Interface4": "",
    "Interface5": "",
    "Interface6": "",
    "Interface7": "",
    "Interface8": "",
    "Interface9": "192.0.2.80:502"
})");

  // Members that cannot be parsed stop the reading, nothing crashes and no
  // huge interface list is built.
  for (const char* bad : {R"({"Carel-1": 3})", R"({"Interface": "x"})", R"({"Interface0": "x"})",
                          R"({"Interface4000000000": "x"})", R"({"Interface99999": "x"})",
                          R"({"99999999999": 1})", R"({"261": "12"})", R"({"Interface1": 5})"}) {
    SCOPED_TRACE(bad);
    ClearLog();
    Write("modbus_device_map", bad);
    LoadAll();
    // The texts fail for different reasons: no leading code, a missing, zero or too large
    // interface number, a code beyond 32 bits (99999999999 is above 4294967295), or a value of the
    // wrong type.
    EXPECT_EQ(Logged("Exception caught in cAmbModbusDeviceMapConfig::Load: "), 1);
    EXPECT_LE(cfg_.ModbusDeviceMap.Interfaces.size(), 3u);
  }
}

TEST_F(ResourceSectionTest, W1ResourceMap) {
  // The fraction of 4.9 is cut, and the save below writes 4, so it does not come back.
  Write("w1_resource_map", R"({"28-0000075a1b2c": 3, "29-00000012ab": 4.9})");
  LoadAll();
  EXPECT_EQ(cfg_.W1ResourceMap.Map.at("28-0000075a1b2c"), 3u);
  EXPECT_EQ(cfg_.W1ResourceMap.Map.at("29-00000012ab"), 4u);
  cfg_.W1ResourceMap.Map["3A-00000001"] = 5;
  ASSERT_TRUE(cfg_.SaveW1ResourceMap());
  EXPECT_EQ(Read("w1_resource_map"), R"({
    "28-0000075a1b2c": 3,
    "29-00000012ab": 4,
    "3A-00000001": 5
})");

  // Members before a bad one stay.
  Write("w1_resource_map", R"({"a": 1, "b": "two", "c": 3})");
  LoadAll();
  // "c" is valid but comes after the bad "b", so it is not read.
  EXPECT_EQ(cfg_.W1ResourceMap.Map.size(), 1u);
  EXPECT_EQ(Logged("Exception caught in cAmbW1ResourceMapConfig::Load: "), 1);
  ClearLog();
  // An empty array is reported here, whereas the outlet maps accept one without a message.
  Write("w1_resource_map", "[]");
  LoadAll();
  EXPECT_EQ(Logged("Exception caught in cAmbW1ResourceMapConfig::Load: "), 1);
}

}  // namespace
}  // namespace cfgstore
