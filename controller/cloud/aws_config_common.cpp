/*
 * Fills process-wide static settings from a JSON file by walking one table whose rows tie a key to
 * the address of the field it sets. InitializeCommon finds and parses the file, then gives each
 * row to Store, which derives the accepted JSON type from the type of the target. A failed row
 * either ends the reading through LogParseError or is reset by ClearOptional. UnusableRequiredKey
 * walks the same table with storing switched off, so a document is judged by the rules the reading
 * applies.
 */
#include "controller/cloud/aws_config_common.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <type_traits>
#include <variant>

#include "common/eal_string.h"
#include "controller/cloud/aws_logging.h"

namespace awsiotsdk {

// Keeps the whole parsed document, secret values included, so it must not be logged as a whole. A
// failed parse throws before the assignment and leaves the earlier document in place.
nlohmann::json ConfigCommon::sdk_config_json_;
std::string ConfigCommon::endpoint_;
uint16_t ConfigCommon::endpoint_mqtt_port_ = 0;
uint16_t ConfigCommon::endpoint_https_port_ = 0;
uint16_t ConfigCommon::endpoint_greengrass_discovery_port_ = 0;
std::string ConfigCommon::root_ca_path_;
std::string ConfigCommon::client_cert_path_;
std::string ConfigCommon::client_key_path_;
std::string ConfigCommon::base_client_id_;
std::string ConfigCommon::thing_name_;
std::string ConfigCommon::aws_region_;
std::string ConfigCommon::aws_access_key_id_;
std::string ConfigCommon::aws_secret_access_key_;
std::string ConfigCommon::aws_session_token_;
std::string ConfigCommon::username_;
bool ConfigCommon::is_username_specified_ = false;
std::string ConfigCommon::password_;
bool ConfigCommon::is_password_specified_ = false;
std::chrono::milliseconds ConfigCommon::mqtt_command_timeout_{0};
std::chrono::milliseconds ConfigCommon::tls_handshake_timeout_{0};
std::chrono::milliseconds ConfigCommon::tls_read_timeout_{0};
std::chrono::milliseconds ConfigCommon::tls_write_timeout_{0};
std::chrono::seconds ConfigCommon::keep_alive_timeout_secs_{0};
std::chrono::seconds ConfigCommon::minimum_reconnect_interval_{0};
std::chrono::seconds ConfigCommon::maximum_reconnect_interval_{0};
size_t ConfigCommon::maximum_outgoing_action_queue_length_ = 0;
size_t ConfigCommon::max_pending_acks_ = 0;
bool ConfigCommon::is_clean_session_ = false;
uint32_t ConfigCommon::action_processing_rate_hz_ = 0;
std::chrono::milliseconds ConfigCommon::discover_action_timeout_{0};
std::string ConfigCommon::mqtt_prefix_;
std::atomic<bool> ConfigCommon::extended_debug_enabled_{false};
bool ConfigCommon::use_websockets_ = false;
bool ConfigCommon::greengrass_ = false;

namespace {

constexpr const char* kTag = "[Sample Config]";

using C = ConfigCommon;
using Target = std::variant<std::string*, uint16_t*, uint32_t*, size_t*, std::chrono::milliseconds*,
                            std::chrono::seconds*, bool*, std::atomic<bool>*>;

enum class Need {
  kRequired,  // missing or mistyped: reported, the reading ends
  kOptional,  // missing or mistyped: the empty text or false
  kFlagged,   // missing or mistyped: not specified (the flag), the reading goes on
};

// The pointer type in `target` selects the accepted JSON type and, for a duration, the unit.
struct KeyRow {
  const char* key;
  Target target;
  Need need = Need::kRequired;
  bool path = false;          // stored under the base directory
  bool* specified = nullptr;  // kFlagged: whether the key was read
};

// Rows are read from top to bottom, so the order decides which of several bad keys is reported and
// which fields are already set by then: with both "mqtt_port" and "client_id" missing, the report
// names "mqtt_port" and endpoint_ has its new value.
const KeyRow kKeys[] = {
    {"endpoint", &C::endpoint_},
    {"mqtt_port", &C::endpoint_mqtt_port_},
    {"https_port", &C::endpoint_https_port_},
    {"greengrass_discovery_port", &C::endpoint_greengrass_discovery_port_},
    {"root_ca_relative_path", &C::root_ca_path_, Need::kRequired, true},
    {"device_certificate_relative_path", &C::client_cert_path_, Need::kRequired, true},
    {"device_private_key_relative_path", &C::client_key_path_, Need::kRequired, true},
    {"client_id", &C::base_client_id_},
    {"thing_name", &C::thing_name_},
    {"aws_region", &C::aws_region_},
    {"aws_access_key_id", &C::aws_access_key_id_},
    {"aws_secret_access_key", &C::aws_secret_access_key_},
    {"aws_session_token", &C::aws_session_token_},
    {"username", &C::username_, Need::kFlagged, false, &C::is_username_specified_},
    {"password", &C::password_, Need::kFlagged, false, &C::is_password_specified_},
    {"mqtt_command_timeout_msecs", &C::mqtt_command_timeout_},
    {"tls_handshake_timeout_msecs", &C::tls_handshake_timeout_},
    {"tls_read_timeout_msecs", &C::tls_read_timeout_},
    {"tls_write_timeout_msecs", &C::tls_write_timeout_},
    {"keepalive_interval_secs", &C::keep_alive_timeout_secs_},
    {"minimum_reconnect_interval_secs", &C::minimum_reconnect_interval_},
    {"maximum_reconnect_interval_secs", &C::maximum_reconnect_interval_},
    {"maximum_outgoing_action_queue_length", &C::maximum_outgoing_action_queue_length_},
    {"maximum_acks_to_wait_for", &C::max_pending_acks_},
    {"is_clean_session", &C::is_clean_session_},
    {"action_processing_rate_hz", &C::action_processing_rate_hz_},
    {"discover_action_timeout_msecs", &C::discover_action_timeout_},
    {"mqtt_prefix", &C::mqtt_prefix_, Need::kOptional},
    {"extended_debug_enabled", &C::extended_debug_enabled_, Need::kOptional},
    {"use_websockets", &C::use_websockets_, Need::kOptional},
    {"greengrass", &C::greengrass_, Need::kOptional},
};

// Stores the value of `row` found in `document`: 0, -800 (missing) or -801
// (wrong type). `base` is the directory of the path keys. Without `assign`
// the value is only checked.
ResponseCode Store(const KeyRow& row, const nlohmann::json& document, const std::string& base, bool assign = true) {
  // Text such as [1] or 5 is valid JSON but no object; it is treated as lacking the key, so the
  // reading reports "endpoint" as missing instead of a parse error. The test also keeps at() below
  // from throwing.
  if (!document.is_object() || !document.contains(row.key)) return ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR;
  const nlohmann::json& value = document.at(row.key);
  return std::visit(
      [&](auto* target) {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (!value.is_string()) return ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR;
          // With base "/etc/amb", the value "certs/ca.pem" is stored as "/etc/amb/certs/ca.pem". A
          // value with a leading slash is joined the same way and does not replace the base.
          if (assign) *target = row.path ? base + "/" + value.get<std::string>() : value.get<std::string>();
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::atomic<bool>>) {
          if (!value.is_boolean()) return ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR;
          if (assign) *target = value.get<bool>();
        } else {
          // An integer written without sign that fits in 32 bits.
          if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX)
            return ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR;
          const auto number = static_cast<uint32_t>(value.get<uint64_t>());
          if (!assign) return ResponseCode::SUCCESS;
          // A port of 70000 passes the 32-bit check and is stored as 70000 - 65536 = 4464. The
          // other number types take the value whole; T(number) is written out because a duration
          // is not built from a plain number implicitly.
          if constexpr (std::is_same_v<T, uint16_t>)
            *target = static_cast<uint16_t>(number & 0xFFFF);
          else
            *target = T(number);
        }
        return ResponseCode::SUCCESS;
      },
      row.target);
}

