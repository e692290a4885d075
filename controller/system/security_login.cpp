// Login restrictions: one login per user (limits.conf), password ageing
// (login.defs), the SSH idle time-out (sshd_config), the lock after failed
// logins (pam_tally2 in common-auth) and the password rules (cracklib,
// pwhistory and unix in common-password). The files are the truth for
// reading; a change rewrites only the files whose settings differ. Also
// the lock state of one user from the PAM tally, its reset, and the expiry
// of a user's password from the shadow file.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/eal_string.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/security_config.h"
#include "controller/system/security_internal.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/user_role_list.h"

namespace {

namespace lines = amb::servicelines;
using Edit = cAmbServiceConfig::EditResult;

// These are system paths as the distribution names them; EditOrAppend passes them on unchanged and
// maps them with amb::SysPath only for its log line.
constexpr const char* kLimits = "/etc/security/limits.conf";
constexpr const char* kLoginDefs = "/etc/login.defs";
constexpr const char* kSshdConfig = "/etc/ssh/sshd_config";
constexpr const char* kCommonAuth = "/etc/pam.d/common-auth";
constexpr const char* kCommonPassword = "/etc/pam.d/common-password";

// Whole lines to append when the file has none for the module. kHistoryLine and kTallyLine end in
// "=" because the number is joined on directly, so nothing may be added after it here.
constexpr const char* kQualityLine = "password\trequired\tpam_cracklib.so try_first_pass retry=3 enforce_for_root";
constexpr const char* kHistoryLine = "password\trequired\tpam_pwhistory.so remember=";
constexpr const char* kUnixLine = "password\tsufficient\tpam_unix.so try_first_pass nullok md5 shadow";
constexpr const char* kTallyLine = "auth\trequired\t\tpam_tally2.so deny=";
constexpr const char* kUseAuthtok = "use_authtok";
// The history depth of a pwhistory line without "remember=".
constexpr uint32_t kDefaultHistoryDepth = 10;
// The tally's output is read in lines of at most this.
constexpr size_t kTallyLineLimit = 255;
// Bounds both runs of the tally tool, the query in IsUserLocked and the reset in UnlockUser, so
// that a hanging tool cannot block the caller for good.
constexpr unsigned kTallyTimeLimitS = 30;

// The credit options of common-password with their flags.
struct Credit {
  // Starts with a blank and ends in "=": SetOption can append it to a line without adding a
  // separator, and NumberAfter takes the "=" as the sign to read right behind it.
  const char* option;
  SaHpiUint8T AmbHpiLoginRestrictionsT::*flag;
};
// Ties each option to its flag by member pointer, so reading, comparing, editing and appending
// loop over the same table. A further credit rule needs just a row here and its field in
// StoreRestrictions.
constexpr Credit kCredits[] = {
    {" lcredit=", &AmbHpiLoginRestrictionsT::AtLeastOneLcChar},
    {" ucredit=", &AmbHpiLoginRestrictionsT::AtLeastOneUcChar},
    {" dcredit=", &AmbHpiLoginRestrictionsT::AtLeastOneNumChar},
    {" ocredit=", &AmbHpiLoginRestrictionsT::AtLeastOneSpecChar},
};

// The character at the first non-blank position ('\0' for a blank line).
char FirstNonBlank(const std::string& line) {
  const size_t at = lines::SkipBlanks(line);
  return at == std::string::npos ? '\0' : line[at];
}
// A blank line counts as active too, since its first character is '\0'. The editors therefore rely
// on being handed lines that hold one of their keys.
bool Active(const std::string& line) { return FirstNonBlank(line) != '#'; }

// The number after `key`: from the key, past its separator (the first "="
// for a key that ends in one, else the first blank or tab), blanks and
// tabs, an optional "-" and the digits. None without a digit.
std::optional<int64_t> NumberAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  // For "PASS_MAX_DAYS<tab>90" the search stops at the tab, the blanks are skipped and 90 is read.
  // For "lcredit=-1" it stops at "=", steps past it and yields -1.
  size_t pos = key.back() == '=' ? line.find('=', at) : line.find_first_of(" \t", at);
  if (pos == std::string::npos) return std::nullopt;
  if (key.back() == '=') ++pos;
  while (pos < line.size() && lines::IsBlank(line[pos])) ++pos;
  const bool negative = pos < line.size() && line[pos] == '-';
  if (negative) ++pos;
  int64_t value = 0;
  size_t digits = 0;
  for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos, ++digits) {
    // Digits are still consumed once the value has reached 2^40, but no longer added. The value
    // thus stays below about 1.1 * 10^13 and cannot overflow, and Unsigned later cuts it to 32
    // bits.
    if (value < (int64_t{1} << 40)) value = value * 10 + (line[pos] - '0');  // larger is no setting of these files
  }
  if (digits == 0) return std::nullopt;
  return negative ? -value : value;
}

