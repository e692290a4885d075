// Default bodies of the API services object: every call answers
// SA_ERR_HPI_UNSUPPORTED_API until its family is implemented.
#include "controller/api/hpi_global.h"

#include "controller/config/config_store.h"

SaErrorT cAmbHpiGlobal::ambSensorReadingGet(SaHpiUint32T, SaHpiSensorReadingT*, SaHpiEventStateT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::SaveDebugLevel(SaHpiUint32T Level) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  // Nothing to store into before the configuration has been loaded.
  if (g_AmbConfig.Directory().empty()) return SA_ERR_HPI_INVALID_STATE;
  g_AmbConfig.Global.DebugLevel = static_cast<int32_t>(Level);
  return g_AmbConfig.SaveGlobal() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiAdapterNameGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiMACAddressGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*, SaHpiUint8T*, SaHpiInt16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiInterfaceModeAndSpeedSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T, SaHpiUint8T, SaHpiInt16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4AddressGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4AddressSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4GatewayGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DNSServersGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DNSServersSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressesPrefixesGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AddressesPrefixesGatewaySet(SaHpiSessionIdT, SaHpiUint32T, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6RoutesGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiTextBufferT*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DNSServersGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DNSServersSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDNSPreferenceGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDNSPreferenceSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPPortGet(SaHpiSessionIdT, SaHpiUint16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPPortSet(SaHpiSessionIdT, SaHpiUint16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPSPortGet(SaHpiSessionIdT, SaHpiUint16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHTTPSPortSet(SaHpiSessionIdT, SaHpiUint16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiTelnetEnableAndPortGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiTelnetEnableAndPortSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSSHEnableAndPortGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSSHEnableAndPortSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSSHAuthMethodGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSSHAuthMethodSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPOwnAddressGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPOwnAddressSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPServerGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPServerSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPDefaultRecipientsGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSMTPDefaultRecipientsSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPEnablesGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPEnablesSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPReadCommunityGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPReadCommunitySet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPWriteCommunityGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPWriteCommunitySet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysNameGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysNameSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysContactGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysContactSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysLocationGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPSysLocationSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapDestinationGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapDestinationSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapV2EnableGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiSNMPTrapV2EnableSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPEnableGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPEnableSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPFromDHCPEnableGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPFromDHCPEnableSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPServersGet(SaHpiSessionIdT, SaHpiTextBufferT*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiNTPServersSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentMeasurementUnitsSet(SaHpiSessionIdT, const AmbHpiMeasurementUnitsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserMeasurementUnitsGet(SaHpiSessionIdT, const SaHpiTextBufferT*, AmbHpiMeasurementUnitsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserMeasurementUnitsSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const AmbHpiMeasurementUnitsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiGlobalMeasurementUnitsSet(SaHpiSessionIdT, const AmbHpiMeasurementUnitsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentWebParametersGet(SaHpiSessionIdT, AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentWebParametersSet(SaHpiSessionIdT, const AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserWebParametersGet(SaHpiSessionIdT, const SaHpiTextBufferT*, AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserWebParametersSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiGlobalWebParametersGet(SaHpiSessionIdT, AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiGlobalWebParametersSet(SaHpiSessionIdT, const AmbHpiWebParametersT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentLanguageSet(SaHpiSessionIdT, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserInfoGetByIndex(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiUint8T*, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserCreate(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserDelete(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserInfoSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserFullNameSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPhoneNumberSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserEmailAddressSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserEnabledSet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPasswordChange(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserRolesGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserRolesSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleInfoGetByIndex(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiUint64T*, SaHpiUint64T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleCreate(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint64T, SaHpiUint64T, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleDelete(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleDescriptionSet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesSet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint64T, SaHpiUint64T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesAdd(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint64T, SaHpiUint64T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRolePrivilegesRemove(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint64T, SaHpiUint64T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationEnable(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T, SaHpiUint8T, SaHpiUint32T, const SaHpiTextBufferT*, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationDisable(SaHpiSessionIdT) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLDAPConfigurationGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiTextBufferT*, SaHpiUint32T*, SaHpiUint8T*, SaHpiUint32T*, SaHpiTextBufferT*, SaHpiUint8T*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallEnableGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallEnableSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallDefaultPolicyGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallDefaultPolicySet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleByIndexGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleAdd(SaHpiSessionIdT, SaHpiUint8T, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleInsert(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleModify(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFirewallRuleDelete(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiEnforceHTTPSGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiEnforceHTTPSSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLoginRestrictionsGet(SaHpiSessionIdT, AmbHpiLoginRestrictionsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLoginRestrictionsSet(SaHpiSessionIdT, const AmbHpiLoginRestrictionsT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallEnableGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallEnableSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallDefaultPolicyGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallDefaultPolicySet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleByIndexGet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleAdd(SaHpiSessionIdT, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleInsert(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleModify(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallRuleDelete(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRoleBasedFirewallUserVerify(SaHpiSessionIdT, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiGetUTCOffset(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3AttributesGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T*, SaHpiUint8T*, SaHpiUint32T*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3AttributesSet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T, SaHpiUint8T, SaHpiUint32T, SaHpiUint32T, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3EnableChange(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3PassphraseChange(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeySet(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiTotalInstrumentCountGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiExternalSensorCountGet(SaHpiSessionIdT, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHostNameGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiHostNameSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiFQDNGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDefaultDomainGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDefaultDomainSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDomainSearchPathGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiDomainSearchPathSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIsUserLocked(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUnlockUser(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserPasswordExpirationGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiInt32T*, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv4DHCPRejectedServersSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DHCPRejectedServersGet(SaHpiSessionIdT, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6DHCPRejectedServersSet(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTGetJobs(SaHpiSessionIdT) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTDescribeJob(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTStartNewJob(SaHpiSessionIdT) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiMQTTFinishJob(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateAwsConfigs(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanEnableGet(SaHpiSessionIdT, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanEnableSet(SaHpiSessionIdT, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanScanRequest(SaHpiSessionIdT) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanScanResultGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*, SaHpiTextBufferT*, SaHpiUint32T*, SaHpiInt32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanCurrentGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiTextBufferT*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanStoredNetworkGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanStoredInfoGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidAddConnect(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidEnableSet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidRemove(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiAdapterIndexGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeyCountGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeySourceGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T*, SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiIPv6AutoDHCPSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiInstallSSLCertificate(SaHpiSessionIdT, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiCurrentUserLanguageSet(SaHpiSessionIdT, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserLanguageGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiUserLanguageSet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetEnableAndDeviceIdGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetEnableAndDeviceIdSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRedFishEnableGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint16T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiRedFishEnableSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint16T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateAzureConfigs(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLuaConfigurationGet(SaHpiSessionIdT, SaHpiUint8T*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiLuaConfigurationSet(SaHpiSessionIdT, SaHpiUint8T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetDeviceIdSet(SaHpiSessionIdT, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetMaxCountsSet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiBACnetMaxCountsGet(SaHpiSessionIdT, SaHpiUint32T*, SaHpiUint32T*, SaHpiUint32T*, SaHpiUint32T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbHpiGlobal::ambHpiPopulateGreengrassConfigs(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, const SaHpiTextBufferT*, SaHpiUint8T*, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
