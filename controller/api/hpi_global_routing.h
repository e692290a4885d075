// Routing of an instrument call to the object that owns the resource:
// resource 0 goes to the managed-sensor registry, every other id to the low
// interface that the resource map names, with the subsystem's own id.
// Shared by the sensor, inventory and control calls.
#pragma once

#include "common/SaHpi.h"
#include "controller/api/hpi_global.h"
#include "controller/core/resource0/managed_sensors.h"

namespace amb {

// A device resource as the resource map knows it.
struct cAmbRoutedResource {
  cAmbLowInterface* Interface = nullptr;
  SaHpiSessionIdT LowSession = 0;
  SaHpiEntityPathT RootPath{};
  SaHpiResourceIdT LocalId = 0;
};

// `onList(cAmbSensorList&)` for resource 0 (-1011 without a registry),
// `onLow(const cAmbRoutedResource&)` for a mapped id; an unknown id returns
// the resource map's error.
template <class OnList, class OnLow>
SaErrorT RouteResource(cAmbHpiGlobal& services, cAmbSensorList* list, SaHpiResourceIdT resourceId, OnList&& onList,
                       OnLow&& onLow) {
  if (resourceId == 0) {
    if (list == nullptr) return SA_ERR_HPI_NOT_PRESENT;
    return onList(*list);
  }
  cAmbRoutedResource r;
  const SaErrorT err = services.MapResourceId(resourceId, &r.Interface, &r.LowSession, &r.RootPath, &r.LocalId);
  if (err != SA_OK) return err;
  if (r.Interface == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return onLow(r);
}

// Only device resources (resource 0 answers the resource map's error).
template <class OnLow>
SaErrorT RouteDevice(cAmbHpiGlobal& services, SaHpiResourceIdT resourceId, OnLow&& onLow) {
  cAmbRoutedResource r;
  const SaErrorT err = services.MapResourceId(resourceId, &r.Interface, &r.LowSession, &r.RootPath, &r.LocalId);
  if (err != SA_OK) return err;
  if (r.Interface == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return onLow(r);
}

}  // namespace amb