// A number of the record: negative values are none.
uint32_t Unsigned(int64_t value) { return value < 0 ? 0 : value > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(value); }

// The extent of option `option` (" minlen=") in `line`: from its leading
// blank to the next blank or tab, or to the end.
bool FindOption(const std::string& line, const std::string& option, size_t& begin, size_t& end) {
  // The leading blank in `option` is part of the match: " unlock_time=" does not hit
  // "root_unlock_time=", which a search without the blank would.
  begin = line.find(option);
  if (begin == std::string::npos) return false;
  // The search starts one past the leading blank, which would otherwise end the option at once. In
  // "x minlen=8 retry=3" the extent is " minlen=8", so erasing it leaves "x retry=3" with its
  // single blank.
  end = line.find_first_of(" \t", begin + 1);
  if (end == std::string::npos) end = line.size();
  return true;
}
bool RemoveOption(std::string& line, const std::string& option) {
  size_t begin, end;
  if (!FindOption(line, option, begin, end)) return false;
  line.erase(begin, end - begin);
  return true;
}
// Replaces the option where it stands, or appends it.
void SetOption(std::string& line, const std::string& option, const std::string& value) {
  size_t begin, end;
  if (FindOption(line, option, begin, end)) {
    line.replace(begin, end - begin, option + value);
  } else {
    line += option + value;
  }
}

// Keeps the line up to and including the first blank or tab after `key`
// and puts `value` after it.
void SetValueAfterKey(std::string& line, const std::string& key, const std::string& value) {
  // `key` must be in the line, as the position is computed from the find result unchecked.
  // Whatever followed the old value is dropped as well: "PASS_MAX_DAYS 90 # note" with "-1"
  // becomes "PASS_MAX_DAYS -1".
  const size_t blank = line.find_first_of(" \t", line.find(key) + key.size());
  line = blank == std::string::npos ? line + " " + value : line.substr(0, blank + 1) + value;
}

// Handles three states of the word: missing, it is appended; written as "#use_authtok", the "#" is
// taken away; already plain, the line stays as it is. The check of the last character avoids a
// doubled blank, for instance after MakeAuthtokAbsent has left one at the end.
void MakeAuthtokPresent(std::string& line) {
  const size_t at = line.find(kUseAuthtok);
  if (at == std::string::npos) {
    if (!line.empty() && !lines::IsBlank(line.back())) line += " ";
    line += kUseAuthtok;
  } else if (at > 0 && line[at - 1] == '#') {
    line.erase(at - 1, 1);
  }
}

// Takes one character in front of the word along, a blank or the "#" of a disabled word. "shadow
// use_authtok" becomes "shadow", while "shadow #use_authtok" keeps the blank after "shadow".
void MakeAuthtokAbsent(std::string& line) {
  const size_t at = line.find(kUseAuthtok);
  if (at == std::string::npos) return;
  const size_t begin = at > 0 && (line[at - 1] == ' ' || line[at - 1] == '#') ? at - 1 : at;
  line.erase(begin, at + std::strlen(kUseAuthtok) - begin);
}

std::string Decimal(uint32_t value) { return std::to_string(value); }

// Edits the file's lines and, when no line changed, appends `append`.
// False when the settings did not reach the file: the lines could not be
// appended (logged), or the rewrite failed (then nothing is appended: the
// file as it was plus the line would hold the setting twice).
bool EditOrAppend(const char* file, const cAmbServiceConfig::KeyList& keys, const cAmbServiceConfig::LineEditor& editor,
                  const std::vector<std::string>& append) {
  const Edit result = cAmbServiceConfig::EditConfigFileLines(file, keys, editor, append);
  if (result == Edit::kAppendFailed) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::SetLoginRestrictions failed to append lines to %s\n",
            amb::SysPath(file).c_str());
  }
  return result != Edit::kAppendFailed && result != Edit::kFailed;
}

