// NETWORK: the addresses of the wired (eth0) and wireless (wlan0) ports,
// the name servers and the host name, as they were when the page opened.
#pragma once

#include "panel/ui/dialogs.h"

class NetConfig : public InfoDialog {
  Q_OBJECT

 public:
  NetConfig();
};

View* newNetConfigView();
