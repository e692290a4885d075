// bacnet_fuzz: one input runs through the whole receive path, as a datagram
// from a B/IP peer of a device that is a BBMD with a registered foreign
// device (the BVLL functions, the NPDU header, the APDU dispatch and the
// test device's service handlers: Who-Is, Who-Has, I-Am binding and the
// property services, ReinitializeDevice and DeviceCommunicationControl, the
// transactions of a segmented answer and of the device's own request),
// as an APDU alone, and through the tag, value and request decoders. No
// socket is open: what the device would send goes nowhere.
//
// Built with -DAMB_FUZZ=ON it is a libFuzzer target; otherwise
// `bacnet_fuzz FILE|DIR...` runs every file given (the files of a folder)
// once and exits 0 when none crashed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/alarm_ack.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/bvlc.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/cov.h"
#include "bacnet/stack/devobjpropref.h"
#include "bacnet/stack/i_have.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/read_property.h"
#include "bacnet/stack/read_range.h"
#include "bacnet/stack/reinitialize_device.h"
#include "bacnet/stack/timestamp.h"
#include "bacnet/stack/timesync.h"
#include "bacnet/stack/tsm.h"
#include "bacnet/stack/who_has.h"
#include "bacnet/stack/write_property.h"
#include "bacnet/tests/testdev/test_objects.h"
#include "common/eal_log.h"

namespace {

constexpr BIP_ADDRESS kPeer{0xC0000202, 47808};  // 192.0.2.2

void SetUp() {
  dbg_print_mask = 0;
  dbg_print_mask_console = 0;
  testdev::InstallHandlers();
  bvlc_set_bdt({BVLC_BDT_ENTRY{BIP_ADDRESS{0xC0000201, 47808}, 0xFFFFFFFF},
                BVLC_BDT_ENTRY{BIP_ADDRESS{0xC0000202, 47808}, 0xFFFFFFFF},
                BVLC_BDT_ENTRY{BIP_ADDRESS{0xC6336401, 47808}, 0xFFFFFF00}});
}

// The device as the test table makes it, communication enabled, and a
// pending bind request that an I-Am may answer.
void ResetDevice() {
  testdev::Config config;
  config.password = "Test-Pass-1";
  config.analog_inputs = {testdev::AnalogInput{1, "AI_1", 21.5f, 0}};
  // Enough objects for an Object_List that goes out in segments of 50.
  for (uint32_t i = 2; i <= 20; ++i) config.analog_inputs.push_back({i, "AI", 0, 0});
  testdev::Install(config);
  dcc_set_status_duration(COMMUNICATION_ENABLE, 0);
  tsm_reset();
  address_init();
  uint16_t max_apdu;
  BACNET_ADDRESS address;
  address_bind_request(77, &max_apdu, &address);
}

// Each request decoder on the input as a service request.
void DecodeRequests(const uint8_t* data, size_t size) {
  const auto reader = [&] { return RequestReader(data, size); };
  RequestReader rp_in = reader();
  BACNET_READ_PROPERTY_DATA rp;
  rp_decode_service_request(rp_in, &rp);
  RequestReader wp_in = reader();
  static BACNET_WRITE_PROPERTY_DATA wp;
  wp_decode_service_request(wp_in, &wp);
  RequestReader rr_in = reader();
  BACNET_READ_RANGE_DATA rr;
  rr_decode_service_request(rr_in, &rr);
  RequestReader rd_in = reader();
  BACNET_REINITIALIZE_DEVICE_DATA rd;
  rd_decode_service_request(rd_in, &rd);
  RequestReader dcc_in = reader();
  BACNET_DCC_DATA dcc;
  dcc_decode_service_request(dcc_in, &dcc);
  RequestReader cov_in = reader();
  BACNET_SUBSCRIBE_COV_DATA cov;
  cov_subscribe_decode_service_request(cov_in, &cov);
  RequestReader ack_in = reader();
  static BACNET_ALARM_ACK_DATA ack;
  alarm_ack_decode_service_request(ack_in, &ack);
  RequestReader time_in = reader();
  BACNET_DATE_TIME datetime;
  timesync_decode_service_request(time_in, &datetime);
  BACNET_WHO_HAS_DATA who_has;
  whohas_decode_service_request(data, size, &who_has);
  BACNET_I_HAVE_DATA i_have;
  ihave_decode_service_request(data, size, &i_have);
}

void Run(const uint8_t* data, size_t size) {
  ResetDevice();
  // A foreign device registered each time, so that Distribute-Broadcast
  // and Delete-Foreign-Device-Table-Entry find it.
  const uint8_t reg[] = {0x81, 0x05, 0x00, 0x06, 0x00, 0x3C};
  uint8_t npdu[MAX_MPDU];
  BACNET_ADDRESS src;
  bvlc_handler(kPeer, reg, sizeof reg, &src, npdu, sizeof npdu);

  const size_t len = bvlc_handler(kPeer, data, size, &src, npdu, sizeof npdu);
  if (len > 0) npdu_handler(&src, npdu, static_cast<uint16_t>(len));
  const uint16_t clipped = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
  npdu_handler(&src, data, clipped);
  apdu_handler(&src, data, clipped);
  // The same input again while a segmented answer to the requester and a
  // request of the device are under way: as Segment-ACKs, answers and
  // Aborts it meets live transactions.
  const uint8_t read_list[] = {0x02, 0x50, 0x01, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C};
  apdu_handler(&src, read_list, sizeof read_list);
  const uint8_t notify[] = {0x00, 0x05, 0x00, 0x01, 0x09, 0x07};
  const uint8_t id = tsm_next_free_invokeID();
  uint8_t request[sizeof notify];
  std::copy(std::begin(notify), std::end(notify), request);
  request[2] = id;
  tsm_send_confirmed(id, src, 50, true, request, sizeof request, true);
  apdu_handler(&src, data, clipped);
  tsm_timer_milliseconds(1000);
  bvlc_maintenance_timer(1);
  DecodeRequests(data, size);

  for (BacnetReader r(data, size); r.remaining() > 0 && bacnet_skip_element(r);) {
  }
  for (BacnetReader r(data, size); r.remaining() > 0;) {
    BACNET_APPLICATION_DATA_VALUE value;
    if (!bacapp_decode_application_data(r, &value)) break;
    uint8_t out[MAX_APDU];
    BacnetWriter w(out, sizeof out);
    bacapp_encode_application_data(w, value);
  }
  BacnetReader ts(data, size);
  BACNET_TIMESTAMP stamp;
  bacapp_decode_timestamp(ts, &stamp);
  BacnetReader ref(data, size);
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE reference;
  bacapp_decode_context_device_obj_property_ref(ref, 0, &reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUp(), true);
  (void)ready;
  Run(data, size);
  return 0;
}

#ifndef AMB_LIBFUZZER
int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  printf("bacnet_fuzz: %zu inputs ran\n", files.size());
  return files.empty() ? 1 : 0;
}
#endif