// Appends lines to a file after its edit; true when there were none.
bool AppendLines(const char* file, const std::vector<std::string>& append) {
  // With no keys and an editor that changes nothing, EditOrAppend is left with its append step.
  // SetSshd and SetCommonPassword use this after their edit, once they know which lines the file
  // lacked.
  return append.empty() || EditOrAppend(file, {}, [](std::string&) { return false; }, append);
}

// The flags are bytes in which any nonzero value means set. Comparing them directly would see a
// difference between 1 and 255 and rewrite a file for nothing.
bool SameBool(SaHpiUint8T a, SaHpiUint8T b) { return (a != 0) == (b != 0); }

// Writes 20 for "allowed", which GetLoginRestrictions reads back as allowed because it is above 1,
// and 1 for "forbidden".
bool SetLimits(const AmbHpiLoginRestrictionsT& r) {
  const std::string value = r.AllowMultipleLogons ? "20" : "1";
  // Only a line of every user ("*") counts; a commented one is left alone,
  // so forbidding multiple logons appends the active line.
  auto editor = [&](std::string& line) {
    if (FirstNonBlank(line) != '*') return false;
    SetValueAfterKey(line, "maxlogins", value);
    return true;
  };
  // Allowing multiple logons appends nothing: a file without an active "*" line already reads as
  // allowed.
  return EditOrAppend(kLimits, {"maxlogins"}, editor,
                      r.AllowMultipleLogons ? std::vector<std::string>{} : std::vector<std::string>{"*\t-\tmaxlogins\t1"});
}

// Ageing switched off is written as -1. GetLoginRestrictions reads a negative number as disabled
// with interval 0, whereas 0 itself reads as enabled.
bool SetLoginDefs(const AmbHpiLoginRestrictionsT& r) {
  const std::string value = r.PasswordAgingEnabled ? Decimal(r.PasswordAgingInterval) : "-1";
  auto editor = [&](std::string& line) {
    if (!Active(line)) return false;
    SetValueAfterKey(line, "PASS_MAX_DAYS", value);
    return true;
  };
  return EditOrAppend(kLoginDefs, {"PASS_MAX_DAYS"}, editor, {"PASS_MAX_DAYS " + value});
}

// An idle time-out needs two settings, the interval and a ClientAliveCountMax of 0, because
// GetLoginRestrictions reports the interval only when both are present and the count is 0. Either
// may be missing from the file, so the editor notes which ones it met.
bool SetSshd(const AmbHpiLoginRestrictionsT& r) {
  bool interval = false, countMax = false;
  auto editor = [&](std::string& line) {
    if (!Active(line)) return false;
    if (line.find("ClientAliveInterval") != std::string::npos) {
      SetValueAfterKey(line, "ClientAliveInterval", Decimal(r.IdleTimeout));
      interval = true;
    } else {
      // Neither key contains the other, so a line without the interval key is here because of
      // ClientAliveCountMax, the other key of the list. A third key in that list would need its
      // own branch, or SetValueAfterKey would search for a key that is not there.
      SetValueAfterKey(line, "ClientAliveCountMax", "0");
      countMax = true;
    }
    return true;
  };
  // Nothing is offered for appending yet: lines given here are appended only when no line changed,
  // so a file with just one of the two settings would never get the other.
  if (!EditOrAppend(kSshdConfig, {"ClientAliveInterval", "ClientAliveCountMax"}, editor, {})) return false;
  std::vector<std::string> append;
  if (!interval) append.push_back("ClientAliveInterval " + Decimal(r.IdleTimeout));
  if (!countMax) append.push_back("ClientAliveCountMax 0");
  const bool written = AppendLines(kSshdConfig, append);
  // Reached even when the append failed, since the edit before it may already have changed the
  // file. A failed edit returns earlier and leaves the service alone.
  cAmbServiceConfig::ControlService("sshd", true, true);
  return written;
}

