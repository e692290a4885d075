// The sender of a subscription's events: posts one event document to the
// subscriber and reports once how it went. The delivery queue hands it one
// event at a time; the only transport is an HTTP POST to the subscription's
// "Destination".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class EventDestination;
class RedfishResource;

class EventSender {
 public:
  enum class SendResult { Success = 0, Failure = 1, Cancelled = 2 };
  virtual ~EventSender() = default;
  // Starts posting `event` and returns; `done` is called exactly once, on a
  // thread of the HTTP library's pool, or before Send returns when the post
  // cannot be started.
  virtual void Send(std::shared_ptr<RedfishResource> event, std::function<void(SendResult)> done) = 0;
};

// Posts over HTTP/1.1 (TLS for https). Only an answer 200 is a success;
// every other status (redirects included, which are not followed), a
// transport error and the 30 second time-out of a post are failures. The
// destination's name is resolved at each attempt and the address connected
// is the one checked: a loopback or unspecified address fails the attempt,
// so that a subscriber's name cannot make the device post to its own
// services. The "Host" header keeps the destination's name; for https the
// name goes in the handshake (SNI) and the certificate is checked against
// it (against the address, for a destination given by address) and the
// machine's trusted authorities.
class RedfishEventSender : public EventSender {
 public:
  // Takes the destination and the extra headers; throws std::exception for
  // a destination that is no http or https URI with a host.
  explicit RedfishEventSender(const EventDestination& subscription);
  // Cancels the post under way (its `done` gets Cancelled).
  ~RedfishEventSender() override;
  void Send(std::shared_ptr<RedfishResource> event, std::function<void(SendResult)> done) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The sender for a subscription's protocol: 501 "Not implemented" for any
// protocol but "Redfish".
std::shared_ptr<EventSender> MakeEventSender(const std::shared_ptr<EventDestination>& subscription);

// `uri` without the user information of its authority (what a log may
// show).
std::string UriWithoutUserInfo(const std::string& uri);
