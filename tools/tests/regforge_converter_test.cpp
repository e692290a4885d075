// The driver-source generator (its templates and the edge cases of each
// section) and the simulated register reads.
#include <gtest/gtest.h>

#include <sstream>

#include "common/testsupport/test_env.h"
#include "tools/regforge_converter.h"

namespace {

// The source of a description, every register read answering 0.
std::string Source(const std::string& description) {
  // The converter keeps only a reference to this stream, so the stream is declared first and
  // outlives it.
  std::ostringstream out;
  cAmbModbusJsonConverterToText converter(out);
  // Set before parsing, because expressions are evaluated during it: "Reg_1 + 4" then gives 4
  // without any register block.
  converter.SetSimZeros(true);
  std::istringstream in(description);
  AmbJsonMessages errors, warnings;
  // A parse failure comes back as text in place of the source, so the caller's comparison fails
  // and shows the parser's messages.
  if (!converter.ParseStream("dev.json", in, errors, warnings)) {
    std::string text = "parse failed:";
    for (const auto& e : errors) text += " " + e;
    return text;
  }
  EXPECT_TRUE(converter.Convert());
  return out.str();
}

// Both arguments are JSON arrays as text, brackets included.
std::string Described(const std::string& sensors, const std::string& controls = "[]") {
  return R"({"ResourceName": "R", "Sensors": )" + sensors + R"(, "Controls": )" + controls + "}";
}

// Compares the whole source, so a changed space or line order fails here as well. The description
// has no inventory, yet a product area is still created and handed to SetInventory. The minor
// revision is an expression: Reg_1 reads 0, so "Reg_1 + 4" is written as the constant 4. Names
// become numbers, "CoolingUnit" 30 and "Minor" 2, while the resource name goes in as an escaped
// literal.
TEST(RegforgeSource, ResourceAndInventoryOfAnEmptyDescription) {
  const std::string source = Source(R"({"ResourceName": "Door \"X\"", "ResourceFirmwareVersion": {"Major": 3,
    "Minor": "Reg_1 + 4"}, "ResourceEntityType": "CoolingUnit", "ResourceSeverity": "Minor"})");
  EXPECT_EQ(source,
            "m_rpt_entry.ResourceCapabilities =\n\tSAHPI_CAPABILITY_RESOURCE |\n\tSAHPI_CAPABILITY_CONTROL |\n"
            "\tSAHPI_CAPABILITY_INVENTORY_DATA |\n\tSAHPI_CAPABILITY_RDR |\n\tSAHPI_CAPABILITY_SENSOR;\n"
            "m_rpt_entry.ResourceInfo.FirmwareMajorRev = 3;\n"
            "m_rpt_entry.ResourceInfo.FirmwareMinorRev = 4;\n"
            "MakeUnspecifiedEntityPath(m_rpt_entry.ResourceEntity);\n"
            "m_rpt_entry.ResourceEntity.Entry[0].EntityType = 30;\n"
            "m_rpt_entry.ResourceEntity.Entry[0].EntityLocation = (iface * 256) + address;\n"
            "m_rpt_entry.ResourceSeverity = 2;\n"
            "std::string device_name = \"Door \\\"X\\\"\" + eal_string_format(\"/%d:%d\", iface, address);\n"
            "StringToTextBuffer(m_rpt_entry.ResourceTag, device_name);\n\n"
            "\nstd::shared_ptr<cAmbSyntheticFruInfo> fru_info = std::make_shared<cAmbSyntheticFruInfo>(m_resource_id);\n"
            "cHpiIdrAreaPointer product_area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, "
            "SAHPI_TRUE);\n"
            "fru_info->AddArea(product_area);\n"
            "SetInventory(fru_info);\n");
}

