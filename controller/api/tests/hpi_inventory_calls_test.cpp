// Inventory calls through the API services on the system inventory of
// resource 0 (a FRU image in a file).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "common/api_sock.h"
#include "common/marshal.h"
#include "controller/api/tests/instrument_fixture.h"
#include "controller/api/api_service.h"
#include "controller/core/resource0/managed_sensors.h"
#include "controller/core/inventory/tests/fru_image.h"
#include "common/testsupport/ambc_process.h"

namespace apitest {
namespace {

using namespace frutest;

// Common header, then board (with room to spare), product (full) and one
// OEM record of the product's calibration data.
Bytes Image() {
  // Board and product carry different serial numbers, "BSN1" and "PSN0042", so a test can tell
  // which area a field came from.
  const Bytes board = InfoArea({1, 0, 25, 0xA0, 0x02, 0x00}, {T("Quenda"), T("Ctl"), T("BSN1"), T("BPN"), T("F1")}, 8);
  const Bytes product = InfoArea({1, 0, 25}, {T("Quenda"), T("iPDU"), T("PPN"), T("V1"), T("PSN0042"), T("AT1"), T("F1")},
                                 5);
  const Bytes oem = Record(0xC0, true,
                           {static_cast<uint8_t>(AMB_MANUFACTURER_ID), static_cast<uint8_t>(AMB_MANUFACTURER_ID >> 8),
                            static_cast<uint8_t>(AMB_MANUFACTURER_ID >> 16), 0x80, 1, 1, 2, 3, 4});
  // The eight header bytes are reserved first and filled in as the areas are appended. Area
  // positions are stored in units of 8 bytes, so the board, which starts at byte 8, has position
  // 1.
  Bytes out(8, 0);
  out[0] = 1;
  out[3] = 1;
  out.insert(out.end(), board.begin(), board.end());
  // Taken before the product is appended, when the size is still the product's start. The division
  // only works because the areas before it end on a multiple of 8.
  out[4] = static_cast<uint8_t>(out.size() / 8);
  out.insert(out.end(), product.begin(), product.end());
  out[5] = static_cast<uint8_t>(out.size() / 8);
  out.insert(out.end(), oem.begin(), oem.end());
  // Comes last: the checksum covers the seven bytes before it, the positions included.
  out[7] = Checksum(Bytes(out.begin(), out.begin() + 7));
  return out;
}

// Goes by DataLength and not by a terminator, and leaves the data type unchecked.
std::string TextOf(const SaHpiTextBufferT& t) { return std::string(reinterpret_cast<const char*>(t.Data), t.DataLength); }

class InventoryCalls : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    fru_ = root_ + "/var/nvdata/system_fru_info";
    const Bytes image = Image();
    // The temporary stream is closed at the end of this statement, so the whole image is in the
    // file before the inventory is built from it.
    std::ofstream(fru_, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    ASSERT_EQ(list_.BuildInventory(fru_.c_str()), 1);
    services_.SetManagedSensorList(&list_);
  }
  void TearDown() override {
    // list_ is a member of this class and is gone before the base's members are, so no pointer to
    // it may stay behind.
    services_.SetManagedSensorList(nullptr);
    InstrumentTest::TearDown();
  }
  // The first area of a type and the first field of a type in it.
  SaErrorT Field(SaHpiSessionIdT sid, SaHpiUint32T areaType, SaHpiUint32T fieldType, SaHpiIdrFieldT* field) {
    SaHpiUint32T next = 0;
    SaHpiIdrAreaHeaderT header{};
    // Fields are addressed by area id, so the area is looked up by its type first. If that fails,
    // its error is returned and the caller's field is left untouched.
    const SaErrorT err = services_.saHpiIdrAreaHeaderGet(sid, 0, 0, areaType, SAHPI_FIRST_ENTRY, &next, &header);
    if (err != SA_OK) return err;
    return services_.saHpiIdrFieldGet(sid, 0, 0, header.AreaId, fieldType, SAHPI_FIRST_ENTRY, &next, field);
  }
  std::string fru_;
  cAmbSensorList list_{&g_AmbConfig};
};

TEST_F(InventoryCalls, ReadAndWriteSystemInventoryFields) {
  SaHpiIdrInfoT info{};
  ASSERT_EQ(services_.saHpiIdrInfoGet(viewer_, 0, 0, &info), SA_OK);
  // Board, product and the OEM record.
  EXPECT_EQ(info.NumAreas, 3u);
  SaHpiIdrFieldT f{};
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &f), SA_OK);
  EXPECT_EQ(TextOf(f.Field), "PSN0042");
  SaHpiTextBufferT text{};
  ASSERT_EQ(services_.ambHpiGetResourceInventoryField(viewer_, 0, SAHPI_IDR_AREATYPE_PRODUCT_INFO,
                                                      SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &text),
            SA_OK);
  EXPECT_EQ(TextOf(text), "iPDU");
  // No power unit registered: the controller's own inventory is resource 0's.
  ASSERT_EQ(services_.GetInventoryField(0, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &text),
            SA_OK);
  EXPECT_EQ(TextOf(text), "BSN1");

  // A session holding only `user` may change fields; a board field grows
  // where its area has room, and the change reaches the file.
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_MANUFACTURER, &f), SA_OK);
  // Grows the name from 6 to 20 characters, which the spare bytes of the board area have to
  // absorb.
  cAmbHpiGlobal::SetText(&f.Field, "Quenda Power Systems");
  ASSERT_EQ(services_.saHpiIdrFieldSet(viewer_, 0, 0, &f), SA_OK);
  // A second list built from the same file: reading through list_ would only show that the change
  // reached memory.
  cAmbSensorList reread(&g_AmbConfig);
  ASSERT_EQ(reread.BuildInventory(fru_.c_str()), 1);
  services_.SetManagedSensorList(&reread);
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_MANUFACTURER, &f), SA_OK);
  EXPECT_EQ(TextOf(f.Field), "Quenda Power Systems");
  // Back to the fixture's list, as the rest of the test works on it and reread ends with this test
  // body.
  services_.SetManagedSensorList(&list_);

  // The full product area keeps its field lengths.
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &f), SA_OK);
  // Seven characters like the old value, so it fits without moving anything; the 40 characters
  // after it do not.
  cAmbHpiGlobal::SetText(&f.Field, "PSN0043");
  ASSERT_EQ(services_.saHpiIdrFieldSet(viewer_, 0, 0, &f), SA_OK);
  cAmbHpiGlobal::SetText(&f.Field, std::string(40, 'S'));
  EXPECT_EQ(services_.saHpiIdrFieldSet(viewer_, 0, 0, &f), SA_ERR_HPI_OUT_OF_SPACE);
  // Read again to show that the refused write left the last good value in place.
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_PRODUCT_INFO, SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &f), SA_OK);
  EXPECT_EQ(TextOf(f.Field), "PSN0043");

  // The OEM record's payload keeps its length.
  SaHpiUint32T next = 0;
  SaHpiIdrAreaHeaderT oem{};
  ASSERT_EQ(services_.saHpiIdrAreaHeaderGet(viewer_, 0, 0, SAHPI_IDR_AREATYPE_OEM, SAHPI_FIRST_ENTRY, &next, &oem),
            SA_OK);
  // Entry 3 of the OEM area is the field with the payload; its four bytes are the length that a
  // write has to match.
  ASSERT_EQ(services_.saHpiIdrFieldGet(viewer_, 0, 0, oem.AreaId, SAHPI_IDR_FIELDTYPE_UNSPECIFIED, 3, &next, &f),
            SA_OK);
  ASSERT_EQ(f.Field.DataLength, 4);
  const uint8_t longer[] = {9, 9, 9, 9, 9};
  f.Field.DataType = SAHPI_TL_TYPE_BINARY;
  f.Field.DataLength = sizeof longer;
  std::memcpy(f.Field.Data, longer, sizeof longer);
  EXPECT_EQ(services_.saHpiIdrFieldSet(viewer_, 0, 0, &f), SA_ERR_HPI_INVALID_DATA);
  // The same buffer cut back to four bytes is accepted, so the refusal was about the length alone.
  f.Field.DataLength = 4;
  EXPECT_EQ(services_.saHpiIdrFieldSet(viewer_, 0, 0, &f), SA_OK);
}

