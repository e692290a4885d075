// The registry of the BACnet server: the controller's resources as the
// server knows them and the object services, which it offers every sensor
// and control so that each becomes a BACnet object. It keeps the services'
// instance maps in one file so that an instrument keeps its instance
// across restarts, and each resource's instrument attributes (notification
// class "NC", COV increment "COVIncr") in a file of its own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/bn_service.h"

// The files, under the platform root.
std::string BnInstrumentMapPath();
std::string BnInstrumentAttributesPath(SaHpiResourceIdT resource);

class cBnHPI_AMBC {
 public:
  explicit cBnHPI_AMBC(cBnHPIConnector& connector) : m_connector(connector) {}
  ~cBnHPI_AMBC() { Clear(); }

  // Drops the resources and the service list (a restart).
  void Clear();
  void AddService(const std::shared_ptr<cBnBacNetService>& service);
  bool LoadInstrumentMapsFromJson();
  bool SaveMaps();
  bool AddResource(const std::shared_ptr<cBnHPI_Resource>& resource);
  bool CreateResource(SaHpiResourceIdT id);
  bool UpdateResource(SaHpiResourceIdT id);
  bool DeleteResource(SaHpiResourceIdT id);
  void MapInstruments(const std::shared_ptr<cBnHPI_Resource>& resource);
  void UnmapInstruments(const std::shared_ptr<cBnHPI_Resource>& resource);
  std::shared_ptr<cBnHPI_Instrument> FindInstrument(SaHpiResourceIdT id, SaHpiRdrTypeT rdr_type,
                                                    SaHpiUint32T number) const;
  bool FindObject(SaHpiResourceIdT id, SaHpiRdrTypeT rdr_type, SaHpiUint32T number, BACNET_OBJECT_TYPE* type,
                  uint32_t* instance) const;
  std::shared_ptr<cBnBacNetService> FindService(BACNET_OBJECT_TYPE type) const;
  bool LoadPersistentInstrumentAttributesFromJson(SaHpiResourceIdT id);
  bool SavePersistentAttrs(SaHpiResourceIdT id);
  bool SaveAllPersistentAttrs();
  // A resource's description: while values are polled the one the poller
  // read (or written since; empty before), else the controller's.
  std::string GetDescription(SaHpiResourceIdT id);
  // The outcome of writing a resource's description `text` to the
  // controller: kept when stored, logged when not; whether it was stored.
  bool DescriptionWritten(SaHpiResourceIdT id, bool stored, const std::string& text, SaErrorT error);
  void KeepDescription(SaHpiResourceIdT id, const std::string& text) { m_descriptions[id] = text; }
  // A controller event of type resource: the resource is created, deleted
  // or read again. Answers 1.
  int HandleResourceEvents(const SaHpiEventT& event);

  cBnHPIConnector& Connector() const { return m_connector; }
  const std::map<SaHpiResourceIdT, std::shared_ptr<cBnHPI_Resource>>& Resources() const { return m_resources; }
  const std::vector<std::shared_ptr<cBnBacNetService>>& Services() const { return m_services; }

 private:
  // The first service that is a structured view, told of a resource change
  // by `tell`; false when there is none.
  template <typename Tell>
  bool TellStructuredView(const char* line, SaHpiResourceIdT id, Tell tell);
  template <typename Visit>
  void ForEachAccepting(const std::shared_ptr<cBnHPI_Resource>& resource, Visit visit);

  cBnHPIConnector& m_connector;
  std::map<SaHpiResourceIdT, std::shared_ptr<cBnHPI_Resource>> m_resources;
  std::vector<std::shared_ptr<cBnBacNetService>> m_services;
  std::map<SaHpiResourceIdT, std::string> m_descriptions;
};
