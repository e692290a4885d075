// What the cloud connection tells the rest of the controller about itself:
// whether a connector exists at all (the cloud is configured), its link state
// (connected, provider, WebSockets, endpoint, result of the last connection
// attempt), and the queue of requests for a new general-information document.
//
// The connector fills this in as its state changes; the API's cloud-state
// calls read it. Every member is guarded by one mutex of its own, so a read
// never waits for the connection itself.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct AmbMQTTConnectionStatus {
  bool Connected = false;
  bool Azure = false;       // Azure IoT Hub
  bool Greengrass = false;  // AWS IoT Greengrass
  std::string GreengrassCoreAddress;
  bool WebSockets = false;  // the connection runs over WebSockets
  std::string Endpoint;
  int32_t LastConnectResult = 0;  // 0 after an orderly disconnect
};

class cAmbMQTTConnectionState {
 public:
  // The connector came into being (true) or went away (false). Going away
  // clears the link state.
  void SetPresent(bool present);
  bool Present() const;

  // The connector's new link state.
  void Update(const AmbMQTTConnectionStatus& status);
  // The link state; false (and `status` untouched) when no connector exists.
  bool Get(AmbMQTTConnectionStatus* status) const;

  // Queues a request for the general-information document and wakes the
  // publishing side, which sends it later; returns at once. False when no
  // connector exists.
  bool RequestGeneralInformationUpdate();
  // What wakes the publishing side (called without this object's mutex);
  // empty: nobody. Cleared when the connector goes away.
  void SetGeneralInformationWaker(std::function<void()> waker);
  // The publishing side takes the queued requests: their number, now 0.
  uint32_t TakeGeneralInformationRequests();

 private:
  mutable std::mutex m_Mutex;
  bool m_Present = false;
  AmbMQTTConnectionStatus m_Status;
  uint32_t m_GeneralInformationRequests = 0;
  std::function<void()> m_Waker;
};

// The controller's one connection state.
cAmbMQTTConnectionState& AmbMQTTConnectionState();