TEST_F(InventoryCalls, ArgumentChecksAndMissingParts) {
  SaHpiUint32T next = 0, id = 0;
  SaHpiIdrAreaHeaderT header{};
  SaHpiIdrFieldT f{};
  // Starts from a field that reads correctly; the two copies each spoil one member, so only that
  // member can cause the refusal.
  ASSERT_EQ(Field(viewer_, SAHPI_IDR_AREATYPE_BOARD_INFO, SAHPI_IDR_FIELDTYPE_MANUFACTURER, &f), SA_OK);
  SaHpiIdrFieldT ascii6 = f;
  ascii6.Field.DataType = 2;
  SaHpiIdrFieldT badType = f;
  badType.Type = 0xFF;
  struct Case {
    const char* what;
    SaErrorT got;
    SaErrorT want;
  };
  // The calls run while the table is filled, in the order written, and the results are compared
  // afterwards, so one wrong answer does not keep the others from being checked. They share next,
  // id, header and f; the two spoiled copies were taken before a call here could change f.
  const Case cases[] = {
      {"area add of type 0xFF", services_.saHpiIdrAreaAdd(viewer_, 0, 0, 0xFF, &id), SA_ERR_HPI_INVALID_DATA},
      {"area add of type 0xAF", services_.saHpiIdrAreaAdd(viewer_, 0, 0, 0xAF, &id), SA_ERR_HPI_INVALID_PARAMS},
      {"area add by id of type 0xFF", services_.saHpiIdrAreaAddById(viewer_, 0, 0, 0xFF, 9), SA_ERR_HPI_INVALID_DATA},
      {"header of last entry",
       services_.saHpiIdrAreaHeaderGet(viewer_, 0, 0, 0xB2, SAHPI_LAST_ENTRY, &next, &header),
       SA_ERR_HPI_INVALID_PARAMS},
      {"header of a missing area", services_.saHpiIdrAreaHeaderGet(viewer_, 0, 0, 0xB0, SAHPI_FIRST_ENTRY, &next, &header),
       SA_ERR_HPI_NOT_PRESENT},
      {"field of a missing area", services_.saHpiIdrFieldGet(viewer_, 0, 0, 77, 0xFF, 0, &next, &f),
       SA_ERR_HPI_NOT_PRESENT},
      {"field type above 0xFF", services_.saHpiIdrFieldGet(viewer_, 0, 0, 1, 0x100, 0, &next, &f),
       SA_ERR_HPI_INVALID_PARAMS},
      {"field set with ASCII6 text", services_.saHpiIdrFieldSet(viewer_, 0, 0, &ascii6), SA_ERR_HPI_INVALID_PARAMS},
      {"field set of type 0xFF", services_.saHpiIdrFieldSet(viewer_, 0, 0, &badType), SA_ERR_HPI_INVALID_PARAMS},
      {"field delete of last entry", services_.saHpiIdrFieldDelete(viewer_, 0, 0, 1, SAHPI_LAST_ENTRY),
       SA_ERR_HPI_INVALID_PARAMS},
      {"inventory of another id", services_.saHpiIdrInfoGet(viewer_, 0, 1, nullptr), SA_ERR_HPI_INVALID_PARAMS},
      {"inventory of an unknown resource", [&] {
         // Called on the spot to hand in a real info structure, which leaves the resource id as
         // the only thing wrong.
         SaHpiIdrInfoT info{};
         return services_.saHpiIdrInfoGet(viewer_, 4000, 0, &info);
       }(), SA_ERR_HPI_NOT_PRESENT},
  };
  // The comparison stands on one line for all cases, so the message has to name the one that
  // failed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // The inventory of resource 0 comes from this list; without it the resource has none to read.
  services_.SetManagedSensorList(nullptr);
  SaHpiIdrInfoT info{};
  EXPECT_EQ(services_.saHpiIdrInfoGet(viewer_, 0, 0, &info), SA_ERR_HPI_NOT_PRESENT);
}

