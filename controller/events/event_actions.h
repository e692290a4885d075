// Event actions: what a rule does when its filter matches. Each action is
// made from (type code, disposition, parameter text), runs with the event
// record that triggered the rule and reports success, which the action list
// uses for the dispositions of the actions that follow.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/config/config_json.h"
#include "controller/events/hpdl_expression.h"

struct AmbHpiEventRecord;
class cAmbHpiInstrumentCalls;

class cAmbEventAction {
 public:
  explicit cAmbEventAction(uint32_t disposition) : m_Disposition(disposition) {}
  virtual ~cAmbEventAction() = default;
  virtual bool Run(const AmbHpiEventRecord& record) = 0;
  virtual uint32_t GetType() const = 0;
  virtual std::string GetParameterText() const { return std::string(); }
  // An action kept only as the record it was read from (it could not be
  // made): it never runs and is saved back unchanged.
  virtual bool IsPlaceholder() const { return false; }
  uint32_t Disposition() const { return m_Disposition; }

 private:
  uint32_t m_Disposition;
};

class cAmbEventExpressionAction : public cAmbEventAction {
 public:
  cAmbEventExpressionAction(uint32_t disposition, std::unique_ptr<cHpdlExpression> expression, std::string text)
      : cAmbEventAction(disposition), m_Expression(std::move(expression)), m_Text(std::move(text)) {}
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 0; }
  std::string GetParameterText() const override { return m_Text; }

 private:
  std::mutex m_Mutex;  // a named list may run from two threads at once
  std::unique_ptr<cHpdlExpression> m_Expression;
  std::string m_Text;
};

class cAmbEventCommandAction : public cAmbEventAction {
 public:
  cAmbEventCommandAction(uint32_t disposition, std::string command)
      : cAmbEventAction(disposition), m_Command(std::move(command)) {}
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 1; }
  std::string GetParameterText() const override { return m_Command; }

 private:
  std::string m_Command;
};

class cAmbEventSyslogAction : public cAmbEventAction {
 public:
  using cAmbEventAction::cAmbEventAction;
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 2; }
};

class cAmbEventSendMailAction : public cAmbEventAction {
 public:
  cAmbEventSendMailAction(uint32_t disposition, const std::string& text);
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 3; }
  std::string GetParameterText() const override;
  const std::string& Recipients() const { return m_Recipients; }
  const std::string& Subject() const { return m_Subject; }
  const std::string& Body() const { return m_Body; }

 private:
  std::string m_Recipients, m_Subject, m_Body;
};

class cAmbEventSNMPTrapAction : public cAmbEventAction {
 public:
  cAmbEventSNMPTrapAction(uint32_t disposition, std::string destination)
      : cAmbEventAction(disposition), m_Destination(std::move(destination)) {}
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 4; }
  std::string GetParameterText() const override { return m_Destination; }

 private:
  std::string m_Destination;
};

class cAmbEventCoolingAction : public cAmbEventAction {
 public:
  cAmbEventCoolingAction(uint32_t disposition, bool max, bool on, std::vector<uint32_t> destinations)
      : cAmbEventAction(disposition), m_Max(max), m_On(on), m_Destinations(std::move(destinations)) {}
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return m_Max ? 7 : m_On ? 5 : 6; }
  std::string GetParameterText() const override;
  // Resource ids 2000 to 2999 separated by commas, semicolons, blanks, tabs
  // and newlines; empty when any item is not such an id.
  static std::vector<uint32_t> ConvertDestinations(const std::string& text);

 private:
  bool m_Max, m_On;
  std::vector<uint32_t> m_Destinations;
};

class cAmbEventMQTTAction : public cAmbEventAction {
 public:
  using cAmbEventAction::cAmbEventAction;
  bool Run(const AmbHpiEventRecord& record) override;
  uint32_t GetType() const override { return 8; }
};

class cAmbEventPlaceholderAction : public cAmbEventAction {
 public:
  // `type` and `disposition`: the codes the loader could read (0 when it
  // could not); `record`: the action object as it was read.
  cAmbEventPlaceholderAction(uint32_t type, uint32_t disposition, AmbJson record, std::string parameters)
      : cAmbEventAction(disposition), m_Type(type), m_Record(std::move(record)), m_Parameters(std::move(parameters)) {}
  bool Run(const AmbHpiEventRecord&) override { return false; }
  uint32_t GetType() const override { return m_Type; }
  std::string GetParameterText() const override { return m_Parameters; }
  bool IsPlaceholder() const override { return true; }
  const AmbJson& Record() const { return m_Record; }

 private:
  uint32_t m_Type;
  AmbJson m_Record;
  std::string m_Parameters;
};

// Where the MQTT action publishes (the cloud connector); absent until the
// connector has been set up.
class cAmbEventMqttPublisher {
 public:
  virtual ~cAmbEventMqttPublisher() = default;
  virtual std::string GetTopicPrefix() = 0;
  virtual bool PublishAsync(const std::string& topic, const std::string& payload, int qos) = 0;
  virtual void RequestInstrumentPopulationUpdate(uint32_t resourceId) = 0;
};
void AmbSetEventMqttPublisher(cAmbEventMqttPublisher* publisher);

// The API services the actions call as session 0 (device name, control set).
void AmbSetEventActionServices(cAmbHpiInstrumentCalls* services);

// Seconds a command or mail program may run before it is killed.
constexpr unsigned kAmbActionTimeLimitSeconds = 60;

// Compiles an expression with the log lines of the rule list; null when it
// does not build. `requireResolved`: an unresolved name fails as well.
std::unique_ptr<cHpdlExpression> AmbBuildExpression(const std::string& name, const std::string& text,
                                                    bool requireResolved);

// Makes an action; null when it cannot be made (type above 8, an expression
// that does not build, cooling destinations that give no id).
// `requireResolved` as above, for expression actions.
std::shared_ptr<cAmbEventAction> AmbMakeEventAction(uint32_t type, uint32_t disposition, const std::string& parameters,
                                                    bool requireResolved = false);

// Checks of outside text before it reaches a program's arguments.
// A host name (letters, digits, '-', '.', not starting with '-') or an IP
// address literal.
bool AmbIsHostOrAddress(const std::string& text);
// An address as the mail program takes it: local@domain, no blank, control
// character or leading '-'.
bool AmbIsMailAddress(const std::string& text);
// host[:port] (an IPv6 literal in brackets).
bool AmbIsHostPort(const std::string& text);
// [udp:|tcp:]host[:port].
bool AmbIsTrapDestination(const std::string& text);
