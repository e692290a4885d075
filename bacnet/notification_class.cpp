// The notification classes the server's objects may name.
#include "bacnet/notification_class.h"

#include "bacnet/server.h"

bool Notification_Class_Valid_Instance(uint32_t instance) {
  return instance < ServerMaxObjectCounts().notification_classes;
}
