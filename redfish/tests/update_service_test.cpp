// The update service's parameters, the update-successful event of the
// controller's FUMI events, and tasks that keep their final state.
#include <gtest/gtest.h>

#include "redfish/backend/fumi_event.h"
#include "redfish/event_record.h"
#include "redfish/http_error.h"
#include "redfish/task_service.h"
#include "redfish/update_service.h"

namespace {

// One struct serves all the calls, filled with other values at first, to show that each call
// starts from the defaults and nothing of an earlier upload carries over.
TEST(UpdateParameters, ParsedWithDefaultsAndRefusals) {
  UpdateParameters p;
  p.Targets = {"old"};
  p.ForceUpdate = true;
  ParseUpdateParameters(Json::Parse("{}"), p);
  EXPECT_TRUE(p.Targets.empty());
  EXPECT_EQ(p.ApplyTime, OnStartUpdateRequest);
  EXPECT_FALSE(p.ForceUpdate);
  // "OnReset" is a known name and is parsed here; its refusal comes later, when an upload asks for
  // it. The unknown member "x" is ignored.
  ParseUpdateParameters(
      Json::Parse(R"({"Targets":["a","b"],"@Redfish.OperationApplyTime":"OnReset","ForceUpdate":true,"x":1})"), p);
  EXPECT_EQ(p.Targets, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.ApplyTime, OnReset);
  EXPECT_TRUE(p.ForceUpdate);
  ParseUpdateParameters(Json::Parse(R"({"@Redfish.OperationApplyTime":"Immediate"})"), p);
  EXPECT_EQ(p.ApplyTime, Immediate);
  EXPECT_THROW(ParseUpdateParameters(Json::Parse(R"({"@Redfish.OperationApplyTime":"immediate"})"), p),
               Http::BadRequest);
  // Each text is valid JSON with a value of the wrong kind, hence JsonError and not the BadRequest
  // of an unknown name.
  for (const char* wrong : {"[]", R"({"Targets":"a"})", R"({"Targets":[1]})", R"({"ForceUpdate":"yes"})",
                            R"({"@Redfish.OperationApplyTime":0})"})
    EXPECT_THROW(ParseUpdateParameters(Json::Parse(wrong), p), JsonError) << wrong;
}

// Two conditions have to hold together: Source 0 and the status SAHPI_FUMI_ACTIVATE_DONE. Each is
// broken alone first, and then no record is made.
TEST(UpdateEvents, OnlyTheBoardsActivationIsASuccessfulUpdate) {
  SaHpiEventT event{};
  event.EventType = SAHPI_ET_FUMI;
  event.EventDataUnion.FumiEvent.UpgradeStatus = SAHPI_FUMI_ACTIVATE_DONE;
  event.Source = 5;
  EXPECT_FALSE(FumiEventRecord(event));
  event.Source = 0;
  event.EventDataUnion.FumiEvent.UpgradeStatus = SAHPI_FUMI_ACTIVATE_DONE - 1;
  EXPECT_FALSE(FumiEventRecord(event));
  event.EventDataUnion.FumiEvent.UpgradeStatus = SAHPI_FUMI_ACTIVATE_DONE;
  const std::vector<std::shared_ptr<EventRecord>> records = {FumiEventRecord(event)};
  // ASSERT, because the lines below dereference the pointer.
  ASSERT_TRUE(records[0]);
  EXPECT_EQ(records[0]->MessageId, "UpdateSuccessful");
  EXPECT_EQ(records[0]->Message, "Device '' successfully updated with image 'AMBC'.");
  EXPECT_EQ(records[0]->MessageArgs, (std::vector<std::string>{"", "AMBC"}));
  EXPECT_EQ(records[0]->MessageSeverity, Http::Message::OK);
  EXPECT_EQ(records[0]->OriginOfCondition, "/redfish/v1/UpdateService");
}

// Exception is final: a late report from a worker, even Completed, must not change what the client
// has been told.
TEST(UpdateTasks, AFinishedTaskKeepsItsState) {
  auto service = std::make_shared<TaskService>();
  auto task = std::make_shared<SimpleTask>(service, [] { return false; });
  service->AddTask(task);
  task->SetState(Running);
  task->SetState(Exception);
  for (TaskState later : {Completed, Running, Canceled, Suspended}) {
    task->SetState(later);
    EXPECT_EQ(task->State(), Exception);
  }
}

}  // namespace
