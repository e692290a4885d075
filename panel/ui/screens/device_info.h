// DEV.INFO: what the controller reports about the device (name, model,
// serial number, hardware and firmware versions) and the panel's
// capability word, as the page was when opened.
#pragma once

#include "panel/ui/dialogs.h"

class DeviceInfo : public InfoDialog {
  Q_OBJECT

 public:
  DeviceInfo();
};

View* newDeviceInfoView();
