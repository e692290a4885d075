/*
 * Holds one event subscription: it checks and fills the subscription from a client's body, shows
 * it with or without its secrets, and applies later changes. Create runs the destination and
 * header checks before storing those values. Patch works on copies, swaps them in under the mutex,
 * asks the EventService to update the subscription, and puts the old values back if that throws.
 * The service is called with the mutex released, because the getters and Body lock the same mutex.
 */
#include "redfish/event_destination.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

#include "redfish/event_service.h"
#include "redfish/http_listener.h"

// The position is the stored value, and the closing nullptr counts towards the declared size.
// "Redfish" must stay first because Create accepts only protocol 0; the same holds for
// "RedfishEvent" in the subscription types.
const char* const EventDestination::s_event_destination_protocols[6] = {"Redfish", "SNMPv1", "SNMPv2c",
                                                                        "SNMPv3",  "SMTP",   nullptr};
const char* const EventDestination::s_subscription_types[5] = {"RedfishEvent", "SSE", "SNMPTrap", "SNMPInform",
                                                               nullptr};
const char* const EventDestination::s_event_format_types[3] = {"Event", "MetricReport", nullptr};
const char* const EventDestination::s_delivery_retry_policies[4] = {"TerminateAfterRetry", "SuspendRetries",
                                                                    "RetryForever", nullptr};
const char* const EventDestination::SNMPSettings::s_authentication_protocols[5] = {"None", "CommunityString",
                                                                                  "HMAC_MD5", "HMAC_SHA96", nullptr};
const char* const EventDestination::SNMPSettings::s_encryption_protocols[4] = {"None", "CBC_DES", "CBC_AES128",
                                                                              nullptr};

