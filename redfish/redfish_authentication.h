// Authentication: who is asking. Basic credentials are checked against the
// account service's accounts and the user authenticator (PAM); a session
// token against the session service. A caller without valid credentials
// goes on without an account, and authorization decides.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "redfish/redfish_service.h"

class ManagerAccount;

class RedfishAuthentication : public AuthenticationService {
 public:
  void Authenticate(const HttpContextPtr& context) override;
};

// How long after its arrival a request with refused credentials is
// answered: the same for every reason of the refusal, so that the answer
// does not tell which names exist.
inline constexpr std::chrono::seconds kRefusedCredentialsDelay{2};

// The account of `user` when it is listed, enabled, not locked and the user
// authenticator accepts `password`; otherwise empty, and the context is
// marked as holding refused credentials. Takes no request mutex: the
// password check may take seconds.
std::shared_ptr<ManagerAccount> CheckCredentials(const HttpContextPtr& context, const std::string& user,
                                                 const std::string& password);
// Whether the account of a session may still use it: listed (the same
// object), enabled and not locked.
bool AccountStillAllowed(const HttpContextPtr& context, const std::shared_ptr<ManagerAccount>& account);
// The bytes of standard Base64 text; false for anything else.
bool DecodeBase64(const std::string& text, std::string& bytes);
