// One variable of one SNMP request in the agent library's own records, run
// through the column engine as the table handler runs it.
#pragma once

#include <string>
#include <vector>

#include "snmp/agx_kinds.h"
#include "snmp/agx_request.h"

namespace snmptest {

class AgxVariable {
 public:
  AgxVariable() {
    const oid name[] = {1, 3, 6, 1, 4, 1, 42417, 9};
    var_ = snmp_varlist_add_variable(&var_, name, 8, ASN_NULL, nullptr, 0);
    request_.requestvb = var_;
  }
  ~AgxVariable() { snmp_free_varbind(var_); }
  AgxVariable(const AgxVariable&) = delete;
  AgxVariable& operator=(const AgxVariable&) = delete;

  template <typename T>
  AgxVariable& Set(u_char type, const T& value, size_t length = sizeof(T)) {
    snmp_set_var_typed_value(var_, type, &value, length);
    return *this;
  }
  AgxVariable& Text(const std::string& text) {
    snmp_set_var_typed_value(var_, ASN_OCTET_STR, text.data(), text.size());
    return *this;
  }
  // The engine's answer in `mode` (a new request each time); a SET error
  // also lands in the request.
  int Run(int mode, const AgxColumn& column, const std::vector<uint32_t>& index, SaHpiSessionIdT session = 1) {
    // Each call is a main-loop pass of its own, as the agent runs them.
    AgxRequestPassEnd();
    AgxRequestBegin(nullptr);
    return Continue(mode, column, index, session);
  }
  // As Run, within the request begun last.
  int Continue(int mode, const AgxColumn& column, const std::vector<uint32_t>& index, SaHpiSessionIdT session = 1) {
    reqinfo_.mode = mode;
    request_.status = 0;
    return HndRoIndexedParameter(&reqinfo_, &request_, mode, session, index, column);
  }
  // A whole SET: both reserve phases, then the action.
  int SetAll(const AgxColumn& column, const std::vector<uint32_t>& index, SaHpiSessionIdT session = 1) {
    for (int mode : {MODE_SET_RESERVE1, MODE_SET_RESERVE2, MODE_SET_ACTION}) {
      const int rc = Run(mode, column, index, session);
      if (rc != SNMP_ERR_NOERROR) return rc;
    }
    return SNMP_ERR_NOERROR;
  }
  std::string Answer() const {
    char text[256] = "";
    snprint_value(text, sizeof text, var_->name, var_->name_length, var_);
    return text;
  }
  int Status() const { return request_.status; }

 private:
  netsnmp_variable_list* var_ = nullptr;
  netsnmp_request_info request_{};
  netsnmp_agent_request_info reqinfo_{};
};

}  // namespace snmptest
