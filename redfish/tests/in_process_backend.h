// The product backend run in the test's own process on the controller of a
// RedfishProcess fixture: the test reaches the backend's resources and the
// Redfish objects directly, and may shorten the client library's reply
// time-out.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/chassis_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/stop_state.h"
#include "redfish/tests/redfish_fixture.h"

namespace redfishtest {

// The backend in this process, on the fixture's controller.
class InProcessBackend : public RedfishProcess {
 protected:
  void SetUp() override {
    RedfishProcess::SetUp();
    service_.AddService(collection_);
    ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session_, nullptr), SA_OK);
  }
  void TearDown() override {
    backend_.Stop();
    amb::SetClientReplyTimeout(std::chrono::milliseconds(35000));
    RedfishProcess::TearDown();
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& c : collection_->Members()) ids.push_back(c->GetId());
    return ids;
  }

  RedfishService service_{"http://127.0.0.1:1/redfish", ""};
  std::shared_ptr<ChassisCollection> collection_ = std::make_shared<ChassisCollection>();
  AmbcRedfishBackend backend_;
  StopState stop_;
  SaHpiSessionIdT session_ = 0;
};

}  // namespace redfishtest