// Edits the active pam_tally2 line or, when there is none, appends one, but only for a nonzero
// limit. A limit of 0 removes "deny=", which reads back as 0.
bool SetCommonAuth(const AmbHpiLoginRestrictionsT& r) {
  auto editor = [&](std::string& line) {
    if (!Active(line)) return false;
    if (r.LockAfterFailedAttempts != 0) {
      SetOption(line, " deny=", Decimal(r.LockAfterFailedAttempts));
    } else {
      RemoveOption(line, " deny=");
    }
    // Written even for 0, unlike in the appended line. Both forms read back as a lock time of 0,
    // as GetLoginRestrictions takes a missing option for 0.
    SetOption(line, " unlock_time=", Decimal(r.LockTime));
    return true;
  };
  std::vector<std::string> append;
  if (r.LockAfterFailedAttempts != 0) {
    append.push_back(kTallyLine + Decimal(r.LockAfterFailedAttempts) +
                     (r.LockTime != 0 ? " unlock_time=" + Decimal(r.LockTime) : ""));
  }
  return EditOrAppend(kCommonAuth, {"pam_tally2.so"}, editor, append);
}

// Changes up to three PAM lines that depend on each other: cracklib for the quality rules,
// pwhistory for the depth, and unix, whose use_authtok depends on whether one of the other two is
// in use. `current` must be what the files hold now, as it decides which lines are touched.
bool SetCommonPassword(const AmbHpiLoginRestrictionsT& r, const AmbHpiLoginRestrictionsT& current) {
  const bool strongDiffers = !SameBool(r.StrongPasswords, current.StrongPasswords);
  bool qualityDiffers = strongDiffers || r.MinStrongPasswordLength != current.MinStrongPasswordLength;
  for (const Credit& credit : kCredits) qualityDiffers |= !SameBool(r.*credit.flag, current.*credit.flag);
  const bool historyDiffers = r.PasswordHistoryDepth != current.PasswordHistoryDepth;
  // use_authtok makes a module take the password an earlier one has asked for, so pam_unix needs
  // it as soon as quality or history checks are on. It flips only between "neither" and "at least
  // one": depth 0 to 5 without strong passwords changes it, depth 5 to 10 does not.
  const bool unixDiffers = (strongDiffers || historyDiffers) &&
                           ((!r.StrongPasswords && r.PasswordHistoryDepth == 0) ||
                            (!current.StrongPasswords && current.PasswordHistoryDepth == 0));
  // unixDiffers needs no test of its own, because it can be true only when the strong-password
  // flag or the history depth differs.
  if (!qualityDiffers && !historyDiffers) return true;
  eal_log(EAL_ZONE_INFO, "Processing %s\n", kCommonPassword);

  bool qualityFound = false, historyFound = false, unixFound = false;
  auto report = [](const std::string& line) {
    eal_log(EAL_ZONE_INFO, "update_pam_info_lambda: resulting line: %s\n", line.c_str());
    return true;
  };
  auto editor = [&](std::string& line) {
    const size_t first = lines::SkipBlanks(line);
    if (first == std::string::npos) return false;
    if (qualityDiffers && line.find("pam_cracklib.so") != std::string::npos) {
      // The module is switched by the "#" at the first non-blank character, so its options survive
      // while it is off. GetLoginRestrictions reads the commented line too and still finds the
      // length and the credits.
      if (r.StrongPasswords && line[first] == '#') line.erase(first, 1);
      if (!r.StrongPasswords && line[first] != '#') line.insert(first, "#");
      // The four character rules are written as credits, so minclass has to go. Left in place,
      // "minclass=3" would read back as lower case, digit and upper case required, even with those
      // flags cleared.
      RemoveOption(line, " minclass=");
      if (r.MinStrongPasswordLength != 0) {
        SetOption(line, " minlen=", Decimal(r.MinStrongPasswordLength));
      } else {
        RemoveOption(line, " minlen=");
      }
      for (const Credit& credit : kCredits) {
        if (r.*credit.flag) {
          // A negative credit tells pam_cracklib to demand that many characters of the class, so
          // -1 means at least one.
          SetOption(line, credit.option, "-1");
        } else {
          RemoveOption(line, credit.option);
        }
      }
      qualityFound = true;
      return report(line);
    }
    if (line.find("pam_pwhistory.so") != std::string::npos) {
      // Also runs when only the quality rules differ; the option then gets the depth of the
      // record, which equals the current one.
      SetOption(line, " remember=", Decimal(r.PasswordHistoryDepth));
      eal_log(EAL_ZONE_INFO, "remember-replace: %s\n", (" remember=" + Decimal(r.PasswordHistoryDepth)).c_str());
      // With cracklib on, pwhistory must use the password cracklib asked for. With it off there is
      // no such earlier prompt, and pwhistory has to ask itself. The presence of use_authtok
      // therefore follows StrongPasswords alone, whatever the depth.
      if (qualityDiffers) r.StrongPasswords ? MakeAuthtokPresent(line) : MakeAuthtokAbsent(line);
      historyFound = true;
      return report(line);
    }
    if (line.find("pam_unix.so") != std::string::npos) {
      // The depth is kept on the pwhistory line, the only place it is read from, so a "remember="
      // on the unix line is removed in passing. That alone counts as a change of the line.
      const bool hadRemember = RemoveOption(line, " remember=");
      if (unixDiffers) {
        (!r.StrongPasswords && r.PasswordHistoryDepth == 0) ? MakeAuthtokAbsent(line) : MakeAuthtokPresent(line);
      }
      if (!hadRemember && !unixDiffers) return false;
      unixFound = true;
      return report(line);
    }
    return false;
  };
  // As in SetSshd, the missing lines wait for a second step: one edited line would otherwise keep
  // the others from being appended. The found flags are set by the editor during this call and
  // mean nothing before it.
  if (!EditOrAppend(kCommonPassword, {"pam_cracklib.so", "pam_pwhistory.so", "pam_unix.so"}, editor, {})) {
    return false;
  }
  std::vector<std::string> append;
  // With strong passwords off a missing cracklib line already reads as off, so nothing is
  // appended, and the length and character rules of the record do not reach the file.
  if (qualityDiffers && !qualityFound && r.StrongPasswords) {
    // The appended line carries every rule of the record, so it reads back
    // as it was set.
    std::string line = kQualityLine;
    if (r.MinStrongPasswordLength != 0) line += " minlen=" + Decimal(r.MinStrongPasswordLength);
    for (const Credit& credit : kCredits) {
      if (r.*credit.flag) line += std::string(credit.option) + "-1";
    }
    append.push_back(line);
  }
  if (historyDiffers && !historyFound) {
    append.push_back(kHistoryLine + Decimal(r.PasswordHistoryDepth) + " enforce_for_root" +
                     (r.StrongPasswords ? " use_authtok" : ""));
  }
  // When unixDiffers is set, the editor marks every pam_unix line it meets as found. Getting here
  // thus means that the file had no such line.
  if (unixDiffers && !unixFound) {
    append.push_back(std::string(kUnixLine) +
                     (r.StrongPasswords || r.PasswordHistoryDepth != 0 ? " use_authtok" : ""));
  }
  return AppendLines(kCommonPassword, append);
}

