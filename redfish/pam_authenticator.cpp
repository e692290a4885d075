#include "redfish/pam_authenticator.h"

#include <pwd.h>
#include <string.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace {

constexpr const char* kPamService = "webambc";

// Modules ask for a delay after a failure; the service answers every
// refusal after its own fixed delay instead, so PAM's is dropped.
void NoFailDelay(int, unsigned, void*) {}

// A buffer that is wiped before it is released.
void WipeFree(char* text) {
  if (text == nullptr) return;
  explicit_bzero(text, strlen(text));
  free(text);
}

}  // namespace

int PamConversationVP(int num_msg, const struct pam_message** msg, struct pam_response** resp, void* appdata_ptr) {
  eal_log(EAL_ZONE_TRACE, "PamConversationVP: num_msg=%d\n", num_msg);
  if (num_msg <= 0 || msg == nullptr || resp == nullptr || appdata_ptr == nullptr) return PAM_CONV_ERR;
  const std::string& password = *static_cast<const std::string*>(appdata_ptr);
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(num_msg), sizeof(pam_response)));
  if (replies == nullptr) return PAM_CONV_ERR;
  for (int i = 0; i < num_msg; ++i) {
    eal_log(EAL_ZONE_TRACE, "MSg style: %d\n", msg[i]->msg_style);
    switch (msg[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
      case PAM_PROMPT_ECHO_ON:
        replies[i].resp = strdup(password.c_str());
        if (replies[i].resp == nullptr) break;
        continue;
      case PAM_ERROR_MSG: eal_log(EAL_ZONE_ERROR, "error: %s\n", msg[i]->msg); continue;
      case PAM_TEXT_INFO: eal_log(EAL_ZONE_TRACE, "info: %s\n", msg[i]->msg); continue;
      default: break;
    }
    for (int j = 0; j < num_msg; ++j) WipeFree(replies[j].resp);
    free(replies);
    return PAM_CONV_ERR;
  }
  *resp = replies;
  return PAM_SUCCESS;
}

bool PamAuthenticator::Authenticate(const std::string& user, const std::string& password) {
  // No login without a password, whatever a module of the stack allows
  // (PAM_DISALLOW_NULL_AUTHTOK below asks the same of the modules that
  // honour it).
  if (password.empty()) return false;
  // The conversation's own copy, wiped when the transaction is over.
  std::string copy = password;
  const pam_conv conversation{PamConversationVP, &copy};
  eal_log(EAL_ZONE_TRACE, "PAM logging in with USER=\"%s\"\n", user.c_str());
  pam_handle_t* handle = nullptr;
  int status = amb::IsDefaultRoot()
                   ? pam_start(kPamService, user.c_str(), &conversation, &handle)
                   : pam_start_confdir(kPamService, user.c_str(), &conversation,
                                       amb::SysPath("/etc/pam.d").c_str(), &handle);
  eal_log(EAL_ZONE_TRACE, "pam_start returns %d\n", status);
  if (status == PAM_SUCCESS) {
    status = pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&NoFailDelay));
    if (status == PAM_SUCCESS) {
      status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
      eal_log(EAL_ZONE_TRACE, "pam_authenticate returns %d\n", status);
    }
    // Expired accounts and passwords that must be changed first do not log
    // in.
    if (status == PAM_SUCCESS) {
      status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
      eal_log(EAL_ZONE_TRACE, "pam_acct_mgmt returns %d\n", status);
    }
    if (status == PAM_SUCCESS) {
      if (getpwnam(user.c_str()) != nullptr) {
        status = pam_setcred(handle, PAM_ESTABLISH_CRED);
        eal_log(EAL_ZONE_TRACE, "pam_setcred returns %d\n", status);
      } else {
        eal_log(EAL_ZONE_WARNING, "pam_user_unknown\n");
      }
    }
    const int ended = pam_end(handle, status);
    eal_log(EAL_ZONE_TRACE, "pam_end returns %d\n", ended);
    if (ended != PAM_SUCCESS) status = ended;
  }
  explicit_bzero(copy.data(), copy.size());
  return status == PAM_SUCCESS;
}
