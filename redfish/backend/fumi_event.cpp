/*
 * Filters FUMI events down to the one that becomes a Redfish event: FumiEventRecord logs the
 * fields, turns unwanted events away with nullptr and leaves the message and its record to
 * MakeUpdateSuccessfulEvent.
 */
#include "redfish/backend/fumi_event.h"

#include "common/eal_log.h"
#include "redfish/event_record.h"
#include "redfish/update_service.h"

std::shared_ptr<EventRecord> MakeUpdateSuccessfulEvent(const std::shared_ptr<UpdateService>& service,
                                                       const std::string& device, const std::string& image) {
  // Subscribers read the text as it is: the arguments are filled in.
  Http::Message message("UpdateSuccessful", "Device '" + device + "' successfully updated with image '" + image + "'.",
                        Http::Message::OK, device, image);
  // Without a service the record is made with an empty origin.
  return MakeEventRecord(std::move(message), service ? service->GetOdataId() : std::string());
}

std::shared_ptr<EventRecord> FumiEventRecord(const SaHpiEventT& event) {
  const SaHpiFumiEventT& fumi = event.EventDataUnion.FumiEvent;
  eal_log(EAL_ZONE_INFO, "HPI FUMI event received:\n");
  eal_log(EAL_ZONE_INFO, "  Source %d\n", static_cast<int>(event.Source));
  eal_log(EAL_ZONE_INFO, "  Severity %d\n", static_cast<int>(event.Severity));
  eal_log(EAL_ZONE_INFO, "  FumiNum %d\n", static_cast<int>(fumi.FumiNum));
  eal_log(EAL_ZONE_INFO, "  BankNum %d\n", static_cast<int>(fumi.BankNum));
  eal_log(EAL_ZONE_INFO, "  UpgradeStatus %d\n", static_cast<int>(fumi.UpgradeStatus));
  // Tested after the logging, so events turned away are in the log too. Both conditions must hold:
  // a completed activation from source 3 gives nullptr.
  if (event.Source != 0 || fumi.UpgradeStatus != SAHPI_FUMI_ACTIVATE_DONE) return nullptr;
  return MakeUpdateSuccessfulEvent(UpdateService::Instance(), "", "AMBC");
}