// Names and severities go into two parallel lists, so a state and its severity share a position:
// "Closed" with 4 for "OK", "Open" with the given 1. A type without states is still added, with
// both lists empty.
TEST(RegforgeSource, SensorTypesComeFirst) {
  const std::string source = Source(R"({"ResourceName": "R", "SensorTypes": [
    {"Name": "Door", "Id": 330, "States": [{"Name": "Closed", "Severity": "OK"}, {"Name": "Open", "Severity": 1}]},
    {"Name": "None", "Id": 331}]})");
  // rfind with position 0 can match only at the start, so this tests a prefix. The last line of
  // the expected text shows that the RPT entry follows straight after the closing brace.
  EXPECT_EQ(source.rfind("auto user_list = cAmbHpiGlobal::Instance().GetSensorUserTypeListPtr();\n"
                         "if (user_list) {\n"
                         "   user_list->AddSensorBuiltInType(\"Door\", 330, {\n"
                         "      \"Closed\",\n      \"Open\"\n   }, {\n      4,\n      1\n   });\n"
                         "   user_list->AddSensorBuiltInType(\"None\", 331, {\n\n   }, {\n\n   });\n"
                         "}\nm_rpt_entry.ResourceCapabilities =\n",
                         0),
            0u)
      << source;
}

// Pieces that the source holds one after the other, and pieces it lacks.
struct Case {
  const char* what;
  std::string description;
  // Each piece is searched for after the end of the one before, so their order counts, while other
  // source may stand between them.
  std::vector<std::string> pieces;
  std::vector<std::string> absent = {};
};