// One framed exchange on the API socket: the request of `id` built from the
// parameters (session id first) by the API table; the reply payload.
template <typename... P>
Bytes SocketCall(const std::string& path, uint32_t id, const P*... params) {
  // The table entry of the call decides how the parameters are laid out, so they must be passed in
  // its order and types.
  const ApiDescriptor* d = FindApiDescriptor(id);
  // Room for the 12 header bytes and up to 65536 bytes of parameters, marshalled straight into
  // place and then cut to the real size.
  Bytes msg(12 + 0x10000, 0);
  const int n = MarshalRequestArgs(d, msg.data() + 12, params...);
  // An empty result stands for a failure anywhere on the way: marshalling, connecting, writing or
  // a reply that breaks off.
  if (n < 0) return {};
  msg.resize(12 + static_cast<size_t>(n));
  msg[0] = 1;
  msg[1] = 0x11;
  // The call's id goes into bytes 4 to 7 and the parameter length, without the header, into bytes
  // 8 to 11.
  std::memcpy(&msg[4], &id, 4);
  const uint32_t length = static_cast<uint32_t>(n);
  std::memcpy(&msg[8], &length, 4);
  Bytes reply;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the zeroed structure supplies the
  // terminator.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      write(fd, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size())) {
    Bytes in(12 + 0x10000);
    size_t have = 0;
    // A stream socket may deliver the reply in pieces. The length is only known once 12 bytes are
    // in: with a length of 40 the reply is complete at 52 bytes, and a first read of 10 just goes
    // round again.
    while (have < in.size()) {
      const ssize_t r = read(fd, in.data() + have, in.size() - have);
      // The peer closed or the read failed before the reply was complete; the partial data is
      // dropped.
      if (r <= 0) break;
      have += static_cast<size_t>(r);
      uint32_t len = 0;
      if (have >= 12) std::memcpy(&len, &in[8], 4);
      if (have >= 12 && have >= 12 + len) {
        reply.assign(in.begin() + 12, in.begin() + 12 + len);
        break;
      }
    }
  }
  if (fd >= 0) close(fd);
  return reply;
}

