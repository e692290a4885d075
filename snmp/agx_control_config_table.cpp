// "Control sensor config table": every control of every resource other
// than 0, index = resource id, control number. The columns after the first
// two read the control's RDR.
#include "client/amb_client.h"
#include "snmp/agx_row_cache.h"
#include "snmp/agx_objects.h"

namespace {

using CtrlField = SaErrorT (*)(const SaHpiCtrlRecT& control, const SaHpiRdrT& rdr, AgxValue& out);

// The control's RDR, read once for the columns of its row.
constexpr char kRdrRead = 0;

// Makes the getter of one RDR column. Field is a template argument, so each instantiation is a
// plain function that fits an AgxColumn entry. A Field must store the alternative of AgxValue its
// column is paired with below: int32_t for kInteger, uint8_t for truth values, uint32_t for kOem,
// a text buffer for kName.
template <CtrlField Field>
SaErrorT ControlRdr(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiRdrT rdr{};
  // The address of kRdrRead sets this key apart from other kinds of read with the same resource
  // and control numbers.
  const SaErrorT rv = AgxRowRead<SaHpiRdrT>({&kRdrRead, row.resource, row.instrument}, rdr, [=](SaHpiRdrT& read) {
    return saHpiRdrGetByInstrumentId(session, row.resource, SAHPI_CTRL_RDR, row.instrument, &read);
  });
  if (rv != SA_OK) return rv;
  return Field(rdr.RdrTypeUnion.CtrlRec, rdr, out);
}

SaErrorT ResourceId(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.resource;
  return SA_OK;
}

SaErrorT ControlNumber(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.instrument;
  return SA_OK;
}

// The enumerations start at 1 in the MIB.
constexpr CtrlField kType = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  // Digital, 0 in HPI, reads 1; analog, 2 in HPI, reads 3.
  out = static_cast<int32_t>(c.Type + 1);
  return SA_OK;
};
constexpr CtrlField kOutputType = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  out = static_cast<int32_t>(c.OutputType + 1);
  return SA_OK;
};
// A digital control runs 0 (off) to 3 (pulse on); other types have no range.
constexpr CtrlField kMaximum = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  // TypeUnion holds the member that Type names, so Type is tested before a member is read. A
  // discrete control answers invalid data here, though it has a default in kDefault.
  if (c.Type == SAHPI_CTRL_TYPE_ANALOG) out = static_cast<int32_t>(c.TypeUnion.Analog.Max);
  else if (c.Type == SAHPI_CTRL_TYPE_DIGITAL) out = int32_t{3};
  else return SA_ERR_HPI_INVALID_DATA;
  return SA_OK;
};
constexpr CtrlField kMinimum = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  if (c.Type == SAHPI_CTRL_TYPE_ANALOG) out = static_cast<int32_t>(c.TypeUnion.Analog.Min);
  else if (c.Type == SAHPI_CTRL_TYPE_DIGITAL) out = int32_t{0};
  else return SA_ERR_HPI_INVALID_DATA;
  return SA_OK;
};
constexpr CtrlField kDefault = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  // Stream, text and OEM controls end in the last branch, which leaves out unset.
  if (c.Type == SAHPI_CTRL_TYPE_DIGITAL) out = static_cast<int32_t>(c.TypeUnion.Digital.Default);
  else if (c.Type == SAHPI_CTRL_TYPE_DISCRETE) out = static_cast<int32_t>(c.TypeUnion.Discrete.Default);
  else if (c.Type == SAHPI_CTRL_TYPE_ANALOG) out = static_cast<int32_t>(c.TypeUnion.Analog.Default);
  else return SA_ERR_HPI_INVALID_DATA;
  return SA_OK;
};
constexpr CtrlField kDefaultMode = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  // Automatic reads 1 and manual 2, the numbers the mode column of the controls table uses.
  out = static_cast<int32_t>(c.DefaultMode.Mode + 1);
  return SA_OK;
};
constexpr CtrlField kReadOnly = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  out = static_cast<uint8_t>(c.DefaultMode.ReadOnly ? 1 : 0);
  return SA_OK;
};
constexpr CtrlField kWriteOnly = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  out = static_cast<uint8_t>(c.WriteOnly ? 1 : 0);
  return SA_OK;
};
constexpr CtrlField kOem = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  out = static_cast<uint32_t>(c.Oem);
  return SA_OK;
};
// The name lies in the RDR around the control record, which is why a CtrlField gets both.
constexpr CtrlField kName = [](const SaHpiCtrlRecT&, const SaHpiRdrT& rdr, AgxValue& out) -> SaErrorT {
  out = rdr.IdString;
  return SA_OK;
};
// Unlike the range columns, other types read 0 here instead of failing. The number is shown
// signed: an Oem of 4294967295 reads -1.
constexpr CtrlField kAnalogOem = [](const SaHpiCtrlRecT& c, const SaHpiRdrT&, AgxValue& out) -> SaErrorT {
  out = static_cast<int32_t>(c.Type == SAHPI_CTRL_TYPE_ANALOG ? c.Oem : 0);
  return SA_OK;
};

// std::get throws when value holds anything but text, so this setter fits a text column only.
SaErrorT SetControlName(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  const SaHpiTextBufferT& name = std::get<SaHpiTextBufferT>(value);
  if (row.resource == 0) return ambHpiSensorNameSet(session, row.instrument, &name);
  return ambHpiInstrumentNameSet(session, row.resource, SAHPI_CTRL_RDR, row.instrument, &name);
}

template <CtrlField Field>
constexpr AgxColumn kInteger = {kAgxInteger2, ControlRdr<Field>, AgxReadOnlySet};

// A column's number is its place here counted from 1, so an entry put in the middle renumbers
// those after it.
constexpr AgxColumn kColumns[] = {
    {kAgxUnsigned2, ResourceId, AgxReadOnlySet},
    {kAgxUnsigned2, ControlNumber, AgxReadOnlySet},
    kInteger<kType>,
    kInteger<kOutputType>,
    kInteger<kMaximum>,
    kInteger<kMinimum>,
    kInteger<kDefault>,
    kInteger<kDefaultMode>,
    {kAgxTruth2, ControlRdr<kReadOnly>, AgxReadOnlySet},
    {kAgxTruth2, ControlRdr<kWriteOnly>, AgxReadOnlySet},
    {kAgxUnsigned2, ControlRdr<kOem>, AgxReadOnlySet},
    {kAgxText2, ControlRdr<kName>, SetControlName},
    kInteger<kAnalogOem>,
};
// Stops the build when the number of entries changes; a changed order goes unnoticed.
static_assert(std::size(kColumns) == 13);

}  // namespace

std::span<const AgxColumn> AgxControlSensorColumns() { return kColumns; }