namespace {

// The position of a value table's text, -1 for none.
Json EnumText(const char* const* names, int value) { return value >= 0 ? Json(names[value]) : Json(); }

// Keeps order and duplicates; an empty array gives an empty list.
std::vector<std::string> JsonToStrings(const Json& array) {
  std::vector<std::string> texts;
  for (const Json& e : array.elements()) texts.push_back(e.as_string());
  return texts;
}

// Loopback and unspecified addresses in any form the resolver takes as a
// literal ("127.1" and "2130706433" included).
bool IsLocalAddress(const std::string& host) {
  in_addr v4{};
  if (inet_aton(host.c_str(), &v4) != 0) {
    // The address is compared in host byte order, so its first octet is in the top eight bits:
    // "2130706433" is 0x7F000001, and the shift leaves 127.
    const uint32_t a = ntohl(v4.s_addr);
    return a == 0 || (a >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  std::string name = host;
  // A fully qualified name may end in a dot, so "localhost." is compared as "localhost".
  if (!name.empty() && name.back() == '.') name.pop_back();
  return strcasecmp(name.c_str(), "localhost") == 0;
}

// The characters HTTP allows in a header name. Zero is tested separately because strchr would find
// the terminator of its own string and accept it.
bool IsTokenChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

}  // namespace

// Accepts only an http or https URI, in any letter case, whose host is present and not local by
// IsLocalAddress. Anything else throws, so a caller may store the text once this returns.
void CheckEventDestination(const std::string& destination) {
  UriParts uri;
  if (!SplitUri(destination, uri) || (strcasecmp(uri.scheme.c_str(), "http") != 0 &&
                                      strcasecmp(uri.scheme.c_str(), "https") != 0) ||
      uri.host.empty() || IsLocalAddress(uri.host))
    throw Http::BadRequest();
}

void CheckEventHeader(const std::string& name, const std::string& value) {
  static const char* const kSenderHeaders[] = {"Host", "Content-Length", "Content-Type", "Transfer-Encoding",
                                               "Connection"};
  // The explicit length 3 keeps the NUL in the search set; without it the string would end after
  // the line feed. A line break in a value could otherwise start another header line.
  bool bad = name.empty() || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
  for (unsigned char c : name) bad = bad || !IsTokenChar(c);
  // Header names ignore case, so "host" is refused just like "Host".
  for (const char* reserved : kSenderHeaders) bad = bad || strcasecmp(name.c_str(), reserved) == 0;
  if (bad) throw Http::BadRequest();
}

// Members are applied as they are read, so a throw can leave the object half changed. Create and
// EventDestination::Patch therefore call this on a separate object and take it over only after it
// returns. Members with other names are ignored, and the context is not used.
Json EventDestination::SNMPSettings::Patch(const HttpContextPtr&, const Json& body) {
  for (const auto& [name, value] : PatchObject(body, "SNMP").members()) {
    const std::string property = "SNMP/" + name;
    if (name == "TrapCommunity") TrapCommunity = PatchText(value, property);
    else if (name == "AuthenticationKey") AuthenticationKey = PatchText(value, property);
    else if (name == "AuthenticationProtocol") AuthenticationProtocol = StringToEnum(PatchText(value, property), s_authentication_protocols);
    else if (name == "EncryptionKey") EncryptionKey = PatchText(value, property);
    else if (name == "EncryptionProtocol") EncryptionProtocol = StringToEnum(PatchText(value, property), s_encryption_protocols);
  }
  return Body(false);
}

// Without secrets the three secret texts are still present but null, so a client sees the
// properties and not their content. With secrets the result covers the five settings that Patch
// can change, which lets EventDestination::Patch compare two objects through it.
Json EventDestination::SNMPSettings::Body(bool secrets) const {
  Json body = MakeJsonObject();
  body["TrapCommunity"] = secrets ? Json(TrapCommunity) : Json();
  body["AuthenticationKey"] = secrets ? Json(AuthenticationKey) : Json();
  body["EncryptionKey"] = secrets ? Json(EncryptionKey) : Json();
  if (AuthenticationProtocol >= 0) body["AuthenticationProtocol"] = s_authentication_protocols[AuthenticationProtocol];
  if (EncryptionProtocol >= 0) body["EncryptionProtocol"] = s_encryption_protocols[EncryptionProtocol];
  return body;
}

Json EventDestination::HttpHeaderProperty::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  // The header name becomes the member name, for example {"X-Tag": "a"}, which is the form Create
  // reads back.
  body[Name] = Value;
  return body;
}

EventDestination::EventDestination(EventService* service) : service_(service) { Name = "Destination"; }

Json EventDestination::Body(const HttpContextPtr& context, bool secrets) {
  Json body = RedfishResource::Serialize(context);
  // Held to the end so that the body shows one consistent state and not half of a concurrent
  // PATCH.
  std::lock_guard<std::mutex> lock(mutex_);
  if (Protocol >= 0) body["Protocol"] = EnumText(s_event_destination_protocols, Protocol);
  if (SubscriptionType >= 0) body["SubscriptionType"] = EnumText(s_subscription_types, SubscriptionType);
  if (EventFormatType >= 0) body["EventFormatType"] = EnumText(s_event_format_types, EventFormatType);
  if (DeliveryRetryPolicy >= 0) body["DeliveryRetryPolicy"] = EnumText(s_delivery_retry_policies, DeliveryRetryPolicy);
  body["SubordinateResources"] = SubordinateResources;
  body["Destination"] = Destination;
  body["Context"] = Context;
  // Header values may carry credentials, so without secrets the list is shown as empty whatever it
  // holds.
  body["HttpHeaders"] = secrets ? HttpHeaders.Get(context) : Json::Array();
  body["OriginResources"] = StringsToJsonArray(OriginResources);
  body["MessageIds"] = StringsToJsonArray(MessageIds);
  body["RegistryPrefixes"] = StringsToJsonArray(RegistryPrefixes);
  body["ResourceTypes"] = StringsToJsonArray(ResourceTypes);
  body["MetricReportDefinitions"] = StringsToJsonArray(MetricReportDefinitions);
  body["SNMP"] = SNMP.Body(secrets);
  body["Status"] = Status_.Get(context);
  return body;
}

// Fills the fields from the body, ignoring unknown members. Fields are set as they are read and
// without the mutex, so the object must not yet be visible to other threads, and after a throw it
// may be partly filled.
void EventDestination::Create(const Json& body) {
  if (body.members().empty()) throw Http::BadRequest();
  bool destinationSeen = false;
  for (const auto& [name, value] : body.members()) {
    if (name == "Id") {
      Id = value.as_string();
    } else if (name == "Name") {
      Name = value.as_string();
    } else if (name == "Destination") {
      CheckEventDestination(value.as_string());
      Destination = value.as_string();
      destinationSeen = true;
    } else if (name == "Context") {
      Context = value.as_string();
    } else if (name == "Protocol") {
      Protocol = StringToEnum(value.as_string(), s_event_destination_protocols);
    } else if (name == "HttpHeaders") {
      // Collected aside and moved in only after the last header has passed its check. The new list
      // replaces the old one and does not add to it.
      std::vector<std::shared_ptr<HttpHeaderProperty>> headers;
      for (const Json& element : value.elements()) {
        // An element without a member names no header.
        if (element.members().empty()) throw Http::BadRequest();
        const auto& [header, text] = element.members().front();
        CheckEventHeader(header, text.as_string());
        headers.push_back(std::make_shared<HttpHeaderProperty>(header, text.as_string()));
      }
      HttpHeaders.Elements() = std::move(headers);
    } else if (name == "OriginResources") {
      OriginResources = JsonToStrings(value);
    } else if (name == "MessageIds") {
      MessageIds = JsonToStrings(value);
    } else if (name == "RegistryPrefixes") {
      RegistryPrefixes = JsonToStrings(value);
    } else if (name == "ResourceTypes") {
      ResourceTypes = JsonToStrings(value);
    } else if (name == "MetricReportDefinitions") {
      MetricReportDefinitions = JsonToStrings(value);
    } else if (name == "SubscriptionType") {
      SubscriptionType = StringToEnum(value.as_string(), s_subscription_types);
    } else if (name == "SubordinateResources") {
      SubordinateResources = value.as_bool();
    } else if (name == "EventFormatType") {
      EventFormatType = StringToEnum(value.as_string(), s_event_format_types);
    } else if (name == "DeliveryRetryPolicy") {
      DeliveryRetryPolicy = StringToEnum(value.as_string(), s_delivery_retry_policies);
    } else if (name == "SNMP") {
      // Starting from a fresh object gives settings missing from the body their defaults, and a
      // refused member leaves SNMP untouched. The null context is fine because SNMPSettings::Patch
      // does not use it.
      SNMPSettings fresh;
      fresh.Patch(nullptr, value);
      SNMP = fresh;
    }
  }
  // Checked after the loop because members may come in any order. "Destination" is required, and
  // the protocol must be 0, "Redfish".
  if (!destinationSeen || Protocol != 0) throw Http::BadRequest();
  // An unset type becomes 0, "RedfishEvent"; the other types of the table are then refused.
  if (SubscriptionType < 0) SubscriptionType = 0;
  if (SubscriptionType != 0) throw Http::BadRequest();
}

Json EventDestination::Patch(const HttpContextPtr& context, const Json& body) {
  // Every member is read before any is applied: a refused PATCH changes
  // nothing.
  std::string text = GetContext();
  int policy;
  SNMPSettings snmp;
  {
    // The lock covers only the copying. The new values are read without it, and a throw from there
    // on leaves the fields as they were.
    std::lock_guard<std::mutex> lock(mutex_);
    policy = DeliveryRetryPolicy;
    snmp = SNMP;
  }
  for (const auto& [name, value] : body.members()) {
    if (name == "Context") text = PatchText(value, name);
    else if (name == "DeliveryRetryPolicy") policy = StringToEnum(PatchText(value, name), s_delivery_retry_policies);
    else if (name == "SNMP") snmp.Patch(context, value);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Comparing with secrets is needed to notice a changed key, since without them old and new would
  // both show null. An unchanged body still updates the subscription in the service but does not
  // set the modify flag.
  if (text == Context && policy == DeliveryRetryPolicy && snmp.Body(true) == SNMP.Body(true)) {
    lock.unlock();
    service_->UpdateSubscription(Id);
    return Get(context);
  }
  // After the swaps the locals hold the old values, ready for the catch block below.
  std::swap(text, Context);
  std::swap(policy, DeliveryRetryPolicy);
  std::swap(snmp, SNMP);
  // The mutex is not recursive, so it must be free in case the service reads this subscription
  // back through Body or a getter.
  lock.unlock();
  try {
    service_->UpdateSubscription(Id);
  } catch (...) {
    // What could not be stored is not kept.
    lock.lock();
    Context = std::move(text);
    DeliveryRetryPolicy = policy;
    SNMP = snmp;
    throw;
  }
  // Reached only after the service has accepted the update, so a change that was rolled back does
  // not mark the resource modified.
  SetModifyFlag(false, false);
  return Get(context);
}

Json EventDestination::Delete(const HttpContextPtr&, const Json&) {
  service_->RemoveSubscription(Id);
  return Json();
}

// Returns a copy, so the caller can use it without the mutex. Headers of the same name are joined
// in list order: two "X-Tag" entries "a" and "b" become "a, b". An empty value gathered so far is
// replaced, which avoids a leading comma.
std::map<std::string, std::string> EventDestination::GetHttpHeaders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::string> headers;
  for (const std::shared_ptr<HttpHeaderProperty>& h : HttpHeaders.Elements()) {
    std::string& value = headers[h->Name];
    value = value.empty() ? h->Value : value + ", " + h->Value;
  }
  return headers;
}

// Returns a copy made under the mutex, as do the two getters below; a reference would outlive the
// lock.
std::string EventDestination::GetDestination() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Destination;
}

std::string EventDestination::GetContext() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Context;
}

int EventDestination::GetDeliveryRetryPolicy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return DeliveryRetryPolicy;
}
