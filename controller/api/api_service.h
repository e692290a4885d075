// The controller's API service: serves the API socket "/tmp/AmbrelController"
// (under the platform root) until the stop flag is set, and dispatches every
// request to the API services object.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"
#include "common/api_server.h"
#include "controller/api/hpi_global.h"

class cAmbApiService : public cAmbApiServer {
 public:
  // The process-wide instance; never destroyed.
  static cAmbApiService& GetInstance();

  // The API services object that requests are dispatched to. Must be set
  // before the service runs and must outlive every worker thread.
  void SetServices(cAmbHpiGlobal* services) { m_services = services; }

  // Runs the accept loop in the calling thread until the stop flag is seen.
  void ServiceThreadProc();

  // Handles one request (the dispatcher).
  int32_t HandleMessage(cAmbStreamSock* conn, const AmbConnPeer& conn_peer, const ApiDescriptor* descriptor,
                        int token, uint8_t* buffer, uint32_t& length) override;

  // The dispatcher's own cells (tests read them).
  static SaHpiFloat64T TestFloat();
  static uint32_t DebugFlags();

 protected:
  bool StopRequested() const override;

 private:
  cAmbHpiGlobal* m_services = nullptr;
};

// Path of the API socket.
constexpr const char* kAmbApiSocketPath = "/tmp/AmbrelController";
