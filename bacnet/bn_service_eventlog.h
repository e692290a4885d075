// The event log: the controller's own event log as one BACnet Event Log
// object (instance 0). Its size and state come from the controller,
// Log_Enable and the clearing of the log go to it, and ReadRange serves
// its entries, each turned into an event-notification body. Nothing is
// kept here: every read asks the controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/bn_service.h"
#include "bacnet/stack/read_range.h"

// The controller's domain event log as the service reaches it: the
// registry's connector, unless a test puts stand-ins here.
struct BnEventLogAccess {
  // Entry count, size, state and overflow action, and the total number of
  // entries ever logged.
  bool (*info_get)(cBnHPIConnector& connector, SaHpiEventLogInfoT* info, SaHpiUint32T* total);
  // One entry by id (0: the oldest), with its neighbours' ids.
  bool (*entry_get)(cBnHPIConnector& connector, SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
                    SaHpiEventLogEntryT* log_entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt);
  bool (*state_set)(cBnHPIConnector& connector, bool enable);
  bool (*clear)(cBnHPIConnector& connector);
};
BnEventLogAccess& BnEventLog();
// The connector's own calls.
const BnEventLogAccess& BnControllerEventLog();

class cBnBacNetServiceEventLog : public cBnBacNetService {
 public:
  const char* GetTypeName() const override { return "Event Log"; }
  BACNET_OBJECT_TYPE GetObjectType() const override { return OBJECT_EVENT_LOG; }
  // Exactly one object, instance 0.
  unsigned Service_Count() override { return 1; }
  bool Service_Valid_Instance(uint32_t instance) override { return instance == 0; }
  bool Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) override;
  int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) override;
  bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) override;
  void Service_Property_Lists(const int** required, const int** optional, const int** proprietary) override;
  bool Service_Read_Range_Info(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) override;

  // The Log_Buffer encoder: the entries the request selects into `apdu`
  // (rr_item_room octets of room), with the result flags, the item count
  // and the first sequence number; the octets written. With a ticket
  // (a ReadRange request) and the write worker running, the worker asks the
  // controller for the entries, a few at a time, the server's loop encodes
  // them as they come, and the request is answered then (rr_answer_later).
  int EventLogEncode(uint8_t* apdu, BACNET_READ_RANGE_DATA* request);
  // The entry at position `position` (1: the oldest, whose id is `first`)
  // of a log of size `size`, as a log record into `buffer` (`capacity`
  // octets): its length, 0 when the entry cannot be fetched or encoded.
  // An entry already `fetched` (logged at `fetched_time`) is not asked for
  // again.
  size_t EncodeEntry(uint8_t* buffer, size_t capacity, uint32_t position, SaHpiEntryIdT first, SaHpiUint32T size,
                     const cBnHPIEventBuffer* fetched = nullptr, SaHpiTimeT fetched_time = 0);
  // The controller's id of a position: ids run from 1 to the log's size
  // and wrap there.
  static SaHpiEntryIdT EntryIdOf(uint32_t position, SaHpiEntryIdT first, SaHpiUint32T size);

  // The log's state as the value poller read it: while values are polled,
  // the properties read from it (none read yet: property / other).
  void KeepInfo(const SaHpiEventLogInfoT& info, SaHpiUint32T total);

  // The registry whose connector asks the controller, and whose instruments
  // the notifications name.
  void SetRegistry(cBnHPI_AMBC* registry) { m_registry = registry; }

 private:
  // An entry of the controller's log as fetched: its position, its event
  // with its RDR and RPT entry, its log time.
  struct Fetched {
    uint32_t position = 0;
    bool ok = false;
    cBnHPIEventBuffer buffer;
    SaHpiTimeT time = 0;
  };
  // What a Log_Buffer read selects: the positions from..last of a log of
  // `entries` entries and size `size` whose oldest entry has the id
  // `first`, and the entry the selection fetched last.
  struct Selection {
    uint32_t entries = 0;
    SaHpiUint32T size = 0;
    SaHpiEntryIdT first = 0;
    uint32_t from = 0, last = 0;
    Fetched held;
  };
  // The records encoded so far within `room` octets, up to the position
  // `done`.
  struct Encoding {
    size_t room = 0;
    std::vector<uint8_t> items;
    uint32_t item_count = 0, done = 0, first_item = 0;
    bool more = false;
  };
  // A read whose entries the worker fetches, a step at a time.
  struct LaterRead {
    BACNET_READ_RANGE_DATA request;
    bool selected = false;
    Selection selection;
    std::vector<Fetched> fetched;
    Encoding encoding;
  };

  bool InfoGet(SaHpiEventLogInfoT* info, SaHpiUint32T* total);
  // The entry's event with its RDR and RPT entry, and its log time.
  bool EntryGet(SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next, cBnHPIEventBuffer* buffer,
                SaHpiTimeT* timestamp);
  // The calls a read makes through a session (the server's, or the
  // worker's): one entry, with its id; the request's selection; the
  // positions from..to.
  static bool FetchEntry(cBnHPIConnector& connector, SaHpiEntryIdT entry, SaHpiEntryIdT* previous,
                         SaHpiEntryIdT* next, Fetched* fetched, SaHpiEntryIdT* id = nullptr);
  static bool SelectEntries(cBnHPIConnector& connector, const BACNET_READ_RANGE_DATA& request, Selection* selection);
  static std::vector<Fetched> FetchEntries(cBnHPIConnector& connector, const Selection& selection, uint32_t from,
                                           uint32_t to);
  // The next step's entries of a read done by the worker.
  static std::vector<Fetched> FetchStep(cBnHPIConnector& connector, const LaterRead& read);
  // Encodes fetched entries in order; false once the room is full.
  bool EncodeFetched(const Selection& selection, const std::vector<Fetched>& fetched, Encoding* encoding);
  static void Finish(const Selection& selection, const Encoding& encoding, BACNET_READ_RANGE_DATA* request);
  // Encodes what the worker fetched, and has it fetch more or answers.
  void GoOn(const std::shared_ptr<LaterRead>& read);

  cBnHPI_AMBC* m_registry = nullptr;
  bool m_kept = false;
  SaHpiEventLogInfoT m_kept_info{};
  SaHpiUint32T m_kept_total = 0;
};

// The program's event-log service object (its object-table row is
// BnServiceRow(OBJECT_EVENT_LOG)).
const std::shared_ptr<cBnBacNetServiceEventLog>& BnEventLogService();
