// What the user list's account operations share: the rewrites of the
// account files and the runs of the system's account tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct AmbUserEntry;

namespace amb::accounts {

// Rewrites "/etc/passwd" under the password-file lock: `edit` gets each
// readable line's name, user id and fields (clearing the fields leaves the
// line out; false fails the rewrite). With `found`, nothing is written
// unless it is true after the walk. True when the file was replaced.
bool RewritePasswd(const std::function<bool(const std::string& name, int uid, std::vector<std::string>& fields)>& edit,
                   const char* who, const bool* found = nullptr);
// The same for "/etc/shadow": `edit` gets the entries' fields in file order
// and may change, reorder or drop them (false: nothing is written).
bool RewriteShadow(const std::function<bool(std::vector<std::vector<std::string>>& entries)>& edit,
                   const char* who);
// Puts `password` into a shadow entry's fields; a last change of day 0 (a
// change forced at the next login) is cleared when the password differs.
void SetShadowPassword(std::vector<std::string>& fields, const std::string& password);

// Full name, location, phone number and e-mail address joined by commas.
std::string Gecos(const AmbUserEntry& user);

// Runs an account tool (useradd, userdel, deluser, passwd, chage, adduser)
// by argv through the board-tool gate, `input` on its standard input: its
// exit status, or a negative run failure (not there, time limit). Under a
// platform root only inside the sandbox.
int RunAccountTool(const std::vector<std::string>& argv, const std::string* input = nullptr);

// Makes the account `name` with the board's account tool (comment field
// `gecos`, the device's shell), puts `passwordField` (a hash, "!" before it
// while locked) into its shadow entry and, with `agingDays` not negative,
// sets its maximum password age. `who` names the log lines. True when the
// account exists afterwards.
bool MakeAccount(const std::string& name, const std::string& gecos, const std::string& passwordField, long agingDays,
                 const char* who);

// Removes the home directory `home` of a removed account: only a real
// directory below "/home/" (under the platform root), reached without
// a link. True when it is gone.
bool RemoveHomeDirectory(const std::string& home);

// The password dialogue with the system's "passwd NAME": answers its
// prompts ("...password:" on its standard error) with `password`. 0 when it
// ended with status 0; -1010 when it refused the password ("BAD PASSWORD"
// before the second prompt, "already used"); -1004 for other failures, and
// when it was silent for `silence_s` seconds (then it is killed).
int PasswordDialogue(const std::string& name, const std::string& password, unsigned silence_s);

}  // namespace amb::accounts
