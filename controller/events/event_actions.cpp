/*
 * Builds and runs the actions that answer an event: evaluating an expression, running a command,
 * writing to syslog, sending mail or an SNMP trap, switching cooling controls and publishing over
 * MQTT. AmbMakeEventAction turns a type number and a parameter text into an action object, whose
 * Run later takes the event record and reports success as a bool. The text checks decide which
 * hosts, ports and mail addresses may go on to the mail program and the trap sender. The publisher
 * and services pointers are shared by the actions; without them the MQTT and cooling actions fail.
 */
#include "controller/events/event_actions.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <libintl.h>

#include "common/amb_platform.h"
#include "common/cmdline_split.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/expr_fields.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_service_links.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/board_tools.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/events/event_renderings.h"
#include "controller/events/snmp_trap.h"

namespace {

// Atomic because the setters may run while actions do. A Run loads its pointer once into a local,
// so the null test and the calls use the same object. Nothing here deletes these objects, so they
// must outlive the actions using them.
std::atomic<cAmbEventMqttPublisher*> g_mqtt{nullptr};
std::atomic<cAmbHpiInstrumentCalls*> g_services{nullptr};

// The domain is named in the lookup, so the result does not depend on the process's default
// domain. Without a translation the text itself comes back.
const char* Tr(const char* text) { return dgettext("ambrel_controller", text); }

std::string Format1(const char* format, const std::string& value) {
  // The translated texts carry one positional "%1$s".
  char buffer[1024];
  // Results over 1023 bytes are cut. The format comes from a translation, where the compiler
  // cannot check it, so it must take exactly one string.
  snprintf(buffer, sizeof buffer, format, value.c_str());
  return buffer;
}

bool IsHostNameChar(char c) {
  // Plain ranges instead of isalnum keep the locale out of it; bytes outside ASCII fail.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string SectionText(const std::string cAmbNetworkServiceConfig::*member) {
  // The member pointer picks the field, and the copy is made under the lock, so the caller can use
  // the string without holding it.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  return g_AmbConfig.NetworkServices.*member;
}

}  // namespace

void AmbSetEventMqttPublisher(cAmbEventMqttPublisher* publisher) { g_mqtt.store(publisher); }
void AmbSetEventActionServices(cAmbHpiInstrumentCalls* services) { g_services.store(services); }

// ---- checks of outside text ----

bool AmbIsHostOrAddress(const std::string& text) {
  // 253 characters is the longest a DNS name can be in text form.
  if (text.empty() || text.size() > 253) return false;
  unsigned char buffer[16];
  // Literals are tried first, because an IPv6 address holds colons, which the character check
  // below refuses.
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1) return true;
  // A program given this text as an argument could take a leading hyphen for an option.
  if (text[0] == '-') return false;
  for (char c : text) {
    if (!IsHostNameChar(c)) return false;
  }
  return true;
}

bool AmbIsMailAddress(const std::string& text) {
  if (text.empty() || text[0] == '-') return false;
  // The byte must be unsigned: as a negative char, those from 0x80 up would fall under the 0x20
  // test, while here they pass.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // Only the shape is checked: something has to stand on both sides of the last @.
  const size_t at = text.rfind('@');
  return at != std::string::npos && at > 0 && at + 1 < text.size();
}

// Splits host[:port]; an IPv6 literal comes in brackets.
static bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  // The brackets tell the port's colon from those of the address, and bracketed text without a
  // colon is no IPv6 literal. When there is no port, the output is left alone, so callers pass in
  // an empty string.
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (host.find(':') == std::string::npos) return false;
    const std::string rest = text.substr(close + 1);
    if (rest.empty()) return true;
    if (rest[0] != ':') return false;
    port = rest.substr(1);
    return !port.empty();
  }
  // An IPv6 literal without brackets is cut at its first colon. That leaves an empty host or a
  // port with another colon in it, and AmbIsHostPort refuses both.
  const size_t colon = text.find(':');
  host = text.substr(0, colon);
  if (colon != std::string::npos) {
    port = text.substr(colon + 1);
    if (port.empty()) return false;
  }
  return host.find(':') == std::string::npos;
}

bool AmbIsHostPort(const std::string& text) {
  std::string host, port;
  if (!SplitHostPort(text, host, port) || !AmbIsHostOrAddress(host)) return false;
  if (port.empty()) return true;
  // Checking length and digits first means stoul can neither throw nor overflow: the largest value
  // to reach it is 99999, which the range test then refuses.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(port);
  return value >= 1 && value <= 65535;
}