// Copies the record into the configuration section, turning flag bytes into true or false. It is
// called inside StoreSecurity, which puts the section back when saving fails, so it needs no undo
// of its own.
void StoreRestrictions(const AmbHpiLoginRestrictionsT& r, cAmbLoginRestrictions& s) {
  s.AllowMultipleLogons = r.AllowMultipleLogons != 0;
  s.PasswordAgingEnabled = r.PasswordAgingEnabled != 0;
  s.PasswordAgingInterval = static_cast<int32_t>(r.PasswordAgingInterval);
  s.IdleTimeout = static_cast<int32_t>(r.IdleTimeout);
  s.LockAfterFailedAttempts = static_cast<int32_t>(r.LockAfterFailedAttempts);
  s.LockTime = static_cast<int32_t>(r.LockTime);
  s.StrongPasswords = r.StrongPasswords != 0;
  s.MinStrongPasswordLength = static_cast<int32_t>(r.MinStrongPasswordLength);
  s.AtLeastOneLcChar = r.AtLeastOneLcChar != 0;
  s.AtLeastOneUcChar = r.AtLeastOneUcChar != 0;
  s.AtLeastOneNumChar = r.AtLeastOneNumChar != 0;
  s.AtLeastOneSpecChar = r.AtLeastOneSpecChar != 0;
  s.PasswordHistoryDepth = static_cast<int32_t>(r.PasswordHistoryDepth);
}

// A name the tally tool takes as a user, never as an option.
bool TallyUserName(const std::string& user) { return !user.empty() && user[0] != '-'; }

