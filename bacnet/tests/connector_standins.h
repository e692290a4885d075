// Pieces of a stand-in controller API for tests of the BACnet server's
// connector, registry and events: a session that always opens, texts, and
// instruments without state texts.
#pragma once

#include <cstring>

#include "bacnet/bn_hpi_connector.h"

namespace bnstandin {

inline void SetText(SaHpiTextBufferT* buffer, const char* text) {
  buffer->DataType = SAHPI_TL_TYPE_TEXT;
  buffer->DataLength = static_cast<SaHpiUint8T>(strlen(text));
  memcpy(buffer->Data, text, strlen(text));
}

inline SaErrorT Open(SaHpiDomainIdT, SaHpiSessionIdT* sid, void*) {
  *sid = 7;
  return SA_OK;
}
inline SaErrorT Close(SaHpiSessionIdT) { return SA_OK; }

inline SaErrorT NoStates(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T, SaHpiTextBufferT*, SaHpiTextBufferT*,
                         SaHpiTextBufferT*) {
  return SA_ERR_HPI_NOT_PRESENT;
}
inline SaErrorT NoControlStates(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T*, SaHpiTextBufferT*,
                                SaHpiTextBufferT*) {
  return SA_ERR_HPI_NOT_PRESENT;
}

}  // namespace bnstandin
