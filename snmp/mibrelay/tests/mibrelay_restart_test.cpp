// mibrelay under a controller that restarts: its controller sessions end
// with the old ambc, and mibrelay opens new ones with the new.
#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

TEST_F(Mibrelay, OpensANewControllerSessionWhenTheControllerRestarts) {
  const std::string name = Get(kDevice + ".2.0");
  ASSERT_EQ(name.rfind("STRING: ", 0), 0u) << name;
  const std::string lo = kDevice + ".13.1.2.1";
  ASSERT_EQ(Get(lo), "STRING: \"lo\"");
  // The sessions that mibrelay's requests and its event thread hold were
  // opened in the old controller; the new one knows none of them (it
  // numbers the sessions it opens from 1: mibrelay's event thread takes the
  // first, and the requests' session was opened after the event thread's).
  Stop(ambc_);
  ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc-2.log");
  ASSERT_GT(ambc_, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", root_ + "/ambc-2.log",
                                            "AMB API: server socket created"));
  // Answered with the value again: the request sessions and the table
  // models (the event thread's) work with the new controller.
  std::string answer;
  EXPECT_TRUE(WaitFor([&] { return (answer = Get(kDevice + ".2.0")) == name; }, std::chrono::seconds(10 * kSlow)))
      << answer;
  // A table's value, and a SET (on a busy machine a request may miss
  // mibrelay's deadline: it is asked again).
  EXPECT_TRUE(WaitFor([&] { return (answer = Get(lo)) == "STRING: \"lo\""; }, std::chrono::seconds(10 * kSlow)))
      << answer;
  const std::string set = kDevice + ".2.0 s pdu-restarted";
  EXPECT_TRUE(WaitFor([&] { return (answer = Snmp("snmpset -v2c -c harbour", set)) ==
                                   kDevice + ".2.0 = STRING: \"pdu-restarted\"\n"; },
                      std::chrono::seconds(10 * kSlow)))
      << answer;
  EXPECT_EQ(Shell("hostname"), "pdu-restarted\n");
}

}  // namespace
}  // namespace snmptest
