// The controller instruments that records link into a power-tree source:
// N slots, each empty or holding one sensor's or control's resource and
// number. Records link themselves when they are attached and out when they
// are detached (the event thread) while request threads read the slots, so
// a source never refers to a record that is gone.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <optional>

#include "common/SaHpi.h"
#include "redfish/backend/hpi_resource.h"

// A controller sensor or control: its resource and number.
struct LinkedInstrument {
  SaHpiResourceIdT resource;
  SaHpiInstrumentIdT number;
  bool operator==(const LinkedInstrument&) const = default;

  static LinkedInstrument Of(const HpiResourceRecord& record) {
    return {record.Resource().ResourceId(), RdrInstrumentNumber(record.Rdr())};
  }
};

template <size_t N>
class LinkedInstruments {
 public:
  using Slots = std::array<std::optional<LinkedInstrument>, N>;

  void Link(size_t slot, const HpiResourceRecord& record) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    slots_[slot] = LinkedInstrument::Of(record);
  }
  // Empties the slot when `record` is the one linked there.
  void Unlink(size_t slot, const HpiResourceRecord& record) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    if (slots_[slot] == LinkedInstrument::Of(record)) slots_[slot].reset();
  }
  std::optional<LinkedInstrument> Linked(size_t slot) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return slots_[slot];
  }
  Slots All() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return slots_;
  }

 private:
  mutable std::shared_mutex mutex_;
  Slots slots_;
};