bool AmbIsTrapDestination(const std::string& text) {
  std::string rest = text;
  // One transport prefix comes off, so "udp:host:162" is checked as "host:162".
  if (rest.compare(0, 4, "udp:") == 0 || rest.compare(0, 4, "tcp:") == 0) rest = rest.substr(4);
  return AmbIsHostPort(rest);
}

// ---- making actions ----

std::unique_ptr<cHpdlExpression> AmbBuildExpression(const std::string& name, const std::string& text,
                                                    bool requireResolved) {
  auto expression = std::make_unique<cHpdlExpression>(name);
  int errors = 0;
  int warnings = 0;
  std::string errorText, warningText;
  bool built;
  {
    // The block ends the builder, which was given a raw pointer to the expression, before the
    // expression is resolved and handed on.
    cHpdlExpressionBuilder builder(expression.get(), text, false);
    built = builder.Build(&errors, &warnings, &errorText, &warningText);
  }
  if (!built) {
    eal_log(EAL_ZONE_INFO, "Build for \"%s\": not OK, errcnt=%d, warncnt=%d\n", text.c_str(), errors, warnings);
    if (!errorText.empty()) {
      eal_log(EAL_ZONE_INFO, "Errors:\n");
      // Passed through "%s", since a percent sign in the text would otherwise be read as a format.
      eal_log(EAL_ZONE_INFO, "%s", errorText.c_str());
    }
    if (!warningText.empty()) {
      eal_log(EAL_ZONE_INFO, "Warnings:\n");
      eal_log(EAL_ZONE_INFO, "%s", warningText.c_str());
    }
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "Build for \"%s\": OK, errcnt=%d, warncnt=%d\n", text.c_str(), errors, warnings);
  std::string unresolved;
  if (expression->Resolve(unresolved)) {
    eal_log(EAL_ZONE_INFO, "Resolve for \"%s\": OK\n", text.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "Resolve for \"%s\": not OK, unresolved symbols: %s\n", text.c_str(), unresolved.c_str());
    // Unresolved symbols are tolerated unless the caller insists; the expression is then returned
    // all the same, and only the log tells of them.
    if (requireResolved) return nullptr;
  }
  return expression;
}

std::shared_ptr<cAmbEventAction> AmbMakeEventAction(uint32_t type, uint32_t disposition, const std::string& parameters,
                                                    bool requireResolved) {
  // Null stands for no action: an unknown type, an expression that does not build or resolve as
  // required, or a cooling list that is empty or has a bad entry. Command, mail and trap
  // parameters are taken as they stand and are checked only when the action runs.
  switch (type) {
    case 0: {
      auto expression = AmbBuildExpression("", parameters, requireResolved);
      if (!expression) return nullptr;
      return std::make_shared<cAmbEventExpressionAction>(disposition, std::move(expression), parameters);
    }
    case 1:
      return std::make_shared<cAmbEventCommandAction>(disposition, parameters);
    case 2:
      return std::make_shared<cAmbEventSyslogAction>(disposition);
    case 3:
      return std::make_shared<cAmbEventSendMailAction>(disposition, parameters);
    case 4:
      return std::make_shared<cAmbEventSNMPTrapAction>(disposition, parameters);
    case 5:
    case 6:
    case 7: {
      std::vector<uint32_t> ids = cAmbEventCoolingAction::ConvertDestinations(parameters);
      if (ids.empty()) return nullptr;
      // Type 7 sets the first flag and type 5 the second; for type 6 both are false.
      return std::make_shared<cAmbEventCoolingAction>(disposition, type == 7, type == 5, std::move(ids));
    }
    case 8:
      return std::make_shared<cAmbEventMQTTAction>(disposition);
    default:
      return nullptr;
  }
}

// ---- expression ----

bool cAmbEventExpressionAction::Run(const AmbHpiEventRecord& record) {
  // The expression object is shared by the runs of this action, so they evaluate it one at a time.
  std::lock_guard<std::mutex> lock(m_Mutex);
  cAmbHpiSensorReadingT value;
  const bool success = m_Expression->EvaluateForEvent(value, record.Event);
  const SaHpiSensorReadingT reading = value.Reading();
  long long logged = 0;
  if (reading.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
    // For the log only: the fraction is cut off, so 2.7 shows as 2.
    logged = static_cast<long long>(reading.Value.SensorFloat64);
  } else {
    logged = static_cast<long long>(reading.Value.SensorInt64);
  }
  eal_log(EAL_ZONE_INFO, "cAmbEventExpressionAction::Run: success=%d, result.IsSupported=%d, value=%lld\n",
          success ? 1 : 0, reading.IsSupported ? 1 : 0, logged);
  // Success means that the expression could be evaluated and gave a supported reading. The value
  // plays no part, so a result of 0 still succeeds.
  return success && reading.IsSupported;
}

