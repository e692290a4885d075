// One event subscription, "/redfish/v1/EventService/Subscriptions/<Id>":
// where events are posted, the client's context text, extra headers of the
// posts, and SNMP settings. Header values and SNMP keys are kept for the
// delivery and the store, but never answered or logged.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class EventService;

class EventDestination : public RedfishResourceImpl<true, true, false> {
 public:
  static const char* const s_event_destination_protocols[6];
  static const char* const s_subscription_types[5];
  static const char* const s_event_format_types[3];
  static const char* const s_delivery_retry_policies[4];

  class SNMPSettings : public RedfishComplex {
   public:
    static const char* const s_authentication_protocols[5];
    static const char* const s_encryption_protocols[4];

    std::string GetOdataType() const override { return "EventDestination.v1_7_0.SNMPSettings"; }
    // Reads the members of an "SNMP" object; members not given keep their
    // values. Answers its body.
    Json Patch(const HttpContextPtr& context, const Json& body) override;
    // The answer's form: community and keys are null.
    Json Serialize(const HttpContextPtr&) override { return Body(false); }
    // With `secrets`, the texts as stored.
    Json Body(bool secrets) const;

    int AuthenticationProtocol = -1;
    int EncryptionProtocol = -1;
    std::string TrapCommunity;
    std::string AuthenticationKey;
    std::string EncryptionKey;
  };

  class HttpHeaderProperty : public RedfishComplex {
   public:
    HttpHeaderProperty(std::string name, std::string value) : Name(std::move(name)), Value(std::move(value)) {}
    std::string GetOdataType() const override { return "EventDestination.v1_0_0.HttpHeaderProperty"; }
    // {name: value}.
    Json Serialize(const HttpContextPtr& context) override;

    std::string Name;
    std::string Value;
  };

  // `service` owns the collection the subscription joins.
  explicit EventDestination(EventService* service);

  std::string GetOdataType() const override { return "EventDestination.v1_7_0.EventDestination"; }
  std::string GetOdataId() const override { return "/redfish/v1/EventService/Subscriptions/" + Id; }
  // The answer: "HttpHeaders" empty, SNMP community and keys null.
  Json Serialize(const HttpContextPtr& context) override { return Body(context, false); }
  // The document the store keeps (and the restore posts): everything as
  // stored.
  Json StoredBody(const HttpContextPtr& context) { return Body(context, true); }
  // "Context", "DeliveryRetryPolicy" and "SNMP"; the rest is ignored. A
  // change marks the subscription modified; it is answered once stored.
  Json Patch(const HttpContextPtr& context, const Json& body) override;
  Json Delete(const HttpContextPtr& context, const Json& body) override;

  // Applies a creating POST's body (400 "Bad request" for what cannot be
  // served, see the collection).
  void Create(const Json& body);

  // Header name to value; a repeated name gets its values joined by ", ".
  std::map<std::string, std::string> GetHttpHeaders() const;
  std::string GetDestination() const;
  std::string GetContext() const;
  // The position in s_delivery_retry_policies, -1 when none was given.
  int GetDeliveryRetryPolicy() const;

  int Protocol = -1;
  int SubscriptionType = -1;
  int EventFormatType = 0;
  int DeliveryRetryPolicy = -1;
  bool SubordinateResources = false;
  std::string Destination;
  std::string Context;
  RedfishArray<HttpHeaderProperty> HttpHeaders{"EventDestination.v1_0_0.HttpHeaderProperty"};
  std::vector<std::string> OriginResources;
  std::vector<std::string> MessageIds;
  std::vector<std::string> RegistryPrefixes;
  std::vector<std::string> ResourceTypes;
  std::vector<std::string> MetricReportDefinitions;
  SNMPSettings SNMP;
  Status Status_{Status::Enabled, Status::OK};

 private:
  Json Body(const HttpContextPtr& context, bool secrets);

  EventService* service_;
  // The texts change by PATCH while the delivery and the store read them.
  mutable std::mutex mutex_;
};

// 400 "Bad request" unless `destination` is an http or https URI with a
// host that is not a loopback or unspecified address or "localhost".
void CheckEventDestination(const std::string& destination);
// 400 "Bad request" for a header name that is no HTTP token or that the
// sender sets itself, or a value with CR, LF or NUL.
void CheckEventHeader(const std::string& name, const std::string& value);
