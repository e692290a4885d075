// The object services: one service object per BACnet object type that the
// server maps from the controller (analog, binary and multi-state inputs
// and outputs) or keeps of its own (structured view, event log). A service
// holds the list of its objects, the object's instance being its position
// in that list, and the instance map that remembers which instrument had
// which position, so that numbers stay the same across restarts. The
// object table's rows of these types forward to the service objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bacnet/bn_hpi_resource.h"
#include "bacnet/stack/object_table.h"

class cBnHPI_AMBC;

// The largest position an instance map may name: the largest BACnet
// instance below the "none" value 4194303.
inline constexpr uint32_t kBnMaxMappedInstance = 4194302;

class cBnBacNetService {
 public:
  virtual ~cBnBacNetService() = default;

  virtual void ClearInstruments();
  virtual bool AddInstrument(const std::shared_ptr<cBnHPI_Instrument>& instrument);
  virtual bool DeleteInstrument(const std::shared_ptr<cBnHPI_Instrument>& instrument);
  virtual const char* GetTypeName() const = 0;
  virtual BACNET_OBJECT_TYPE GetObjectType() const = 0;
  virtual void Service_Init() {}
  virtual unsigned Service_Count();
  virtual uint32_t Service_Index_To_Instance(unsigned index) { return index; }
  virtual unsigned Service_Iterator(unsigned index);
  virtual bool Service_Valid_Instance(uint32_t instance);
  virtual std::shared_ptr<cBnHPI_Instrument> GetInstrument(unsigned index);
  virtual bool Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
  virtual int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) = 0;
  virtual bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) = 0;
  virtual void Service_Property_Lists(const int** required, const int** optional, const int** proprietary) = 0;
  virtual bool Service_Read_Range_Info(BACNET_READ_RANGE_DATA* /*request*/, RR_PROP_INFO* /*info*/) { return false; }
  virtual bool Service_Value_List(uint32_t /*instance*/, BACNET_PROPERTY_VALUE* /*list*/) { return false; }
  virtual bool Service_Change_Of_Value(uint32_t /*instance*/) { return false; }
  virtual void Service_Change_Of_Value_Clear(uint32_t /*instance*/) {}
  virtual bool AcceptsInstrument(const cBnHPI_Instrument& /*instrument*/) const { return false; }

  // The object of a controller instrument (RDR type 1 control, 2 sensor).
  bool FindObject(SaHpiResourceIdT resource, SaHpiRdrTypeT rdr_type, SaHpiUint32T number, BACNET_OBJECT_TYPE* type,
                  uint32_t* instance);
  bool GetInstrumentIndex(const std::shared_ptr<cBnHPI_Instrument>& instrument, unsigned* index) const;
  bool LoadInstrumentMapFromJson(const nlohmann::json& value);
  bool SaveInstrumentMapToJson(nlohmann::json& value) const;

  const std::vector<std::shared_ptr<cBnHPI_Instrument>>& Instruments() const { return m_instruments; }
  const std::map<uint64_t, uint32_t>& InstanceMap() const { return m_instance_map; }

 protected:
  // The error of a write to a property no client may write (the object's
  // identity, state and value frame): write-access-denied; else
  // unknown-property. False.
  static bool RefuseWrite(BACNET_WRITE_PROPERTY_DATA* wp);
  // The instrument at a valid instance, else none.
  cBnHPI_Instrument* At(uint32_t instance) const;

  std::vector<std::shared_ptr<cBnHPI_Instrument>> m_instruments;
  std::map<uint64_t, uint32_t> m_instance_map;
};

// The structured view: one object per controller resource, whose instance
// is the resource id and whose Subordinate_List lists the objects of the
// resource's instruments.
class cBnBacNetServiceStructuredView : public cBnBacNetService {
 public:
  void ClearInstruments() override;
  bool AddInstrument(const std::shared_ptr<cBnHPI_Instrument>& /*instrument*/) override { return false; }
  const char* GetTypeName() const override { return "Structured View"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_STRUCTURED_VIEW; }
  unsigned Service_Count() override;
  uint32_t Service_Index_To_Instance(unsigned index) override;
  unsigned Service_Iterator(unsigned index) override;
  bool Service_Valid_Instance(uint32_t instance) override;
  bool Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) override;
  int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) override;
  bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) override;
  void Service_Property_Lists(const int** required, const int** optional, const int** proprietary) override;

  virtual int FindResource(SaHpiResourceIdT id) const;
  virtual bool AddResource(const std::shared_ptr<cBnHPI_Resource>& resource);
  virtual bool DeleteResource(const std::shared_ptr<cBnHPI_Resource>& resource);
  virtual bool ReplaceResource(const std::shared_ptr<cBnHPI_Resource>& old_resource,
                               const std::shared_ptr<cBnHPI_Resource>& new_resource);

  void SetRegistry(cBnHPI_AMBC* registry) { m_registry = registry; }
  // The subordinates of the view of resource `id`, in the registry's
  // service order and then by instance.
  std::vector<BACNET_OBJECT_ID> Subordinates(SaHpiResourceIdT id) const;

 private:
  std::vector<std::shared_ptr<cBnHPI_Resource>> m_resources;
  cBnHPI_AMBC* m_registry = nullptr;
};

// The program's one service object of each of the eight types.
struct BnServiceObjects {
  std::shared_ptr<cBnBacNetServiceStructuredView> structured_view;
  std::shared_ptr<cBnBacNetService> analog_input;
  std::shared_ptr<cBnBacNetService> binary_input;
  std::shared_ptr<cBnBacNetService> multi_state_input;
  std::shared_ptr<cBnBacNetService> binary_output;
  std::shared_ptr<cBnBacNetService> multi_state_output;
  std::shared_ptr<cBnBacNetService> analog_output;
};
const BnServiceObjects& BnServices();
// The object-table row of a type served by a service object: its slots
// forward to the type's service object.
BACNET_OBJECT_FUNCTIONS BnServiceRow(BACNET_OBJECT_TYPE type);