// ---- command ----

bool cAmbEventCommandAction::Run(const AmbHpiEventRecord& record) {
  // The command line of the interpreter goes to it word by word: no shell
  // ever sees the text.
  std::vector<std::string> words;
  if (!amb::SplitCommandLine(m_Command, words)) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventCommandAction::Run: unbalanced quote in \"%s\", nothing run\n",
            m_Command.c_str());
    return false;
  }
  // The program is fixed; the stored text supplies only its arguments.
  std::vector<std::string> argv{"ambcli"};
  argv.insert(argv.end(), words.begin(), words.end());
  // The event's fields reach this command only, in its own environment.
  amb::RunOptions options;
  options.time_limit_s = kAmbActionTimeLimitSeconds;
  for (const cHpdlFieldEntry& field : HpdlEventFieldTable()) {
    // Fields without an accessor have no value to give and are left out; the others are passed as
    // name=value.
    if (field.Accessor == nullptr) continue;
    options.environment.push_back(std::string(field.Name) + "=" + std::to_string(field.Accessor(&record.Event)));
  }
  const int result = amb::RunCommand(argv, options);
  eal_log(EAL_ZONE_INFO, "cAmbEventCommandAction::Run: result=%d for \"%s\"\n", result, m_Command.c_str());
  return result == 0;
}

// ---- syslog ----

bool cAmbEventSyslogAction::Run(const AmbHpiEventRecord& record) {
  std::string text;
  EventToText(record, text);
  // syslog reports no failure to its caller, so the action counts as done.
  syslog(LOG_DAEMON | LOG_NOTICE, "SysLog%s\n", text.c_str());
  return true;
}

// ---- mail ----

cAmbEventSendMailAction::cAmbEventSendMailAction(uint32_t disposition, const std::string& text)
    : cAmbEventAction(disposition) {
  // The text is recipients, subject and body, split at the first two newlines; later newlines
  // belong to the body. With one newline the parts are recipients and body, and with none
  // everything is body. Parts left empty get defaults in Run.
  const size_t first = text.find('\n');
  if (first == std::string::npos) {
    m_Body = text;
    return;
  }
  m_Recipients = text.substr(0, first);
  const size_t second = text.find('\n', first + 1);
  if (second == std::string::npos) {
    m_Body = text.substr(first + 1);
    return;
  }
  m_Subject = text.substr(first + 1, second - first - 1);
  m_Body = text.substr(second + 1);
}

// Both newlines are written even around empty parts, so reading the text back gives the same three
// parts: "hello" comes out as two newlines and "hello", which again parses as a body alone.
std::string cAmbEventSendMailAction::GetParameterText() const { return m_Recipients + "\n" + m_Subject + "\n" + m_Body; }

