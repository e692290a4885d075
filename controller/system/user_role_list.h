// The user and role list: who may use the device and with which rights.
//
// cAmbUserRoleList is the interface the API services reach it through;
// cAmbUserRoleListFile keeps the lists in memory and in step with the role
// file "/etc/ambc_roles", the user-role map file "/etc/ambc_user_roles_map",
// the account files "/etc/passwd" and "/etc/shadow" (read only here) and the
// configuration's "roles" and "users" sections. Every path goes through the
// platform root.
//
// Locking: one mutex of the object serialises every operation; under it the
// configuration mutex is taken for the section copies and saves. Callers may
// hold the API services lock (taken before this one).
//
// Password hashes are carried in the records but never logged.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class cAmbConfig;

struct AmbRoleEntry {
  std::string Name;
  std::string Description;
  uint64_t PrivilegeMask1 = 0;
  uint64_t PrivilegeMask2 = 0;
};

struct AmbUserEntry {
  std::string Name;
  std::string FullName;
  std::string Location;
  std::string PhoneNumber;
  std::string EmailAddress;
  std::string PasswordHash;  // shadow password field without a leading "!"
  uint8_t Enabled = 0;
  uint8_t ExternalUser = 0;
};

// The role every user found in the system or added by name gets.
inline constexpr const char* kAmbExternalUserRole = "ExternalUserRole";

class cAmbUserRoleList {
 public:
  virtual ~cAmbUserRoleList() = default;

  // Index of the role; -1011 when there is none of that name.
  virtual int GetRoleByName(const std::string& name, AmbRoleEntry* role) = 0;
  // index + 1, or 0 when the index was the last; -1011 past the end.
  virtual int GetRoleByIndex(uint32_t index, AmbRoleEntry* role) = 0;
  // Index of the user; -1011 when there is none of that name.
  virtual int GetUserByName(const std::string& name, AmbUserEntry* user) = 0;
  // 0 with the enabled flag; -1011 when there is no such user.
  virtual int GetUserEnabled(const std::string& name, uint8_t* enabled) = 0;
  // index + 1, or 0 when the index was the last; -1011 past the end.
  virtual int GetUserByIndex(uint32_t index, AmbUserEntry* user) = 0;
  // 0 with the user's role names (empty when the user has no map entry);
  // -1011 when the name is neither a user nor in the map.
  virtual int GetUserRoles(const std::string& name, std::vector<std::string>* roles) = 0;
  // Adds a user of that name with the role "ExternalUserRole": filled from
  // the system's account when it is an ordinary one, else an enabled
  // external user. The new index; -1013 when the name exists.
  virtual int AddExternalUserByName(const std::string& name) = 0;
};

class cAmbUserRoleListFile : public cAmbUserRoleList {
 public:
  // The system user files, in this order: roles, passwd, shadow, user-role
  // map, access rules (absolute system paths).
  static const char* const kSystemFiles[5];

  // `config`: the configuration whose "roles" and "users" sections the list
  // follows (the controller's g_AmbConfig when null).
  explicit cAmbUserRoleListFile(cAmbConfig* config = nullptr);

  int GetRoleByName(const std::string& name, AmbRoleEntry* role) override;
  int GetRoleByIndex(uint32_t index, AmbRoleEntry* role) override;
  int GetUserByName(const std::string& name, AmbUserEntry* user) override;
  int GetUserEnabled(const std::string& name, uint8_t* enabled) override;
  int GetUserByIndex(uint32_t index, AmbUserEntry* user) override;
  int GetUserRoles(const std::string& name, std::vector<std::string>* roles) override;
  int AddExternalUserByName(const std::string& name) override;

  // Start-up: roles, user-role map and users, always all three; true when
  // each of them found something.
  bool LoadFromFiles();
  // 0, or -2 when the resulting list or map is empty.
  int LoadRoleList();
  int LoadUserRoleMap();
  int LoadUserList();
  // 0, or the negated errno of a file that could not be written.
  int SaveRoleList();
  int SaveUserRoleMap();
  int SaveUserList();
  // 1 when `name` is an ordinary account (user id 1000 to 65000) and `user`
  // was filled from the account files; else 0.
  int FillUserInformationFromPasswd(const std::string& name, AmbUserEntry* user);
  int FindRoleIndex(const std::string& name) const;
  int FindUserIndex(const std::string& name) const;
  // The lists to the log (info zone); never a password hash.
  void DumpUsers();
  void DumpRoles();
  void DumpUserRoleMap();

 private:
  cAmbConfig& m_config;
  std::recursive_mutex m_mutex;
  std::vector<AmbUserEntry> m_users;
  std::vector<AmbRoleEntry> m_roles;
  std::map<std::string, std::vector<std::string>> m_userRoles;
};

// The controller's one user and role list.
cAmbUserRoleListFile& AmbUserRoleList();

// Appends the names of `text` to `list`; names are separated by ',', ';',
// blank, tab or newline.
void SplitNameList(std::vector<std::string>& list, const std::string& text);
