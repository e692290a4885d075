// PAM transaction of the administrator's password, and the pause after a
// refusal.
#include "bacnet/authorize.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace {

// Checks a password through PAM for one fixed account and makes a refused host wait before its
// next try. AuthorizeUser looks up the host in g_hosts and turns it away while its pause runs;
// otherwise Transaction takes PAM from start to end, with Converse handing over the password. The
// outcome then clears or extends the host's entry. DoRebootRestart and DCCPasswordCheck both go
// through AuthorizeUser, so they share one count per host. The shared state has no lock and relies
// on the server's single thread.
constexpr const char* kService = "webambc";
constexpr const char* kUser = "admin";
constexpr int kRefusalsBeforeLongPause = 5;
constexpr std::chrono::seconds kShortPause{5};
constexpr std::chrono::seconds kLongPause{300};

// Outcome of the PAM calls. The texts are not cleared between transactions, so one may stem from
// an earlier attempt.
struct AuthState {
  int last_result = PAM_SUCCESS;
  std::string last_error_text;
  std::string last_info_text;
  int last_uid = -1;
};
AuthState g_auth;

// The refusals of one requesting host.
struct HostRefusals {
  BACNET_ADDRESS host;
  // Counts attempts that were really checked and failed; calls turned away during a pause do not
  // add to it.
  int refusals_in_a_row = 0;
  std::chrono::steady_clock::time_point refused_until{};
};
std::vector<HostRefusals> g_hosts;

// The pointer leads into g_hosts and is good only until an entry is added or removed.
HostRefusals* RefusalsOf(const BACNET_ADDRESS& source) {
  for (HostRefusals& h : g_hosts) {
    if (bacnet_address_same_host(h.host, source)) return &h;
  }
  return nullptr;
}

// The entry of a host that was refused: a new one takes a free place, or
// that of the host whose pause ends first.
HostRefusals& AddRefusals(const BACNET_ADDRESS& source) {
  if (g_hosts.size() < kAuthorizeHosts) {
    g_hosts.push_back(HostRefusals{source});
    return g_hosts.back();
  }
  HostRefusals* first = &g_hosts.front();
  for (HostRefusals& h : g_hosts) {
    // The comparison is strict, so of equal times the earlier entry is taken. The replaced host
    // also loses its count: if it had four refusals, its next one counts as the first.
    if (h.refused_until < first->refused_until) first = &h;
  }
  *first = HostRefusals{source};
  return *first;
}
AuthorizeClock g_clock = std::chrono::steady_clock::now;

// The password of the transaction: PAM asks for it through the
// conversation. The copy is wiped when the transaction ends.
struct Conversation {
  std::string password;
  ~Conversation() { explicit_bzero(password.data(), password.size()); }
};

int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  // Zeroed memory leaves resp null for messages that need no answer, and lets the error path tell
  // which replies hold a copy.
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_CONV_ERR;
  const auto* conversation = static_cast<const Conversation*>(data);
  for (int i = 0; i < count; ++i) {
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
      // PAM frees the replies and their text, so each prompt gets its own heap copy, never a
      // pointer into the conversation.
      case PAM_PROMPT_ECHO_ON: replies[i].resp = strdup(conversation->password.c_str()); break;
      case PAM_ERROR_MSG: g_auth.last_error_text = messages[i]->msg ? messages[i]->msg : ""; break;
      case PAM_TEXT_INFO: g_auth.last_info_text = messages[i]->msg ? messages[i]->msg : ""; break;
      default:
        g_auth.last_result = PAM_CONV_ERR;
        // On an error PAM does not take the replies, so the password copies made for earlier
        // prompts are wiped and freed here.
        for (int j = 0; j < count; ++j) {
          if (replies[j].resp) {
            memset(replies[j].resp, 0, strlen(replies[j].resp));
            free(replies[j].resp);
          }
        }
        free(replies);
        return PAM_CONV_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// PAM's pause after a failed authentication would hold the server's one
// thread; the refusal pause below replaces it.
void NoFailDelay(int, unsigned, void*) {}

const char* AccountErrorText(int result) {
  switch (result) {
    case PAM_PERM_DENIED: return "Permission denied.";
    case PAM_AUTH_ERR: return "Authentication failure.";
    case PAM_USER_UNKNOWN: return "User unknown to password service.";
    case PAM_ACCT_EXPIRED: return "User account has expired.";
    default: return "Unexpected error in password service.";
  }
}

// The user id of the account in the password database (the root's
// "/etc/passwd" under a platform root), or -1.
int AccountUid(const char* user) {
  if (amb::IsDefaultRoot()) {
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // getpwnam_r also returns 0 when the user does not exist; only a non-null found means there is
    // an entry.
    return getpwnam_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found ? static_cast<int>(found->pw_uid)
                                                                                  : -1;
  }
  FILE* f = fopen(amb::SysPath("/etc/passwd").c_str(), "re");
  if (f == nullptr) return -1;
  int uid = -1;
  // fgetpwent reuses its storage on each call, so the id is copied out before the loop ends. The
  // first matching name wins.
  while (const passwd* entry = fgetpwent(f)) {
    if (strcmp(entry->pw_name, user) == 0) {
      uid = static_cast<int>(entry->pw_uid);
      break;
    }
  }
  fclose(f);
  return uid;
}

// Under a platform root the PAM stand-in must be in place: the machine's
// own PAM configuration is never asked.
bool PamStandInReady() {
  if (amb::IsDefaultRoot()) return true;
  const char* wrapper = getenv("PAM_WRAPPER");
  const char* preload = getenv("LD_PRELOAD");
  return wrapper && strcmp(wrapper, "1") == 0 && preload && strstr(preload, "pam_wrapper") != nullptr;
}

// One PAM transaction; 1 authorised, 0 not.
int Transaction(const char* password) {
  // A std::string cannot be built from a null pointer, so a missing password is checked as an
  // empty one.
  Conversation conversation{password ? password : ""};
  // PAM keeps these pointers until pam_end, so both objects must outlive the handle.
  const pam_conv conv{Converse, &conversation};
  pam_handle_t* pamh = nullptr;
  int result = pam_start(kService, kUser, &conv, &pamh);
  if (result != PAM_SUCCESS) {
    g_auth.last_result = result;
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_start failed, retval=%d\n", result);
    return 0;
  }
  pam_set_item(pamh, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&NoFailDelay));
  // The flag makes PAM refuse an account that has no password set.
  result = pam_authenticate(pamh, PAM_DISALLOW_NULL_AUTHTOK);
  if (result != PAM_SUCCESS) {
    g_auth.last_result = result;
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_authenticate failed, retval=%d\n", result);
    pam_end(pamh, result);
    return 0;
  }
  int authorised = 1;
  result = pam_acct_mgmt(pamh, PAM_DISALLOW_NULL_AUTHTOK);
  // An expired password refuses the request but does not end the transaction: the later steps
  // still run, and the 0 is returned at the end.
  if (result == PAM_NEW_AUTHTOK_REQD) {
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_acct_mgmt failed, retval=PAM_NEW_AUTHTOK_REQD\n");
    authorised = 0;
  } else if (result != PAM_SUCCESS) {
    g_auth.last_result = result;
    // Set after PAM's own messages have come in, so this text replaces one that Converse stored.
    g_auth.last_error_text = AccountErrorText(result);
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_acct_mgmt failed, retval=%d, error=%s\n", result,
            g_auth.last_error_text.c_str());
    pam_end(pamh, result);
    return 0;
  }
  g_auth.last_result = result;
  const int uid = AccountUid(kUser);
  if (uid >= 0) {
    result = pam_setcred(pamh, PAM_ESTABLISH_CRED);
    if (result != PAM_SUCCESS) {
      eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_setcred failed, retval=%d\n", result);
      g_auth.last_result = result;
      pam_end(pamh, result);
      return 0;
    }
    g_auth.last_uid = uid;
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_setcred returns UID=%d\n", uid);
  } else {
    g_auth.last_result = PAM_USER_UNKNOWN;
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: user %s unknown\n", kUser);
  }
  result = pam_end(pamh, g_auth.last_result);
  if (result != PAM_SUCCESS) {
    g_auth.last_result = result;
    eal_log(EAL_ZONE_INFO, "AuthorizeUser: pam_end failed, retval=%d\n", result);
    return 0;
  }
  eal_log(EAL_ZONE_INFO, "AuthorizeUser: at the end, returning %d\n", authorised);
  return authorised;
}

}  // namespace

