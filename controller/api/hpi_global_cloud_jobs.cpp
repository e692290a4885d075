// The API's cloud job calls: ask the jobs service for the pending jobs, one
// job's description or the next job, and finish a job. Each needs the
// `update` privilege (a job ends with a firmware install).
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"

// The common frame of the four calls: privilege, dispatcher, publishing.
// `name` is the call's name in the log lines; `failure` its failure line.
static SaErrorT PublishJobRequest(cAmbHpiGlobal& services, SaHpiSessionIdT session, const char* name,
                                  const char* failure, const std::string& topicTail, const std::string& payload) {
  if (!services.HasPrivilege(session, kAmbPrivUpdate)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  eal_log(EAL_ZONE_INFO, "%s called\n", name);
  cAmbMQTTDispatcher* dispatcher = services.GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::%s: no MQTT dispatcher!\n", name);
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  if (!dispatcher->PublishAsync(dispatcher->JobsTopic() + topicTail, payload, 1)) {
    eal_log(EAL_ZONE_ERROR, "%s", failure);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "%s: published payload %s\n", name, eal_printable(payload).c_str());
  return SA_OK;
}

// A job id of the caller, as a topic level: -1009 for none or another form.
static bool CallerJobId(const SaHpiTextBufferT* text, std::string* id) {
  if (text == nullptr) return false;
  *id = cAmbHpiGlobal::TextOf(*text);
  return cAmbAwsJob::ValidJobId(*id);
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTStartNewJob(SaHpiSessionIdT SessionId) {
  return PublishJobRequest(*this, SessionId, "MQTTStartNewJob",
                           "MQTTStartNewJob: Failed to publish job Start-Next request\n", "/start-next",
                           "{\n\t\"clientToken\" : \"MQTTStartNextJob\"\n}");
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTGetJobs(SaHpiSessionIdT SessionId) {
  return PublishJobRequest(*this, SessionId, "MQTTGetJobs", "MQTTGetJobs: Failed to publish get jobs request\n",
                           "/get", CloudDocumentText(AmbJson{{"clientToken", "MQTTGetJobs"}}));
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTDescribeJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kAmbPrivUpdate)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string id;
  if (!CallerJobId(In1, &id)) return SA_ERR_HPI_INVALID_PARAMS;
  return PublishJobRequest(*this, SessionId, "MQTTDescribeJob", "MQTTDescribeJob: Failed to publish get job\n",
                           "/" + id + "/get", CloudDocumentText(AmbJson{{"clientToken", "MQTTDecribeJob"}}));
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTFinishJob(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                            const SaHpiTextBufferT* In3) {
  if (!HasPrivilege(SessionId, kAmbPrivUpdate)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string id;
  if (In3 == nullptr || !CallerJobId(In1, &id)) return SA_ERR_HPI_INVALID_PARAMS;
  std::string status = TextOf(*In3);
  if (status.empty()) status = "FAILED";
  const AmbJson document{{"clientToken", "MQTTFinishJob"},
                         {"expectedVersion", In2},
                         {"status", status},
                         {"statusDetails", {{"reason", "This is the reason to return this status"}}}};
  return PublishJobRequest(*this, SessionId, "MQTTFinishJob", "MQTTFinishJob: Failed to publish job update\n",
                           "/" + id + "/update", CloudDocumentText(document));
}