// The last failure of the tally's "%m/%d/%y %H:%M:%S" (the year counted
// from 2000), local time.
bool ReadFailureTime(const std::string& date, const std::string& clock, time_t& when) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  // The trailing %c catches leftovers: sscanf returns 4 instead of 3 when anything follows the
  // last number, and the text is refused. "05/14/24" passes, "05/14/24x" does not.
  if (std::sscanf(date.c_str(), "%d/%d/%d%c", &month, &day, &year, &end) != 3 ||
      std::sscanf(clock.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &end) != 3) {
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Last time: Y=%d, M=%d, d=%d, h=%d, m=%d, s=%d\n", year, month, day, hour, minute, second);
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0: 05/14/24 gives tm_year 124 and tm_mon 4.
  tm.tm_year = year + 100;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applied; 0 would shift
  // summer times by an hour.
  tm.tm_isdst = -1;
  when = mktime(&tm);
  return when != static_cast<time_t>(-1);
}

}  // namespace

// Starts from a record with multiple logons allowed and the rest 0, and lets each file override
// what it holds. A setting that is not found keeps that default, and the result is true in every
// case. SetLoginRestrictions compares against this record, so whatever the setters write must read
// back here as the same value.
bool cAmbSecurityRuntimeConfig::GetLoginRestrictions(AmbHpiLoginRestrictionsT& r) {
  r = AmbHpiLoginRestrictionsT{};
  r.AllowMultipleLogons = 1;
  cAmbServiceConfig::ParseConfigFileLines(kLimits, {"maxlogins"}, [&](const std::string& line) {
    const auto value = NumberAfter(line, "maxlogins");
    // "* - maxlogins 1" reads as forbidden and "* - maxlogins 20" as allowed. Lines for a single
    // user or group do not start with "*" and are passed over.
    if (FirstNonBlank(line) == '*' && value) r.AllowMultipleLogons = *value > 1 ? 1 : 0;
    return false;
  });
  cAmbServiceConfig::ParseConfigFileLines(kLoginDefs, {"PASS_MAX_DAYS"}, [&](const std::string& line) {
    const auto value = NumberAfter(line, "PASS_MAX_DAYS");
    if (!Active(line) || !value) return false;
    r.PasswordAgingEnabled = *value >= 0 ? 1 : 0;
    r.PasswordAgingInterval = Unsigned(*value);
    return false;
  });
  // Collected first and judged after the parse, since the two settings may stand in either order.
  std::optional<int64_t> interval, countMax;
  cAmbServiceConfig::ParseConfigFileLines(
      kSshdConfig, {"ClientAliveInterval", "ClientAliveCountMax"}, [&](const std::string& line) {
        if (!Active(line)) return false;
        if (line.find("ClientAliveInterval") != std::string::npos) {
          interval = NumberAfter(line, "ClientAliveInterval");
        } else {
          countMax = NumberAfter(line, "ClientAliveCountMax");
        }
        return false;
      });
  // Interval 600 with count 0 gives a time-out of 600; interval 600 with count 3, or with no count
  // line, gives 0.
  if (interval && countMax) r.IdleTimeout = *countMax != 0 ? 0 : Unsigned(*interval);
  cAmbServiceConfig::ParseConfigFileLines(kCommonAuth, {"pam_tally2.so"}, [&](const std::string& line) {
    if (!Active(line)) return false;
    r.LockAfterFailedAttempts = Unsigned(NumberAfter(line, "deny=").value_or(0));
    r.LockTime = Unsigned(NumberAfter(line, " unlock_time=").value_or(0));
    return false;
  });
  cAmbServiceConfig::ParseConfigFileLines(
      kCommonPassword, {"pam_cracklib.so", "pam_pwhistory.so"}, [&](const std::string& line) {
        if (line.find("pam_cracklib.so") != std::string::npos) {
          r.StrongPasswords = Active(line) ? 1 : 0;
          // minclass is a number of classes, not a choice of them; it is mapped to the flags in a
          // fixed order. "minclass=2" sets lower case and digit. The credits below can only add
          // flags to these.
          const int64_t classes = NumberAfter(line, "minclass=").value_or(0);
          r.AtLeastOneLcChar = classes >= 1;
          r.AtLeastOneNumChar = classes >= 2;
          r.AtLeastOneUcChar = classes >= 3;
          r.AtLeastOneSpecChar = classes >= 4;
          r.MinStrongPasswordLength = Unsigned(NumberAfter(line, "minlen=").value_or(0));
          for (const Credit& credit : kCredits) {
            // The + 1 skips the blank at the start of the table's option, so an option that
            // follows a tab is found too. Any nonzero credit sets the flag, not just the -1
            // written by SetCommonPassword.
            if (NumberAfter(line, credit.option + 1).value_or(0) != 0) r.*credit.flag = 1;
          }
        } else if (Active(line)) {
          // A commented pwhistory line is ignored, which leaves the depth 0, while an active one
          // without "remember=" counts with the default depth.
          r.PasswordHistoryDepth = Unsigned(NumberAfter(line, "remember=").value_or(kDefaultHistoryDepth));
        }
        return false;
      });
  return true;
}

