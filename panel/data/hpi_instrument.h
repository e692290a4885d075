// A controller sensor or control as the panel caches it: the common part of
// HpiSensor and HpiControl. The resource cache owns the objects and never
// frees them while the program runs; one that disappears is marked invalid.
#pragma once

#include <QElapsedTimer>

#include "common/SaHpi.h"
#include "panel/data/rw_lock.h"

class HpiInstrument {
 public:
  SaHpiResourceIdT getRid() const { return rid; }
  unsigned getNum() const { return num; }
  bool isValid() const {
    ReadLocker locker(lock);
    return valid;
  }

  // Takes a new copy of the instrument's RDR (the base keeps nothing) and
  // refreshes what the derived class keeps; 0 or -1. The owner holds `lock`
  // for writing, except in the constructor.
  virtual int updateAll(const SaHpiRdrT& rdr) {
    (void)rdr;
    return 0;
  }
  // Reads the instrument's state from the controller; 0 or -1.
  virtual int updateState() = 0;

  // Guards every member below and those of the derived classes.
  mutable RwLock lock;
  bool valid = true;
  const SaHpiResourceIdT rid;
  const SaHpiUint32T num;
  SaHpiRdrT rdr{};
  QElapsedTimer lastUpdate;  // the last successful state read; invalid before

 protected:
  HpiInstrument(SaHpiResourceIdT resource, SaHpiUint32T number) : rid(resource), num(number) {}
  // Not virtual: an owner deletes an instrument through its own class.
  ~HpiInstrument() = default;
};
