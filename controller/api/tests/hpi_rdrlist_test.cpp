// The RDR list document over real device subsystems: the services' RDR,
// event-mask and threshold reads are taken straight from the owning low
// interface here.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "controller/api/tests/api_fixture.h"
#include "controller/core/device/tests/local_test_subsystem.h"

namespace apitest {
namespace {

// Checks saHpiRdrListGet, which writes resources and their RDRs as a JSON array to a file in /tmp:
// what the file holds, and which requests are refused with the existing files untouched.
// ListServices sends RDR and threshold reads through MapResourceId to the low interface that owns
// the resource. RdrList registers a subsystem with two devices, and its List helper makes the
// call, after which the tests read the file back. ids_ holds the expected resource ids in the
// order the devices were added.
class ListServices : public cAmbHpiGlobal {
 public:
  SaErrorT saHpiRdrGet(SaHpiSessionIdT, SaHpiUint32T rid, SaHpiUint32T entry, SaHpiUint32T* next,
                       SaHpiRdrT* rdr) override {
    cAmbLowInterface* low = nullptr;
    SaHpiSessionIdT session = 0;
    SaHpiResourceIdT local = 0;
    // Turns the global resource id into the owning interface with its own session and local id. On
    // an error low may still be null, so the code is returned before it is used.
    const SaErrorT err = MapResourceId(rid, &low, &session, nullptr, &local);
    if (err != SA_OK) return err;
    // entry and next go through unchanged, so the caller walks the RDRs by the interface's own
    // entry ids.
    return low->saHpiRdrGet(session, local, entry, next, rdr);
  }
  SaErrorT saHpiSensorThresholdsGet(SaHpiSessionIdT, SaHpiUint32T rid, SaHpiUint32T num,
                                    SaHpiSensorThresholdsT* out) override {
    cAmbLowInterface* low = nullptr;
    SaHpiSessionIdT session = 0;
    SaHpiResourceIdT local = 0;
    const SaErrorT err = MapResourceId(rid, &low, &session, nullptr, &local);
    if (err != SA_OK) return err;
    // The interface gets the session from the mapping; the caller's session is ignored, which is
    // why List can pass 0.
    return low->saHpiSensorThresholdsGet(session, local, num, out);
  }
};

class RdrList : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    std::filesystem::create_directories(root_ + "/tmp");
    for (int i = 0; i < 2; ++i) {
      // The second argument is the number of sensor RDRs: the first test expects 2 per resource,
      // and a device made with 0 has none.
      auto dev = std::make_shared<devfw::cTestDevice>(&sub_, 2);
      // Locations 1 and 2, like the tags Probe 1 and Probe 2, differ per device so that the first
      // test can tell the listed resources apart.
      dev->RptEntry.ResourceEntity.Entry[0].EntityLocation = static_cast<SaHpiEntityLocationT>(i + 1);
      cAmbHpiGlobal::SetText(&dev->RptEntry.ResourceTag, "Probe " + std::to_string(i + 1));
      ASSERT_TRUE(sub_.AddDevice(dev, cAmbLocalSubsystem::kAnyIndex));
      // The services list this subsystem's resources under 1000 plus the local id, so local id 3
      // would appear as 1003.
      ids_.push_back(1000 + dev->ResourceId);
    }
    services_.RegisterLowInterface(&sub_, 1);
  }
  // SAHPI_UNSPECIFIED_RESOURCE_ID as rid asks for all resources; the tests pass type 0 where they
  // do not filter by RDR type.
  SaErrorT List(SaHpiUint32T rid, SaHpiUint32T type, const std::string& path) {
    SaHpiTextBufferT p = Text(path);
    return services_.saHpiRdrListGet(0, rid, type, &p);
  }
  // Both subsystems are declared before services_, so they are destroyed after it and the
  // registered pointers stay valid for its whole life.
  devfw::cTestSubsystem sub_{"ApiList"};
  devfw::cTestSubsystem bare_{"ApiBare"};  // a resource without RDRs, registered by the test that needs it
  ListServices services_;
  std::vector<SaHpiResourceIdT> ids_;
};

