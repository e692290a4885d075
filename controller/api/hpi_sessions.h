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
// Sessions shared by user (as the socket's connections are): a user other
// than root holds at most kAmbHpiUserSessionShare of them, and all users
// other than root together leave kAmbHpiRootSessions to root (the device's
// own services and the shell), which is always served while those last.
constexpr int kAmbHpiUserSessionShare = kAmbHpiMaxSessions / 4;
constexpr int kAmbHpiRootSessions = kAmbHpiMaxSessions / 4;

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
  // or 0 when every slot is in use or the user has no room (Admits).
  SaHpiSessionIdT Take(const uint8_t* peer_address, const AmbPeerCredentials& credentials);
  // True when the user may open one more session: root while a slot is
  // free; another user while it holds fewer than its share and the users
  // other than root leave root its sessions.
  bool Admits(uint32_t uid) const;
  // Open sessions of the user.
  int SessionsOf(uint32_t uid) const;
  // Frees the slot of an open session.
  void Free(SaHpiSessionIdT id);

  // `id` is a session id (1 to 128) or a fenced id of one (below).
  bool InUse(SaHpiSessionIdT id) const { return SlotOf(id) >= 0; }
  // The record of an open session, else null.
  cAmbHpiSession* Get(SaHpiSessionIdT id) {
    const int slot = SlotOf(id);
    return slot >= 0 ? &m_Sessions[slot] : nullptr;
  }
  const cAmbHpiSession* Get(SaHpiSessionIdT id) const {
    const int slot = SlotOf(id);
    return slot >= 0 ? &m_Sessions[slot] : nullptr;
  }
  // A fenced id of the open session `id`: it names this one opening of the
  // session and stops naming any session once it closes, whoever opens the
  // slot next. Work the controller goes on with for a session after the call
  // that started it (asynchronous group assignments) uses it. 0 for session
  // 0 or a session that is not open. Never accepted from a peer.
  SaHpiSessionIdT Fenced(SaHpiSessionIdT id) const;

  // True when the request's peer matches the session's opener: by the
  // address family stored at open, the same user and group id (local), the
  // same address (IPv4), the same address, flow information and scope (IPv6),
  // or the same 128 address bytes (any other family).
  static bool PeerMatches(const cAmbHpiSession& session, const uint8_t* peer_address,
                          const AmbPeerCredentials& credentials);

 private:
  // The slot (0 to 127) of the open session `id` names, else -1.
  int SlotOf(SaHpiSessionIdT id) const;

  std::bitset<kAmbHpiMaxSessions> m_InUse;
  cAmbHpiSession m_Sessions[kAmbHpiMaxSessions];
  uint32_t m_Generation[kAmbHpiMaxSessions] = {};  // openings of each slot, in the fenced ids' width
};