// Reads the present state from the files and calls the setter of each file whose settings differ.
// There is no undo: files written before a failure keep their new values, and a repeated call
// finds only the remaining differences. The configuration section is changed last, after every
// file succeeded, and only when `save` is set.
int cAmbSecurityRuntimeConfig::SetLoginRestrictions(const AmbHpiLoginRestrictionsT& r, bool save) {
  AmbHpiLoginRestrictionsT current{};
  if (!GetLoginRestrictions(current)) return SA_ERR_HPI_INTERNAL_ERROR;
  auto processing = [](const char* file) { eal_log(EAL_ZONE_INFO, "Processing %s\n", file); };
  // The files in their order; the first that cannot be written ends the change.
  bool written = true;
  if (written && !SameBool(r.AllowMultipleLogons, current.AllowMultipleLogons)) {
    processing(kLimits);
    written = SetLimits(r);
  }
  if (written && (!SameBool(r.PasswordAgingEnabled, current.PasswordAgingEnabled) ||
                  r.PasswordAgingInterval != current.PasswordAgingInterval)) {
    processing(kLoginDefs);
    written = SetLoginDefs(r);
  }
  if (written && r.IdleTimeout != current.IdleTimeout) {
    processing(kSshdConfig);
    written = SetSshd(r);
  }
  if (written && (r.LockAfterFailedAttempts != current.LockAfterFailedAttempts || r.LockTime != current.LockTime)) {
    processing(kCommonAuth);
    written = SetCommonAuth(r);
  }
  // Called without a comparison here, because SetCommonPassword compares by itself and returns
  // true at once when nothing differs.
  if (written) written = SetCommonPassword(r, current);
  if (!written) return SA_ERR_HPI_INTERNAL_ERROR;
  if (!save) return SA_OK;
  return amb::security::StoreSecurity([&](cAmbSecurityConfig& s) { StoreRestrictions(r, s.LoginRestrictions); })
             ? SA_OK
             : SA_ERR_HPI_INTERNAL_ERROR;
}