// One counter numbers the signals, and the number is part of each variable name because the
// statements share one constructor. In the expression case the three binary sensors take 0 to 2,
// so the fourth sensor is sig_3 with expr_3, expr_builder_3 and errors_3. Its signal is made
// inside the if, so an expression that does not build or resolve adds none. Bias and unit modifier
// get their own calls there; the value sensor case checks that these are left out when the
// description gives neither.
TEST(RegforgeSource, SignalTemplates) {
  // Some expected values are derived. A binary sensor is a bit mask of one bit, so StartBit 4 is
  // written as 4,4. Entity entries are written last first: CoolingUnit 1, Fan 2 gives a call with
  // 65548,2 and then one with 30,1, and prepending restores the stored order. A discrete control
  // with three states gets the upper limit 3.000000, and its default "b" becomes the position
  // 1.000000. An analog output type is a plain 2 without units, a two-part macro with units, and
  // the full macro with a percentage.
  const Case cases[] = {
      {"sensors are numbered before controls",
       Described(R"([{"Name": "A", "Type": "Regular", "SensorType": 1, "Register": 1},
                     {"Name": "B", "Type": "Regular", "SensorType": 1, "Register": 2}])",
                 R"([{"Name": "C", "ControlType": "Digital", "Register": 3}])"),
       {"auto sig_0 = std::make_shared<cAmbModbusSensorSignal>(*this, \"A\",\n", "AddSignal(sig_0);\n",
        "auto sig_1 = std::make_shared<cAmbModbusSensorSignal>(*this, \"B\",\n", "AddSignal(sig_1);\n",
        "auto sig_2 = std::make_shared<cAmbModbusControlSignal>(*this, \"C\", 3,\n", "AddSignal(sig_2);\n"}},
      {"expression sensor",
       Described(R"([{"Name": "A", "Type": "Binary", "SensorType": 1, "EventCategory": 1, "Register": 1},
                     {"Name": "B", "Type": "Binary", "SensorType": 1, "EventCategory": 1, "Register": 2},
                     {"Name": "C", "Type": "Binary", "SensorType": 1, "EventCategory": 1, "Register": 3},
                     {"Name": "Sum", "Type": "Regular", "SensorType": 2, "Expression": "Reg_1 + Input_2",
                      "Resolution": 0.5, "Bias": 2, "BaseUnitsModifier": -1, "Units1": 4,
                      "EntityPath": [{"Type": "Fan", "Instance": 7}]}])"),
       {"\ncAmbModbusJsonExpression expr_3;\n"
        "cHpdlExpressionBuilder expr_builder_3(expr_3,\"Reg_1 + Input_2\");\n"
        "int err_cnt_3, warn_cnt_3;\n"
        "std::string errors_3, warnings_3,unresolved_3;\n"
        "if (expr_builder_3.Build(err_cnt_3, warn_cnt_3, errors_3, warnings_3) && expr_3.Resolve(unresolved_3)) {\n"
        "   auto sig_3 = std::make_shared<cAmbModbusExpressionSensorSignal>(*this, \"Sum\",\n"
        "      expr_3,0,2,0,0.000000,0.000000,0.500000,1,\n"
        "      2,4,0,0);\n"
        "   sig_3->SetBias(2.000000);\n"
        "   sig_3->SetBaseUnitModifier(-1);\n"
        "sig_3->PrependRdrEntity(65548,7);\n"
        "   AddSignal(sig_3);\n"
        "}\n"}},
      {"value sensors",
       Described(R"([{"Name": "P", "Type": "Regular", "SensorType": 1, "Register": 1000, "Percentage": true,
                      "Group": 4, "Multiplier": 2, "ReadingType": 1, "Units2": 5, "UnitModifier": 2},
                     {"Name": "L", "Type": "LongWord", "SensorType": 1, "Register": {"Type": "Input", "Value": 8}},
                     {"Name": "F", "Type": "SingleFloat", "SensorType": 1, "Register": 9, "Units1": 4, "Units2": 5,
                      "UnitModifier": 1, "Range": {"Max": 5}}])"),
       {"auto sig_0 = std::make_shared<cAmbModbusSensorSignal>(*this, \"P\",\n"
        "   1000,4,1,0,0.000000,0.000000,2.000000,1,\n   1,0,5,2,true);\nAddSignal(sig_0);\n",
        "auto sig_1 = std::make_shared<cAmbModbusLongWordSensorSignal>(*this, \"L\",\n"
        "   8|AMB_MODBUS_INPUT_REGISTER,0,1,0,0.000000,0.000000,1.000000,1,\n   2,0,0,0);\n",
        "auto sig_2 = std::make_shared<cAmbModbusSingleFloatSensorSignal>(*this, \"F\",\n"
        "   9,0,1,8,0.000000,5.000000,1.000000,1,\n   4,5,1);\n"},
       {"SetBias", "SetBaseUnitModifier"}},
      {"state sensors and register kinds",
       Described(R"([{"Name": "B", "Type": "Binary", "SensorType": 3, "EventCategory": 2,
                      "Register": {"Type": "Coil", "Value": 5}, "StartBit": 4, "Severity": "Minor"},
                     {"Name": "M", "Type": "BitMask", "SensorType": 3, "EventCategory": 2,
                      "Register": {"Type": "InputBit", "Value": 6}, "StartBit": 2, "EndBit": 9},
                     {"Name": "R", "Type": "RangeState", "SensorType": 3, "EventCategory": 2,
                      "RegisterStart": {"Type": "Input", "Value": 10}, "RegisterEnd": {"Type": "Input", "Value": 12}},
                     {"Name": "D", "Type": "Discrete", "SensorType": 3, "EventCategory": 2, "Register": 1000,
                      "StartBit": 1, "EndBit": 3, "StateValues": [0, 65535, 7], "Group": 2}])"),
       {"auto sig_0 = std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, \"B\",\n"
        "   5|AMB_MODBUS_BIT,0,true,4,4,3,2,2);\nAddSignal(sig_0);\n",
        "auto sig_1 = std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, \"M\",\n"
        "   6|AMB_MODBUS_INPUT_BIT,0,false,2,9,3,2,1);\n",
        "auto sig_2 = std::make_shared<cAmbModbusRangeSensorSignal>(*this, \"R\",\n"
        "   10|AMB_MODBUS_INPUT_REGISTER,12|AMB_MODBUS_INPUT_REGISTER,0,3,2);\n",
        // A braced list would not pass through std::make_shared.
        "auto sig_3 = std::make_shared<cAmbModbusDiscreteSensorSignal>(*this, \"D\",\n"
        "   1000,2,1,3,\n   std::vector<uint16_t>{0,65535,7},\n   3,2,1);\nAddSignal(sig_3);\n"}},
      {"entity paths in stored order",
       Described(R"([{"Name": "S", "Type": "Regular", "SensorType": 1, "Register": 1,
                      "EntityPath": [{"Type": "CoolingUnit", "Instance": 1}, {"Type": "Fan", "Instance": 2}]}])",
                 R"([{"Name": "C", "ControlType": "Digital", "Register": 3,
                      "EntityPath": [{"Type": 7, "Instance": 4294967295}]}])"),
       {"sig_0->PrependRdrEntity(65548,2);\nsig_0->PrependRdrEntity(30,1);\nAddSignal(sig_0);\n",
        "sig_1->PrependRdrEntity(7,4294967295);\nAddSignal(sig_1);\n"}},
      {"controls",
       Described("[]", R"([
         {"Name": "D", "ControlType": "Discrete", "Register": 1, "States": ["a", "b", "c"], "DefaultValue": "b",
          "AutomaticMode": true},
         {"Name": "E", "ControlType": "Discrete", "Register": 2, "Range": {"Max": 6}},
         {"Name": "B", "ControlType": "Analog", "Register": 3, "StartBit": 3, "BitCount": 2, "OutputType": 2,
          "Units1": 4},
         {"Name": "L", "ControlType": "Analog", "Register": 4, "LongWord": true, "OutputType": 2, "Units1": 4,
          "Percentage": true, "Range": {"Min": -1, "Max": 9}, "Multiplier": 0.5, "DefaultValue": 3},
         {"Name": "O", "ControlType": "Analog", "Register": {"Type": "Coil", "Value": 5}, "OutputType": 2},
         {"Name": "K", "ControlType": "DigitalPulseOn", "Register": 6}])"),
       {"auto sig_0 = std::make_shared<cAmbModbusControlSignal>(*this, \"D\", 1,\n"
        "   SAHPI_CTRL_TYPE_DISCRETE, 0, 3.000000, 1, 0, 1.000000);\n"
        "sig_0->SetDiscreteStates({\n   \"a\",\n   \"b\",\n   \"c\"});\n"
        "sig_0->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);\nAddSignal(sig_0);\n",
        "auto sig_1 = std::make_shared<cAmbModbusControlSignal>(*this, \"E\", 2,\n"
        "   SAHPI_CTRL_TYPE_DISCRETE, 0, 6.000000, 1, 0, 0.000000);\nAddSignal(sig_1);\n",
        "auto sig_2 = std::make_shared<cAmbModbusBitmaskControlSignal>(*this, \"B\", 3,\n"
        "   3, 2, SAHPI_CTRL_TYPE_ANALOG, 0.000000, 0.000000, 1.000000, SAHPI_CTRL_MAKE_OUTPUT_TYPE(2, 4), "
        "0.000000);\n",
        "auto sig_3 = std::make_shared<cAmbModbusLongWordControlSignal>(*this, \"L\", 4,\n"
        "   SAHPI_CTRL_TYPE_ANALOG, -1.000000, 9.000000, 0.500000, SAHPI_CTRL_MAKE_OUTPUT_TYPE_FULL(2, 4, 0, 0, "
        "true), 3.000000);\n",
        "auto sig_4 = std::make_shared<cAmbModbusControlSignal>(*this, \"O\", 5|AMB_MODBUS_BIT,\n"
        "   SAHPI_CTRL_TYPE_ANALOG, 0.000000, 0.000000, 1.000000, 2, 0.000000);\n",
        "auto sig_5 = std::make_shared<cAmbModbusControlSignal>(*this, \"K\", 6,\n"
        "   SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1.0, 0, 0.000000);\nsig_5->SetWriteOnly(true);\nAddSignal(sig_5);\n"},
       {"sig_1->SetDiscreteStates"}},
      {"inventory areas",
       R"({"ResourceName": "R", "Inventory": {
           "BoardInformation": {"Manufacturer": "M1", "SerialNumber": "S1"},
           "ProductInformation": {"Manufacturer": "M2", "ProductVersion": {"Format": "V%d", "Expressions": ["7"]}}}})",
       {"cHpiIdrAreaPointer board_area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_TRUE);\n"
        "cHpiIdrFieldPointer manufacturer = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_MANUFACTURER, "
        "SAHPI_TRUE, \"M1\");\nboard_area->AddField(manufacturer);\n"
        "cHpiIdrFieldPointer board_serial_number = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, "
        "SAHPI_TRUE, \"S1\");\nboard_area->AddField(board_serial_number);\nfru_info->AddArea(board_area);\n"
        "cHpiIdrAreaPointer product_area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, "
        "SAHPI_TRUE);\n"
        // Declared twice in one scope, "manufacturer" would not compile.
        "cHpiIdrFieldPointer product_manufacturer = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_MANUFACTURER, "
        "SAHPI_TRUE, \"M2\");\nproduct_area->AddField(product_manufacturer);\n"
        "cHpiIdrFieldPointer product_version = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, "
        "SAHPI_TRUE, \"V7\");\nproduct_area->AddField(product_version);\nfru_info->AddArea(product_area);\n"
        "SetInventory(fru_info);\n"}},
      {"a product manufacturer alone keeps its name",
       R"({"ResourceName": "R", "Inventory": {"ProductInformation": {"Manufacturer": "M2"}}})",
       {"cHpiIdrFieldPointer manufacturer = std::make_shared<cHpiIdrField>(SAHPI_IDR_FIELDTYPE_MANUFACTURER, "
        "SAHPI_TRUE, \"M2\");\nproduct_area->AddField(manufacturer);\n"},
       {"board_area"}},
  };
  for (const Case& c : cases) {
    const std::string source = Source(c.description);
    size_t at = 0;
    for (const std::string& piece : c.pieces) {
      const size_t found = source.find(piece, at);
      // Fatal, because npos plus the piece length would give a meaningless start for the next
      // search. It also ends the test, so later cases are not tried.
      ASSERT_NE(found, std::string::npos) << c.what << ": missing or out of order:\n" << piece << "\nin\n" << source;
      at = found + piece.size();
    }
    // Searches from the beginning each time, so a piece that turns up anywhere in the source
    // fails.
    for (const std::string& piece : c.absent) EXPECT_EQ(source.find(piece), std::string::npos) << c.what << piece;
  }
}