// Needed because the statics outlive a reading: without it a second file lacking "mqtt_prefix"
// would keep the prefix of the first. Number targets are left untouched, so an optional number
// added to the table would keep its old value.
void ClearOptional(const KeyRow& row) {
  std::visit(
      [](auto* target) {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) target->clear();
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::atomic<bool>>) *target = false;
      },
      row.target);
}

void LogFileError(ResponseCode code, int parser_code, int offset) {
  util::Logging::Log(util::Logging::LogLevel::Error, kTag, "Error in Parsing. %s\n parse error code : %d, offset : %d",
                     ResponseHelper::ToString(code).c_str(), parser_code, offset);
}

}  // namespace

// The base directory is empty because nothing is stored. Numbers must be held as unsigned, as the
// parser does for 8883 read from text; a document built in code from a signed int fails the check
// although it prints the same.
std::string ConfigCommon::UnusableRequiredKey(const nlohmann::json& document) {
  for (const KeyRow& row : kKeys) {
    if (row.need == Need::kRequired && Store(row, document, std::string(), false) != ResponseCode::SUCCESS) return row.key;
  }
  return "";
}

void ConfigCommon::LogParseError(ResponseCode code, const std::string& key) {
  // The document parsed: the parser has no error to name.
  const std::string text = eal_string_format("Error in Parsing Key: %s\n. %s\n parse error code : %d, offset : %d",
                                             key.c_str(), ResponseHelper::ToString(code).c_str(), 0, 0);
  util::Logging::Log(util::Logging::LogLevel::Error, kTag, "%s", text.c_str());
  fputs(text.c_str(), stdout);
  // The text ends without a line break, so a line-buffered stdout would hold it back.
  fflush(stdout);
}