int AuthorizeUser(const char* password, const BACNET_ADDRESS& source) {
  // Read once, before PAM runs, so a pause counts from the arrival of the request and not from the
  // end of the check.
  const auto now = g_clock();
  HostRefusals* refusals = RefusalsOf(source);
  if (refusals && now < refusals->refused_until) {
    eal_log(EAL_ZONE_ERROR, "AuthorizeUser: refused, retry later\n");
    return 0;
  }
  int authorised = 0;
  // A refusal for this reason counts like a wrong password and starts a pause as well.
  if (!PamStandInReady()) {
    eal_log(EAL_ZONE_ERROR, "AuthorizeUser: no PAM stand-in under the platform root, refused\n");
  } else {
    authorised = Transaction(password);
  }
  if (authorised) {
    // A success forgets the host's refusals.
    if (refusals) {
      *refusals = g_hosts.back();
      // The order of entries carries no meaning, so the last one fills the gap and the vector only
      // has to drop its end.
      g_hosts.pop_back();
    }
  } else {
    if (!refusals) refusals = &AddRefusals(source);
    ++refusals->refusals_in_a_row;
    // Refusals one to four each set 5 s, the fifth sets 300 s. The count does not fall when a
    // pause ends, so a sixth refusal sets 300 s again, until a success or the loss of the entry.
    refusals->refused_until =
        now + (refusals->refusals_in_a_row >= kRefusalsBeforeLongPause ? kLongPause : kShortPause);
  }
  return authorised;
}

// One object, built at the first call; all callers share the same flags.
ReinitializeRequests& PendingReinitialize() {
  static ReinitializeRequests requests;
  return requests;
}

bool DoRebootRestart(uint32_t state, const char* password, const BACNET_ADDRESS& source, void*) {
  if (!AuthorizeUser(password, source)) {
    eal_log(EAL_ZONE_INFO, "DoRebootRestart: authentication failed!\n");
    return false;
  }
  eal_log(EAL_ZONE_INFO, "DoRebootRestart: authentication succeeded\n");
  // Only a flag is set here, so the request can still be answered before the main loop acts. Other
  // states are authorised and return true but request nothing.
  if (state == 0) PendingReinitialize().reboot = true;
  if (state == 1) PendingReinitialize().restart = true;
  return true;
}

bool DCCPasswordCheck(const char* password, const BACNET_ADDRESS& source, void*) {
  const bool ok = AuthorizeUser(password, source) != 0;
  eal_log(EAL_ZONE_INFO, ok ? "DCCPasswordCheck: authentication succeeded\n"
                            : "DCCPasswordCheck: authentication failed!\n");
  return ok;
}

void AuthorizeSetClock(AuthorizeClock clock) {
  // Null brings back the steady clock. Deadlines taken from the former clock cannot be compared
  // with the new one, which is why the entries are dropped.
  g_clock = clock ? clock : std::chrono::steady_clock::now;
  g_hosts.clear();
}