// The table checks the function by itself; the description after it checks that the generator uses
// it. A text with quotes and a line break must stay one literal, since an unescaped quote would
// end it early. Bytes from 0x80 up, such as the two of the degree sign, pass unchanged.
TEST(RegforgeSource, TextsBecomeLiteralsOfExactlyTheStoredText) {
  // Some strings here are split, as in "\x7f" "9", because a hex escape takes in every hex digit
  // that follows: unsplit, the 9 or the C would become part of the escape.
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"Supply Temp", "\"Supply Temp\""},
      {"Supply \"A\"", "\"Supply \\\"A\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      // Three octal digits, so that a following digit stays a character.
      {"x\n1\t\x7f" "9", "\"x\\0121\\011\\1779\""},
      {"\");\nsystem(\"rm -rf /\");//", "\"\\\");\\012system(\\\"rm -rf /\\\");//\""},
      {"Grad \xc2\xb0" "C", "\"Grad \xc2\xb0" "C\""},
  };
  for (const auto& c : cases) EXPECT_EQ(AmbCStringLiteral(c.text), c.literal) << c.text;

  // Every inserted text goes through it: names, states, inventory texts and
  // expression texts.
  const std::string source = Source(R"json({"ResourceName": "R\"1", "SensorTypes": [{"Name": "T\"2", "Id": 330,
      "States": [{"Name": "S\"3"}]}],
    "Sensors": [{"Name": "N\"4", "Type": "Regular", "SensorType": 1, "Expression": "Reg_1 + ('\"5' == '')"}],
    "Controls": [{"Name": "C\"6", "ControlType": "Discrete", "Register": 1, "States": ["\"7"]}],
    "Inventory": {"BoardInformation": {"BoardName": "B\"8"}}})json");
  // Each text in the description holds a quote followed by its own digit: 1 the resource name, 2
  // and 3 a sensor type and its state, 4 a sensor, 5 its expression, 6 and 7 a control and its
  // state, 8 the board name.
  for (int i = 1; i <= 8; ++i) {
    const std::string quoted = "\"" + std::to_string(i);
    const size_t at = source.find(quoted);
    ASSERT_NE(at, std::string::npos) << i << "\n" << source;
    EXPECT_EQ(source[at - 1], '\\') << i << "\n" << source;
    // A second match would be another copy of the text, so this also rules out one that is written
    // without the escape.
    EXPECT_EQ(source.find(quoted, at + 1), std::string::npos) << i << "\n" << source;
  }
}