bool cAmbEventSendMailAction::Run(const AmbHpiEventRecord& record) {
  std::string path = amb::SysPath("/tmp/.ambc_sendmail_XXXXXX");
  // mkostemp replaces the X characters in place, so path then holds the real name. O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile by other threads.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventSendMailAction::Run: Failed to create a temporary file, err=%d\n", errno);
    return false;
  }
  std::string device;
  // Without services, or when the call fails, the device name stays empty and the mail still goes
  // out.
  if (cAmbHpiInstrumentCalls* services = g_services.load()) {
    SaHpiTextBufferT name{};
    if (services->ambHpiGetDeviceName(0, &name) == SA_OK) device = HpiTextBufferString(name);
  }
  const std::string subject = m_Subject.empty() ? Format1(Tr("Event from %1$s"), device) : m_Subject;
  std::string json;
  EventToJsonString(record, json, &AmbSensorUserTypeList(), false, false);
  // The blank line ends the mail headers; what follows is the body.
  std::string text = "Subject: " + subject + "\n\n";
  if (!m_Body.empty()) text += m_Body + "\n\n";
  text += Format1(Tr("Event source: %1$s\n"), device);
  text += std::string(Tr("Event:\n")) + json + "\n\n";
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close runs before written is tested, so the descriptor is released even after a short write.
  // Its result counts because some write errors show up only there.
  written = close(fd) == 0 && written;

  const std::string own = SectionText(&cAmbNetworkServiceConfig::SMTPOwnAddress);
  const std::string server = SectionText(&cAmbNetworkServiceConfig::SMTPServer);
  // The action's own recipients replace the configured defaults; they are not added to them.
  std::string recipients = m_Recipients.empty() ? SectionText(&cAmbNetworkServiceConfig::SMTPDefaultRecipients)
                                                : m_Recipients;
  if (own.empty() || server.empty() || recipients.empty()) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbEventSendMailAction::Run: some parameters are empty: own address=%s, server=%s, recipients=%s\n",
            own.c_str(), server.c_str(), recipients.c_str());
    unlink(path.c_str());
    return false;
  }
  // The addresses become separate arguments of the mail program; each must
  // be a plain address (never an option), the server a host and port.
  for (char& c : recipients) {
    // Separators all become spaces, so "one, two;three" turns into "one  two three" and yields
    // three arguments; the loop below steps over the empty piece.
    if (c == ';' || c == ',') c = ' ';
  }
  // The timeout program starts the mail program by the path given: the
  // board's, or under a platform root its stand-in.
  const std::string sendmail = amb::ResolveBoardTool("sendmail");
  std::vector<std::string> argv{"timeout", std::to_string(kAmbActionTimeLimitSeconds), sendmail, "-f", own,
                                "-S", server};
  // Failures are gathered in this flag instead of returning at once, so the temporary file is
  // removed in one place for all of them.
  bool valid = written && !sendmail.empty() && AmbIsMailAddress(own) && AmbIsHostPort(server);
  size_t count = 0;
  for (size_t pos = 0; pos < recipients.size();) {
    // find gives npos for the last address, and the minimum turns that into the end of the text;
    // pos then moves past it and ends the loop.
    const size_t end = std::min(recipients.find(' ', pos), recipients.size());
    if (end > pos) {
      const std::string one = recipients.substr(pos, end - pos);
      valid = valid && AmbIsMailAddress(one);
      argv.push_back(one);
      ++count;
    }
    pos = end + 1;
  }
  if (!valid || count == 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventSendMailAction::Run: invalid mail parameters: own address=%s, server=%s\n",
            own.c_str(), server.c_str());
    unlink(path.c_str());
    return false;
  }
  amb::RunOptions options;
  options.stdin_file = path;
  // The timeout program ends sendmail first; this limit only catches a
  // timeout program that hangs itself.
  options.time_limit_s = kAmbActionTimeLimitSeconds + 5;
  const int result = amb::RunCommand(argv, options);
  // The file is the mail program's standard input, so it can go only after RunCommand has
  // returned.
  unlink(path.c_str());
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  eal_log(EAL_ZONE_INFO, "cAmbEventSendMailAction::Run: result=%d for \"%s\"\n", result, line.c_str());
  return result == 0;
}

// ---- SNMP trap ----

bool cAmbEventSNMPTrapAction::Run(const AmbHpiEventRecord& record) {
  std::string destination = m_Destination;
  // The action's own destination comes first and the configured one is the fallback. Either may
  // carry the version prefix handled below.
  if (destination.empty()) destination = SectionText(&cAmbNetworkServiceConfig::SNMPTrapDestination);
  if (destination.empty()) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventSNMPTrapAction::Run: empty trap destination!\n");
    return false;
  }
  std::string community = SectionText(&cAmbNetworkServiceConfig::SNMPReadCommunity);
  if (community.empty()) community = "vellum";
  bool v2;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    v2 = g_AmbConfig.NetworkServices.SNMPTrapProtocolV2;
  }
  std::string version = v2 ? "2c" : "1";
  // A leading "1:" or "2:" overrides the configured protocol version for this destination and is
  // cut off: "2:udp:host:162" sends version 2c to "udp:host:162".
  if (destination.size() > 2 && destination[1] == ':') {
    if (destination[0] == '1') version = "1";
    if (destination[0] == '2') version = "2c";
    destination = destination.substr(2);
  }
  std::string value;
  EventToJsonString(record, value, &AmbSensorUserTypeList(), true, true);
  // 1.3.6.1.4.1 is the standard OID prefix for private enterprises; the manufacturer number
  // follows it.
  const std::string enterprise = "1.3.6.1.4.1." + std::to_string(AMB_MANUFACTURER_ID);
  int result;
  if (!AmbIsTrapDestination(destination)) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventSNMPTrapAction::Run: invalid trap destination\n");
    // A refused destination gets a nonzero result of its own, so it takes the same failure path as
    // an error from the trap sender.
    result = -101;
  } else {
    result = lib_trap_send(version, community, destination, enterprise + ".2.3.1.8.0.1", enterprise + ".2.3.1.8.1",
                           's', value);
  }
  eal_log(EAL_ZONE_INFO, "cAmbEventSNMPTrapAction::Run: lib_trap_send returned %d\n", result);
  if (result != 0) eal_log(EAL_ZONE_ERROR, "cAmbEventSNMPTrapAction::Run: failed to send a trap, rc=%d\n", result);
  return result == 0;
}