// Decides from the tool's failure count, the configured limit and the time of the last failure.
// `locked` is assigned only once the count has been parsed, so callers must check the result
// before using it. A user the tool prints no line for gives SA_ERR_HPI_NOT_PRESENT.
int cAmbSecurityRuntimeConfig::IsUserLocked(const std::string& user, bool& locked) {
  // A name beginning with "-" would be read as an option: no user has one.
  if (!TallyUserName(user)) return SA_ERR_HPI_NOT_PRESENT;
  const std::vector<std::string> argv = {"pam_tally2", "-u", user};
  amb::RunOptions options;
  options.time_limit_s = kTallyTimeLimitS;
  std::string output;
  const int status = amb::RunCommand(argv, options, &output);
  // Other exit statuses are not treated as errors here; the output decides whether the user is
  // known.
  if (status == amb::kRunNotStarted || status == amb::kRunTimedOut) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::IsUserLocked: Cannot execute command: %s\n",
            eal_printable(amb::security::CommandLine(argv)).c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  const std::vector<std::string> outputLines = lines::SplitLines(output);
  // The first line is the column heading and the second the user's entry: name, count, date, time
  // and further columns. A heading alone means there is no entry.
  if (outputLines.size() < 2) return SA_ERR_HPI_NOT_PRESENT;
  const std::string line = outputLines[1].substr(0, kTallyLineLimit);
  std::vector<std::string> words;
  for (const lines::Word& w : lines::Words(line)) {
    words.push_back(lines::Text(line, w));
    eal_log(EAL_ZONE_INFO, "cAmbSecurityRuntimeConfig::IsUserLocked: \"%s\"\n",
            eal_printable(words.back()).c_str());
  }
  if (words.size() < 2 || words[0] != user) return SA_ERR_HPI_NOT_PRESENT;

  char* end = nullptr;
  const unsigned long long count = std::strtoull(words[1].c_str(), &end, 10);
  // strtoull accepts a minus sign and wraps the value, so "-1" would become a huge count and lock
  // the user. It is refused together with empty or trailing text.
  if (end == words[1].c_str() || *end != '\0' || words[1][0] == '-') {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::IsUserLocked: exception parsing the failure count: %s\n",
            eal_printable(words[1]).c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  locked = false;
  if (count == 0) return SA_OK;
  AmbHpiLoginRestrictionsT limits{};
  if (!GetLoginRestrictions(limits)) {
    eal_log(EAL_ZONE_ERROR, "cAmbSecurityRuntimeConfig::IsUserLocked: failed to get login restrictions\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbSecurityRuntimeConfig::IsUserLocked: comparing actual and defined fail counts: %d vs %d\n",
          static_cast<int>(count), static_cast<int>(limits.LockAfterFailedAttempts));
  // A limit of 0 locks nobody.
  locked = limits.LockAfterFailedAttempts != 0 && count >= limits.LockAfterFailedAttempts;
  time_t last = 0;
  // Needs the date and time as third and fourth word. When they are missing or unreadable, the
  // decision by count stands and the user remains locked.
  if (locked && words.size() >= 4 && ReadFailureTime(words[2], words[3], last)) {
    const time_t now = time(nullptr);
    eal_log(EAL_ZONE_INFO,
            "cAmbSecurityRuntimeConfig::IsUserLocked: comparing current and last time: %d vs %d, diference=%d\n",
            static_cast<int>(now), static_cast<int>(last), static_cast<int>(limits.LockTime));
    // With a lock time of 600 and a last failure at 10:00:00, the user counts as locked up to and
    // including 10:10:00. The sum is formed in 64 bits, so a large lock time cannot wrap it.
    locked = static_cast<int64_t>(last) + limits.LockTime >= static_cast<int64_t>(now);
  }
  return SA_OK;
}

// Resets the user's tally with "-r". True only for exit status 0; a refused name, a tool that did
// not start and a failing tool all give false.
bool cAmbSecurityRuntimeConfig::UnlockUser(const std::string& user) {
  if (!TallyUserName(user)) return false;
  amb::RunOptions options;
  options.time_limit_s = kTallyTimeLimitS;
  return amb::RunBoardTool({"pam_tally2", "-u", user, "-r"}, options) == 0;
}

// Works in whole days since 1970, the unit of the shadow file. Last change 19800 and maximum 90
// give expiry 19890; on day 19885 that is 5 days left, and with 7 warning days `warn` is true
// because 19890 <= 19892. After the expiry daysLeft turns negative and `warn` stays true for
// warning days of 0 or more.
int cAmbSecurityRuntimeConfig::GetUserPasswordExpirationParams(const std::string& user, int32_t& daysLeft,
                                                               bool& warn) {
  AmbShadowEntry entry;
  if (!AmbLookupShadow(user, &entry)) return SA_ERR_HPI_NOT_PRESENT;
  constexpr int64_t kNever = 2147483647;
  const int64_t today = static_cast<int64_t>(time(nullptr)) / 86400;
  // A maximum of -1 stands for no expiry. The caller then receives kNever minus today, a very
  // large number but not kNever itself, so it must not test for equality.
  const int64_t expiry = entry.MaxDays == -1 ? kNever : int64_t{entry.LastChange} + entry.MaxDays;
  const int64_t remain = expiry - today;
  // Clamped before the cast, since the shadow fields may hold numbers whose sum does not fit into
  // 32 bits.
  daysLeft = static_cast<int32_t>(remain > kNever ? kNever : remain < -kNever ? -kNever : remain);
  warn = expiry <= today + entry.WarnDays;
  eal_log(EAL_ZONE_INFO,
          "GetUserPasswordExpirationParams: name=%s, current=%ld, lstchg=%ld, spmax=%ld, warn=%ld, expiration=%ld, "
          "remain=%ld, warn=%d\n",
          eal_printable(user).c_str(), static_cast<long>(today), entry.LastChange, entry.MaxDays,
          entry.WarnDays, static_cast<long>(expiry), static_cast<long>(remain), warn ? 1 : 0);
  return SA_OK;
}
