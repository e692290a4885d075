// The users update: the system's accounts, the deny lines of the PAM access
// file and the users' SSH keys made those of the configuration's "users"
// section in one pass, after a stored configuration was loaded. It works
// from the configuration alone; the user list object is not touched.
#include <algorithm>
#include <set>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/config/config_store.h"
#include "controller/system/security_internal.h"
#include "controller/system/service_config.h"
#include "controller/system/user_accounts.h"
#include "controller/system/user_role_list.h"

namespace {

// A field of the passwd or shadow file holds neither the separator nor a
// line end.
bool FieldSafe(const std::string& text) {
  return !AmbHasControlCharacter(text) && text.find(':') == std::string::npos;
}

bool AccountFieldsSafe(const cAmbUserConfig& u) {
  return FieldSafe(u.Name) && FieldSafe(u.Password) && FieldSafe(u.FullName) && FieldSafe(u.Location) &&
         FieldSafe(u.PhoneNumber) && FieldSafe(u.EmailAddress);
}

std::string ConfiguredGecos(const cAmbUserConfig& u) {
  return u.FullName + "," + u.Location + "," + u.PhoneNumber + "," + u.EmailAddress;
}

std::string ConfiguredPasswordField(const cAmbUserConfig& u) { return (u.Enabled ? "" : "!") + u.Password; }

const cAmbUserConfig* FindConfigured(const std::vector<cAmbUserConfig>& users, const std::string& name) {
  for (const cAmbUserConfig& u : users) {
    if (u.Name == name) return &u;
  }
  return nullptr;
}

void LogNotInConfig(const std::string& name) {
  eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdatePasswdFromConfig: internal error: failed to find user %s in config\n",
          name.c_str());
}

}  // namespace

bool cAmbUserRoleListFile::UpdatePasswdFromConfig() {
  std::vector<cAmbUserConfig> all;
  cAmbLoginRestrictions limits;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    all = g_AmbConfig.Users;
    limits = g_AmbConfig.Security.LoginRestrictions;
  }
  // A user whose name or fields would break the account files' lines is
  // left out of the update.
  std::vector<cAmbUserConfig> users;
  for (const cAmbUserConfig& u : all) {
    if (AccountFieldsSafe(u)) {
      users.push_back(u);
    } else {
      eal_log(EAL_ZONE_ERROR,
              "cAmbUserRoleListFile::UpdatePasswdFromConfig: user \"%s\" skipped: its name or a text holds \":\" or "
              "a control character\n",
              eal_printable(u.Name).c_str());
    }
  }

  std::set<std::string> toAdd, toDelete, toUpdate;
  // 1. External users: a deny line while disabled.
  for (const cAmbUserConfig& u : users) {
    if (u.ExternalUser) {
      UpdateAccessFile(u.Name, !u.Enabled);
    } else {
      toAdd.insert(u.Name);
    }
  }

  // 2. Compare the accounts with the configuration.
  for (const auto& [name, id] : GetUserListFromPasswdFile()) {
    AmbAccount account;
    if (!AmbLookupAccount(name, &account)) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdatePasswdFromConfig(): compare, failed to find user:\"%s\",id=%d\n",
              name.c_str(), id);
      continue;
    }
    if (!AmbOrdinaryUid(account.Uid)) continue;
    if (toAdd.count(name) == 0) {
      toDelete.insert(name);
      continue;
    }
    const cAmbUserConfig* u = FindConfigured(users, name);
    AmbShadowEntry shadow;
    if (u == nullptr) {
      LogNotInConfig(name);
      toUpdate.insert(name);
    } else if (ConfiguredGecos(*u) != account.Gecos) {
      toUpdate.insert(name);
    } else if (!AmbLookupShadow(name, &shadow)) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdatePasswdFromConfig: failed to find shadow entry for %s\n",
              name.c_str());
      toUpdate.insert(name);
    } else if (ConfiguredPasswordField(*u) != shadow.Hash) {
      toUpdate.insert(name);
    }
    toAdd.erase(name);
  }

  // 3. Accounts the configuration does not name go.
  bool result = true;
  for (const std::string& name : toDelete) {
    if (amb::accounts::RunAccountTool({"deluser", name}) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdatePasswdFromConfig: failed to delete user %s\n", name.c_str());
      result = false;
    }
  }

  // 4. Configured local users without an account are made with the
  // configuration's password.
  for (const std::string& name : toAdd) {
    const cAmbUserConfig* u = FindConfigured(users, name);
    if (u == nullptr) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::LoadFromConfigUpdatePasswd: failed to find user %s in config\n",
              name.c_str());
      result = false;
      continue;
    }
    const long aging = limits.PasswordAgingEnabled ? static_cast<long>(limits.PasswordAgingInterval) : -1;
    if (!amb::accounts::MakeAccount(name, ConfiguredGecos(*u), ConfiguredPasswordField(*u), aging,
                                    "UpdatePasswdFromConfig")) {
      result = false;
    }
  }

  // 5. and 6. The GECOS and password fields, only when every step so far
  // succeeded; the shadow file then holds the passwd file's accounts, in
  // its order.
  const PasswdList accounts = GetUserListFromPasswdFile();
  if (result) {
    int line = 0;
    result = amb::accounts::RewritePasswd(
        [&](const std::string& name, int, std::vector<std::string>& fields) {
          ++line;
          if (toUpdate.count(name) == 0 || fields.size() < 7) return true;
          const cAmbUserConfig* u = FindConfigured(users, name);
          if (u == nullptr) {
            LogNotInConfig(name);
            return false;
          }
          eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::updating Gecos for user %s at line %d\n", name.c_str(), line);
          fields[4] = ConfiguredGecos(*u);
          return true;
        },
        "UpdatePasswdFromConfig");
  }
  if (result) {
    result = amb::accounts::RewriteShadow(
        [&](std::vector<std::vector<std::string>>& entries) {
          std::vector<std::vector<std::string>> ordered;
          int line = 0;
          for (const auto& [name, id] : accounts) {
            ++line;
            auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e[0] == name; });
            if (it == entries.end()) {
              eal_log(EAL_ZONE_ERROR,
                      "cAmbUserRoleListFile::UpdatePasswdFromConfig(): shadow update, failed to find user:\"%s\",id=%d\n",
                      name.c_str(), id);
              continue;
            }
            ordered.push_back(*it);
            if (toUpdate.count(name) == 0) continue;
            const cAmbUserConfig* u = FindConfigured(users, name);
            if (u == nullptr) {
              LogNotInConfig(name);
              return false;
            }
            eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::updating hashed password for user %s at line %d\n",
                    name.c_str(), line);
            amb::accounts::SetShadowPassword(ordered.back(), ConfiguredPasswordField(*u));
          }
          entries = std::move(ordered);
          return true;
        },
        "UpdatePasswdFromConfig");
  }

  // 7. Every user's SSH keys, whatever happened before.
  for (const cAmbUserConfig& u : users) {
    int rc = 0;
    if (u.SSHPublicKeys.empty()) {
      rc = cAmbServiceConfig::DeleteUserSSHPublicKeys(u.Name, false);
    } else {
      for (const std::string& key : u.SSHPublicKeys) rc = cAmbServiceConfig::SetUserSSHPublicKey(u.Name, key, false);
    }
    if (rc != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdatePasswdFromConfig: failed to set SSH public key for user %s, err=%d\n",
              u.Name.c_str(), rc);
    }
  }
  return result;
}