TEST_F(InventoryCalls, FieldReadAndWriteOverTheApiSocket) {
  // The server and its services live for the rest of the program: the
  // connection threads are detached.
  auto* services = new cAmbHpiGlobal();
  auto* server = new cAmbApiService();
  services->SetManagedSensorList(&list_);
  server->SetServices(services);
  const std::string path = root_ + "/api.sock";
  // Captures by value because the thread outlives the test body and its local path.
  std::thread([server, path] { server->Serve(path); }).detach();
  // The file is there from the bind on, before the server listens.
  ASSERT_TRUE(amb::testsupport::WaitServing(path));

  const SaHpiUint32T domain = 1;
  // The reply to call 1 carries the session id that the later calls send as their first parameter.
  Bytes reply = SocketCall(path, 1, &domain);
  // Starts as a failure, so SA_OK has to come out of the reply.
  SaErrorT result = -1;
  SaHpiSessionIdT sid = 0;
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(1), reply.data(), reply.size(), &result, &sid),
            0);
  ASSERT_EQ(result, SA_OK);

  // Find the product area, change its asset tag, read it back.
  const SaHpiUint32T rid = 0, idr = 0, areaType = SAHPI_IDR_AREATYPE_PRODUCT_INFO, first = SAHPI_FIRST_ENTRY;
  reply = SocketCall(path, 50, &sid, &rid, &idr, &areaType, &first);
  SaHpiUint32T next = 0;
  SaHpiIdrAreaHeaderT header{};
  // A reply has to be read with the descriptor of the id that was sent, here 50; its results
  // follow the return code.
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(50), reply.data(), reply.size(), &result, &next,
                               &header),
            0);
  ASSERT_EQ(result, SA_OK);
  const SaHpiUint32T fieldType = SAHPI_IDR_FIELDTYPE_ASSET_TAG;
  reply = SocketCall(path, 54, &sid, &rid, &idr, &header.AreaId, &fieldType, &first);
  SaHpiIdrFieldT field{};
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(54), reply.data(), reply.size(), &result, &next,
                               &field),
            0);
  ASSERT_EQ(result, SA_OK);
  EXPECT_EQ(TextOf(field.Field), "AT1");
  // The same length as "AT1", since the product area has no room to grow.
  cAmbHpiGlobal::SetText(&field.Field, "AT2");
  // Sends back the whole field as read, so the area and field ids in it still name the entry to
  // change.
  reply = SocketCall(path, 57, &sid, &rid, &idr, &field);
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(57), reply.data(), reply.size(), &result), 0);
  EXPECT_EQ(result, SA_OK);
  // A fresh structure, so "AT2" cannot be left over from the edited field.
  SaHpiIdrFieldT again{};
  reply = SocketCall(path, 54, &sid, &rid, &idr, &header.AreaId, &fieldType, &first);
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(54), reply.data(), reply.size(), &result, &next,
                               &again),
            0);
  ASSERT_EQ(result, SA_OK);
  EXPECT_EQ(TextOf(again.Field), "AT2");

  // A missing area answers -1011 over the wire too.
  const SaHpiUint32T missing = 77;
  reply = SocketCall(path, 54, &sid, &rid, &idr, &missing, &fieldType, &first);
  // Only the return code is taken from this reply, as the call failed and has no field to give.
  ASSERT_GT(DemarshalReplyArgs(kAmbByteOrderLittle, FindApiDescriptor(54), reply.data(), reply.size(), &result), 0);
  EXPECT_EQ(result, SA_ERR_HPI_NOT_PRESENT);
  services->SetManagedSensorList(nullptr);
}

}  // namespace
}  // namespace apitest
