// The API sessions: 128 slots, session n in slot n-1. A session belongs to
// the peer that opened it: on the local socket to its user and group ids
// (any process of that user and group may use it), on a network socket to
// its address. Session 0 is the controller's own caller and never a slot.
//
// The table is plain data; the API services object guards it with its lock.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "common/SaHpi.h"
#include "common/api_server.h"

constexpr int kAmbHpiMaxSessions = 128;

// Privilege bits of PrivilegeMask1 that the session table itself sets.
constexpr uint64_t kAmbPrivUser = 0x1;
constexpr uint64_t kAmbPrivAdmin = 0x2;
constexpr uint64_t kAmbPrivViewEventLog = 0x80000;
// Masks of a freshly opened session.
constexpr uint64_t kAmbDefaultPrivilegeMask1 = kAmbPrivUser | kAmbPrivViewEventLog;
constexpr uint64_t kAmbDefaultPrivilegeMask2 = 0;

struct cAmbHpiSession {
  uint8_t PeerAddress[kAmbPeerAddressSize] = {};
  uint32_t Pid = 0;
  uint32_t Uid = 0;
  uint32_t Gid = 0;
  std::string UserName;
  uint64_t PrivilegeMask1 = kAmbDefaultPrivilegeMask1;
  uint64_t PrivilegeMask2 = kAmbDefaultPrivilegeMask2;
};

class cAmbHpiSessionTable {
 public:
  // Takes the lowest free slot for the peer and fills it; its id (1 to 128)
  // or 0 when every slot is in use.
  SaHpiSessionIdT Take(const uint8_t* peer_address, const AmbPeerCredentials& credentials);
  // Frees the slot of an open session.
  void Free(SaHpiSessionIdT id);

  bool InUse(SaHpiSessionIdT id) const {
    return id >= 1 && id <= kAmbHpiMaxSessions && m_InUse.test(id - 1);
  }
  // The record of an open session, else null.
  cAmbHpiSession* Get(SaHpiSessionIdT id) { return InUse(id) ? &m_Sessions[id - 1] : nullptr; }
  const cAmbHpiSession* Get(SaHpiSessionIdT id) const {
    return InUse(id) ? &m_Sessions[id - 1] : nullptr;
  }

  // True when the request's peer matches the session's opener: by the
  // address family stored at open, the same user and group id (local), the
  // same address (IPv4), the same address, flow information and scope (IPv6),
  // or the same 128 address bytes (any other family).
  static bool PeerMatches(const cAmbHpiSession& session, const uint8_t* peer_address,
                          const AmbPeerCredentials& credentials);

 private:
  std::bitset<kAmbHpiMaxSessions> m_InUse;
  cAmbHpiSession m_Sessions[kAmbHpiMaxSessions];
};