// The two holding blocks overlap: the first covers 100 and 101, the second 101 and 102. Register
// 101 is therefore 65535 from the first block, or -1 when read as signed, and 102 is the 9 from
// the second. 99 and 103 lie just outside, one on either side.
TEST(RegforgeRegisters, BlocksAnswerByKindFirstBlockFirst) {
  cAmbModbusJsonConverterToText converter;
  converter.Blocks(0).push_back({100, {1, 65535}});
  converter.Blocks(0).push_back({101, {9, 9}});  // covered first by the block above
  // Index 2 is the coils, so only a code with 2 in bits 16-17 reaches this block: 0x20005 finds
  // it, while 0x30005 names the same number among the discrete inputs and finds nothing.
  converter.Blocks(2).push_back({5, {1}});
  const struct {
    int32_t code;
    bool isSigned;
    bool ok;
    // 42 in a row that fails is the value preset in the loop, which the call must leave alone.
    int32_t value;
  } cases[] = {
      {100, false, true, 1},       {101, false, true, 65535}, {101, true, true, -1},
      {102, false, true, 9},       {103, false, false, 42},   {99, false, false, 42},
      {0x20005, false, true, 1},   {0x10100, false, false, 42},  // input register 100: no input block
      {0x30005, false, false, 42},
  };
  for (const auto& c : cases) {
    int32_t value = 42;
    EXPECT_EQ(converter.ReadModbusRegister(value, c.code, c.isSigned), c.ok) << c.code;
    EXPECT_EQ(value, c.value) << c.code;
  }
}