TEST_F(RdrList, AllResourcesGoIntoOneCompactLine) {
  ASSERT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, SAHPI_SENSOR_RDR, "/tmp/slist.out"), SA_OK);
  const std::string text = ReadFile("/tmp/slist.out");
  // Has to stop the test here, as back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The first newline is also the last character, so the whole document is one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  struct stat st{};
  ASSERT_EQ(stat(amb::SysPath("/tmp/slist.out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  const nlohmann::json doc = nlohmann::json::parse(text);
  ASSERT_TRUE(doc.is_array());
  // The loop indexes ids_ by the document's size, so a mismatch must end the test first.
  ASSERT_EQ(doc.size(), ids_.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    const nlohmann::json& r = doc[i];
    EXPECT_EQ(r.at("rid"), ids_[i]);
    EXPECT_EQ(r.at("id"), "Probe " + std::to_string(i + 1));
    EXPECT_EQ(r.at("elog"), false);
    // The outermost entity first, the resource itself last.
    const nlohmann::json& ep = r.at("ep");
    ASSERT_FALSE(ep.empty());
    // SetUp put the location in Entry[0], the innermost entity of an HPI path, so finding it at
    // the back shows that the path is written in reverse.
    EXPECT_EQ(ep.back().at("l"), i + 1);
    EXPECT_EQ(ep.back().at("t"), SAHPI_ENT_EXTERNAL_ENVIRONMENT);
    const nlohmann::json& rdrs = r.at("rdrs");
    ASSERT_EQ(rdrs.size(), 2u);
    for (size_t n = 0; n < rdrs.size(); ++n) {
      const nlohmann::json& s = rdrs[n].at("s");
      EXPECT_EQ(s.at("num"), n);
      EXPECT_EQ(s.at("type"), SAHPI_TEMPERATURE);
      EXPECT_EQ(s.at("df").at("sup"), 1);
      EXPECT_EQ(s.at("thres").at("sup"), 1);
      EXPECT_TRUE(s.at("thres").contains("values"));
      // The two event masks are either both present or both left out.
      EXPECT_EQ(s.contains("evass"), s.contains("evdeass"));
      EXPECT_FALSE(rdrs[n].contains("c"));
    }
  }
  // One log line per call, not per resource. The count must be taken before the next List, which
  // writes to the same path.
  EXPECT_EQ(LogCount("saHpiRdrListGet: write to file /tmp/slist.out: "), 1);

  // A filter no RDR passes still lists every resource.
  ASSERT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, SAHPI_CTRL_RDR, "/tmp/slist.out"), SA_OK);
  const nlohmann::json controls = nlohmann::json::parse(ReadFile("/tmp/slist.out"));
  ASSERT_EQ(controls.size(), ids_.size());
  EXPECT_TRUE(controls[0].at("rdrs").empty());

  ASSERT_EQ(List(ids_[1], 0, "/tmp/one.out"), SA_OK);
  const nlohmann::json one = nlohmann::json::parse(ReadFile("/tmp/one.out"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("rid"), ids_[1]);
}

TEST_F(RdrList, FailedReadsLeaveTheFileAlone) {
  ASSERT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_OK);
  const std::string before = ReadFile("/tmp/slist.out");
  // No resource has the id 7777, and the lookup has to fail before the file is touched.
  EXPECT_EQ(List(7777, 0, "/tmp/slist.out"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(ReadFile("/tmp/slist.out"), before);
}

TEST_F(RdrList, OnlyPlainFileNamesInsideTmpAreWritten) {
  WriteFile("/victim", "keep\n");
  // Covers other directories, a parent step, a subdirectory, an empty name, a relative path and a
  // mere prefix of /tmp. The last one leads to /tmp and is still refused, so the path is judged as
  // written and not as resolved.
  for (const char* path : {"/etc/slist.out", "/tmp/../victim", "/tmp/sub/slist.out", "/tmp/", "/tmp/..",
                           "tmp/slist.out", "/tmpx/slist.out", "/var/../tmp/slist.out"}) {
    EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, path), SA_ERR_HPI_INVALID_PARAMS) << path;
  }
  EXPECT_EQ(ReadFile("/victim"), "keep\n");
  EXPECT_FALSE(std::filesystem::exists(amb::SysPath("/tmp/slist.out")));

  // Only a new name or a plain file of the controller's own user with one
  // link is written; anything else there stays as it is.
  const std::string target = amb::SysPath("/tmp/slist.out");
  // Writing through this link would overwrite /victim, so both the link and its target are checked
  // afterwards.
  ASSERT_EQ(symlink(amb::SysPath("/victim").c_str(), target.c_str()), 0);
  EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_TRUE(std::filesystem::is_symlink(target));
  EXPECT_EQ(ReadFile("/victim"), "keep\n");
  ASSERT_EQ(unlink(target.c_str()), 0);

  WriteFile("/tmp/slist.out", "mine\n");
  // The second name raises the link count to 2, and writing in place would change /tmp/second as
  // well.
  ASSERT_EQ(link(target.c_str(), amb::SysPath("/tmp/second").c_str()), 0);
  EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile("/tmp/second"), "mine\n");
  // Back to one link, so that the refusal in the next step can only come from the owner.
  ASSERT_EQ(unlink(amb::SysPath("/tmp/second").c_str()), 0);
  // Only root can give a file to another user, so this part is skipped for others. The owner is
  // set back at the end because the last List must succeed on this file.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_ERR_HPI_INVALID_PARAMS);
    EXPECT_EQ(ReadFile("/tmp/slist.out"), "mine\n");
    ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
  }
  // The API socket's name is never taken, whatever is there.
  WriteFile("/tmp/AmbrelController", "socket\n");
  // This is a plain file of the own user with one link, so nothing but its name can be the reason
  // for the refusal.
  EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/AmbrelController"), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ReadFile("/tmp/AmbrelController"), "socket\n");

  // The controller's own plain file is replaced by a new one.
  ASSERT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_OK);
  EXPECT_EQ(nlohmann::json::parse(ReadFile("/tmp/slist.out")).size(), ids_.size());
  struct stat st {};
  // lstat does not follow links, so the mode is that of the entry itself; the mask 07777 also
  // shows that no setuid, setgid or sticky bit is set.
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // No temporary file is left behind.
  const std::filesystem::directory_iterator tmp(amb::SysPath("/tmp"));
  EXPECT_EQ(std::distance(begin(tmp), end(tmp)), 2);  // slist.out and AmbrelController
}

