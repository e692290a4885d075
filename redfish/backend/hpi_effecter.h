// HpiEffecter: the base of the EffecterSource of one HPI control. It keeps
// the session id it was made with (a later loss of the backend's session
// does not reach it), the resource id and a copy of the control's RDR, which
// the control record replaces when the controller reports a changed RDR.
// The record does that under the service's request mutex, which requests
// hold while they read the source. The value getters read the mode and
// value together; the product class answers everything else.
#pragma once

#include "common/SaHpi.h"
#include "redfish/effecter_source.h"

class HpiEffecter : public EffecterSource {
 public:
  HpiEffecter(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr);

  // GetModeAndState without the mode.
  bool GetValueAs(long long& value) override;
  // GetModeAndValue without the mode.
  bool GetValueAs(double& value) override;
  // From the RDR: a digital or analog default sign-extended, a discrete one
  // zero-extended; false for other control types.
  bool GetDefaultValueAs(long long& value) override;
  using EffecterSource::GetDefaultValueAs;

  void SetRdr(const SaHpiRdrT& rdr) { rdr_ = rdr; }

 protected:
  const SaHpiCtrlRecT& Record() const { return rdr_.RdrTypeUnion.CtrlRec; }

  const SaHpiSessionIdT session_;
  const SaHpiResourceIdT resource_;

 private:
  SaHpiRdrT rdr_;
};
