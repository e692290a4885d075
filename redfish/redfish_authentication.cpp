/*
 * Finds the account behind a request and stores it in the context. Authenticate reads the
 * Authorization header first and X-Auth-Token second, so the account of a valid session replaces
 * the one from Basic credentials. CheckCredentials judges a name and password, AccountStillAllowed
 * the account of an existing session. Missing or refused credentials throw nothing here.
 */
#include "redfish/redfish_authentication.h"

#include <algorithm>

#include "common/eal_log.h"
#include "redfish/account_service.h"
#include "redfish/http_context.h"
#include "redfish/session_service.h"

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void Wipe(std::string& text) { std::fill(text.begin(), text.end(), ' '); }

}  // namespace

bool DecodeBase64(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  // Only the last two characters can count as padding; a '=' anywhere else gets -1 from
  // Base64Value and fails the decoding.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  uint32_t bits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool pad = i >= text.size() - padding;
    const int v = pad ? 0 : Base64Value(text[i]);
    if (v < 0) return false;
    // Four characters of six bits fill three bytes: "TQ==" gives 19, 16, 0 and 0, so bits is
    // 5046272 and its top byte is 77, 'M'.
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (i % 4 == 3) {
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>(bits >> 8);
      bytes += static_cast<char>(bits);
      bits = 0;
    }
  }
  // A padded group was stored as three bytes as well; this cuts the one or two that the padding
  // stood for.
  bytes.resize(bytes.size() - padding);
  return true;
}

std::shared_ptr<ManagerAccount> CheckCredentials(const HttpContextPtr& context, const std::string& user,
                                                 const std::string& password) {
  std::shared_ptr<ManagerAccount> account;
  std::shared_ptr<AccountService> accounts = context->service->GetService<AccountService>();
  const std::shared_ptr<UserAuthenticator>& authenticator = context->service->GetUserAuthenticator();
  if (accounts && authenticator) account = accounts->GetAccounts()->FindMember(user);
  // The password check comes last, so it runs only for an account that may log in; whichever
  // condition fails, the same mark is set below.
  if (account && account->IsEnabled() && !account->IsLocked() && authenticator->Authenticate(user, password))
    return account;
  context->credentialsRefused = true;
  return nullptr;
}

bool AccountStillAllowed(const HttpContextPtr& context, const std::shared_ptr<ManagerAccount>& account) {
  std::shared_ptr<AccountService> accounts = context->service->GetService<AccountService>();
  // Comparing the objects and not just the ids rejects an account that was removed and made anew
  // under the same id.
  return accounts && account && accounts->GetAccounts()->FindMember(account->GetId()) == account &&
         account->IsEnabled() && !account->IsLocked();
}

void RedfishAuthentication::Authenticate(const HttpContextPtr& context) {
  const HttpHeaders& headers = context->request.headers;
  if (const std::string* authorization = headers.Find("Authorization")) {
    eal_log(EAL_ZONE_TRACE, "handle_request: basic authentication\n");
    std::string value = *authorization;
    std::erase(value, ' ');
    std::string decoded;
    // Cleared before decoding, so an unreadable Authorization header leaves no account set
    // earlier.
    context->account = nullptr;
    // A value that is not Base64 carries no credentials.
    if (value.starts_with("Basic") && DecodeBase64(value.substr(5), decoded)) {
      // The first colon splits, so a password may hold colons: "ann:a:b" gives "ann" and "a:b".
      // Without a colon the whole text is the user and the password is empty.
      const size_t colon = decoded.find(':');
      std::string user = decoded.substr(0, colon);
      std::string password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
      context->account = CheckCredentials(context, user, password);
      Wipe(user);
      Wipe(password);
    }
    Wipe(decoded);
    Wipe(value);
  }
  if (const std::string* token = headers.Find("X-Auth-Token")) {
    eal_log(EAL_ZONE_TRACE, "handle_request: redfish authentication\n");
    std::shared_ptr<SessionService> sessions = context->service->GetService<SessionService>();
    std::shared_ptr<Session> session = sessions ? sessions->GetSessions()->FindSessionByToken(*token) : nullptr;
    // Checked again at each request with a token, so disabling, locking or removing an account
    // also ends its open sessions when they are next used.
    if (session && !session->IsClosed() && !AccountStillAllowed(context, session->GetAccount())) {
      eal_log(EAL_ZONE_INFO, "Session %s ended: its account may no longer log in\n", session->GetId().c_str());
      session->Close();
    }
    if (session && session->IsClosed()) session = nullptr;
    if (session) {
      session->Touch(sessions->GetSessions()->Now());
      context->account = session->GetAccount();
    }
    // Null for an unknown or closed session; the account then stays as the Basic step left it.
    context->session = session;
  }
}