TEST_F(RdrList, ResourceWithoutRdrsAnswersNotPresentAndWritesNothing) {
  ASSERT_TRUE(bare_.AddDevice(std::make_shared<devfw::cTestDevice>(&bare_, 0), cAmbLocalSubsystem::kAnyIndex));
  services_.RegisterLowInterface(&bare_, 1);
  SaHpiResourceIdT bareId = 0;
  // Each call stores the id of the next entry in the same variable, until that is
  // SAHPI_LAST_ENTRY. The resource not in ids_ is the bare one.
  for (SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY; entry != SAHPI_LAST_ENTRY;) {
    SaHpiRptEntryT rpt{};
    ASSERT_EQ(services_.saHpiRptEntryGet(0, entry, &entry, &rpt), SA_OK);
    if (std::find(ids_.begin(), ids_.end(), rpt.ResourceId) == ids_.end()) bareId = rpt.ResourceId;
  }
  ASSERT_NE(bareId, 0u);
  WriteFile("/tmp/slist.out", "before\n");
  EXPECT_EQ(List(bareId, 0, "/tmp/slist.out"), SA_ERR_HPI_NOT_PRESENT);
  // One resource without RDRs fails the list of all, even though the other two have some, and no
  // partial file is written.
  EXPECT_EQ(List(SAHPI_UNSPECIFIED_RESOURCE_ID, 0, "/tmp/slist.out"), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(ReadFile("/tmp/slist.out"), "before\n");
  // A type filter that matches nothing still lists the others with none.
  ASSERT_EQ(List(ids_[0], SAHPI_CTRL_RDR, "/tmp/slist.out"), SA_OK);
  // The key is there with an empty array, neither missing nor null.
  EXPECT_EQ(nlohmann::json::parse(ReadFile("/tmp/slist.out"))[0].at("rdrs"), nlohmann::json::array());
}

}  // namespace
}  // namespace apitest