// Block answers and sim-zeros are tried on one converter: register 101 first gives its stored
// 65535 and after the switch 0, so sim-zeros takes precedence over a block. The other codes have
// no block at all and still succeed.
TEST(RegforgeRegisters, SimZerosAnswersEveryRegisterAndEveryReadIsLogged) {
  amb::testsupport::LogCapture log(EAL_ZONE_INFO);
  cAmbModbusJsonConverterToText converter;
  converter.Blocks(0).push_back({100, {1, 65535}});
  // Not reset between the next two reads: the second fails and leaves the 65535 of the first,
  // which is the res=65535 expected in its log line.
  int32_t value = 42;
  EXPECT_TRUE(converter.ReadModbusRegister(value, 101, false));
  EXPECT_FALSE(converter.ReadModbusRegister(value, 0x10102, false));
  converter.SetSimZeros(true);
  for (int32_t code : {101, 7, 0x1FFFF, 0x30000}) {
    // Set again for each code, so the 0 must come from this read.
    value = 42;
    EXPECT_TRUE(converter.ReadModbusRegister(value, code, true)) << code;
    EXPECT_EQ(value, 0) << code;
  }
  EXPECT_TRUE(log.Contains("ReadModbusRegister: asking for mask0, register 101, sim-zeros=0: ok=1, res=65535"));
  // The code 0x10102 is logged in two parts, kind 1 as the mask and 0x102, that is 258, as the
  // register. A failed read is logged too, with ok=0.
  EXPECT_TRUE(log.Contains("ReadModbusRegister: asking for mask1, register 258, sim-zeros=0: ok=0, res=65535"))
      << log.Text();
  // Under sim-zeros the register is logged as the whole code with its kind bits: 0x1FFFF is
  // 131071, not 65535.
  EXPECT_TRUE(log.Contains("ReadModbusRegister: asking for mask1, register 131071, sim-zeros=1: ok=1, res=0"))
      << log.Text();
}

}  // namespace
