// Firmware-update events of the controller as Redfish events: the
// controller's activation of a new image (FUMI upgrade status 31 of the
// board resource 0) becomes "UpdateSuccessful" from the update service.
#pragma once

#include <memory>
#include <string>

#include "common/SaHpi.h"

class EventRecord;
class UpdateService;

// The "UpdateSuccessful" record, "Device '<device>' successfully updated
// with image '<image>'.", severity OK, origin the update service.
std::shared_ptr<EventRecord> MakeUpdateSuccessfulEvent(const std::shared_ptr<UpdateService>& service,
                                                       const std::string& device, const std::string& image);

// Logs a FUMI event: for the board's completed activation (resource 0,
// upgrade status 31) the update-successful record to send, else nullptr.
std::shared_ptr<EventRecord> FumiEventRecord(const SaHpiEventT& event);