ResponseCode ConfigCommon::InitializeCommon(const std::string& config_file_path) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return ResponseCode::FILE_OPEN_ERROR;

  std::string file = config_file_path;
  std::string base = cwd;
  // "/etc/amb/MQTT.cfg" has its last slash at index 8, which gives the base "/etc/amb";
  // "/MQTT.cfg" has it at 0 and keeps the working directory. A relative "conf/MQTT.cfg" is opened
  // below the working directory, but its path keys are based on the working directory itself, not
  // on conf.
  if (!file.empty() && file.front() == '/') {
    const size_t slash = file.rfind('/');
    if (slash > 0) base = file.substr(0, slash);
  } else {
    file = base + "/" + file;
  }

  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LogFileError(ResponseCode::FILE_OPEN_ERROR, 0, 0);
    return ResponseCode::FILE_OPEN_ERROR;
  }
  // The extra parentheses keep this from being read as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    sdk_config_json_ = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's message quotes the file: only its id and offset are shown.
    LogFileError(ResponseCode::JSON_PARSING_ERROR, e.id, static_cast<int>(e.byte));
    return ResponseCode::JSON_PARSING_ERROR;
  }

  for (const KeyRow& row : kKeys) {
    const ResponseCode rc = Store(row, sdk_config_json_, base);
    // Written on success and on failure alike, before the row's need is looked at, so a flag left
    // true by an earlier reading is cleared when the key is gone.
    if (row.specified != nullptr) *row.specified = rc == ResponseCode::SUCCESS;
    if (rc == ResponseCode::SUCCESS) continue;
    if (row.need == Need::kRequired) {
      LogParseError(rc, row.key);
      return rc;
    }
    ClearOptional(row);
  }
  util::Logging::Log(util::Logging::LogLevel::Info, kTag, "Extended debug is %s",
                     extended_debug_enabled_ ? "ENABLED" : "DISABLED");
  return ResponseCode::SUCCESS;
}

}  // namespace awsiotsdk