// ---- cooling ----

std::vector<uint32_t> cAmbEventCoolingAction::ConvertDestinations(const std::string& text) {
  std::vector<uint32_t> ids;
  std::string rest = text;
  while (!rest.empty()) {
    unsigned long value = 0;
    size_t used = 0;
    try {
      // stoul throws when no number stands at the start or it is too large. used counts the
      // characters taken, with any leading blanks.
      value = std::stoul(rest, &used);
    } catch (const std::exception&) {
      eal_log(EAL_ZONE_ERROR, "cAmbEventCoolingAction::ConvertDestinations: Exception caught\n");
      return {};
    }
    if (value < 2000 || value > 2999) {
      eal_log(EAL_ZONE_ERROR, "cAmbEventCoolingAction::ConvertDestinations: Incorrect resource id: %u\n",
              static_cast<unsigned>(value));
      return {};
    }
    ids.push_back(static_cast<uint32_t>(value));
    rest.erase(0, used);
    const size_t next = rest.find_first_not_of(",; \t\n");
    // Skips any run of separators. At the end of the text nothing else is found, so the rest is
    // emptied and the loop ends.
    rest.erase(0, next == std::string::npos ? rest.size() : next);
  }
  return ids;
}

std::string cAmbEventCoolingAction::GetParameterText() const {
  std::string text;
  // Joined with commas, a form that ConvertDestinations reads back to the same ids.
  for (uint32_t id : m_Destinations) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

bool cAmbEventCoolingAction::Run(const AmbHpiEventRecord&) {
  if (m_Destinations.empty()) return false;
  cAmbHpiInstrumentCalls* services = g_services.load();
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_DIGITAL;
  state.StateUnion.Digital = (m_Max || m_On) ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  // The maximum setting works through a control of its own, number 4; on and off both go to
  // control 1.
  const SaHpiCtrlNumT control = m_Max ? 4 : 1;
  bool success = true;
  for (uint32_t id : m_Destinations) {
    // The range is tested again because the constructor takes a ready list, which need not have
    // come through ConvertDestinations.
    if (id < 2000 || id > 2999 || services == nullptr) {
      success = false;
      // One failure does not stop the loop, so the remaining resources are still switched; the
      // result is true only if all of them succeeded.
      continue;
    }
    const SaErrorT rv = services->saHpiControlSet(0, id, control, SAHPI_CTRL_MODE_MANUAL, &state);
    if (rv != SA_OK) {
      eal_log(EAL_ZONE_ERROR, "cAmbEventCoolingAction::Run: failed to set resource %d, control %d to %d, err=%d\n",
              static_cast<int>(id), static_cast<int>(control), static_cast<int>(state.StateUnion.Digital),
              static_cast<int>(rv));
      success = false;
    }
  }
  return success;
}

// ---- MQTT ----

bool cAmbEventMQTTAction::Run(const AmbHpiEventRecord& record) {
  cAmbEventMqttPublisher* mqtt = g_mqtt.load();
  if (mqtt == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventMQTTAction::Run: no MQTT dispatcher!\n");
    return false;
  }
  std::string payload;
  EventToJsonString(record, payload, &AmbSensorUserTypeList(), true, true);
  const bool published = mqtt->PublishAsync(mqtt->GetTopicPrefix(), payload, 0);
  if (!published) eal_log(EAL_ZONE_ERROR, "cAmbEventMQTTAction::Run: failed to publish an event\n");
  // The population update is requested even when publishing failed, and it does not affect the
  // result.
  if (record.Event.EventType == SAHPI_ET_RESOURCE) {
    switch (record.Event.EventDataUnion.ResourceEvent.ResourceEventType) {
      case SAHPI_RESE_RESOURCE_RESTORED:
      case SAHPI_RESE_RESOURCE_ADDED:
      case SAHPI_RESE_RESOURCE_UPDATED:
        mqtt->RequestInstrumentPopulationUpdate(record.Event.Source);
        break;
      case SAHPI_RESE_RESOURCE_REMOVED:
        // A removed resource is not named in the request: 0xFFFFFFFF is passed in place of its id.
        mqtt->RequestInstrumentPopulationUpdate(0xFFFFFFFF);
        break;
      default:
        break;
    }
  }
  return published;
}
