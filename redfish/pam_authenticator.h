// The password check of the service: one Linux-PAM transaction of the
// service "webambc" per check. Under a platform root other than "/" PAM
// reads that service's stack from the root's etc/pam.d, never the
// machine's.
#pragma once

#include <security/pam_appl.h>

#include <string>

#include "redfish/redfish_service.h"

class PamAuthenticator : public UserAuthenticator {
 public:
  // True when PAM accepts the password and the account (an expired account
  // or one whose password must be changed first is refused).
  bool Authenticate(const std::string& user, const std::string& password) override;
};

// The conversation: every prompt is answered with the password that
// `appdata` points to (a std::string), texts and errors are logged.
int PamConversationVP(int num_msg, const struct pam_message** msg, struct pam_response** resp, void* appdata_ptr);
