/*
 * Hands out the API's session slots and decides which slot an id names and whether a peer may use
 * it. Take asks Admits for room, fills the lowest free slot and counts up its generation; Free
 * clears the record but leaves the generation. Fenced packs slot and generation into one id, and
 * SlotOf, behind every Get and InUse, accepts it only while both still match.
 */
#include "controller/api/hpi_sessions.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {
// A fenced id: the top bit, the slot's generation (24 bits) and the slot (7 bits).
constexpr SaHpiSessionIdT kFencedBit = 0x80000000u;
constexpr int kGenerationShift = 7;
constexpr uint32_t kGenerationMask = 0xFFFFFF;
// The slot must fill exactly the bits below the generation, or the two would overlap in a fenced
// id.
static_assert(kAmbHpiMaxSessions == 1 << kGenerationShift);
}  // namespace

int cAmbHpiSessionTable::SessionsOf(uint32_t uid) const {
  int n = 0;
  for (int slot = 0; slot < kAmbHpiMaxSessions; ++slot) n += m_InUse.test(slot) && m_Sessions[slot].Uid == uid;
  return n;
}

bool cAmbHpiSessionTable::Admits(uint32_t uid) const {
  if (m_InUse.all()) return false;
  if (uid == 0) return true;
  int users = 0;  // sessions of users other than root
  for (int slot = 0; slot < kAmbHpiMaxSessions; ++slot) users += m_InUse.test(slot) && m_Sessions[slot].Uid != 0;
  // With 128 slots, users other than root share 96 and each may hold 32, so a user with 31 gets
  // one more only while the 96 are not full.
  return users < kAmbHpiMaxSessions - kAmbHpiRootSessions && SessionsOf(uid) < kAmbHpiUserSessionShare;
}

SaHpiSessionIdT cAmbHpiSessionTable::Take(const uint8_t* peer_address,
                                          const AmbPeerCredentials& credentials) {
  if (!Admits(credentials.uid)) return 0;
  for (int slot = 0; slot < kAmbHpiMaxSessions; ++slot) {
    if (m_InUse.test(slot)) continue;
    m_InUse.set(slot);
    // Counted up at every opening, so fenced ids of the slot's earlier session stop matching. The
    // mask keeps the count comparable with the 24 bits in the id.
    m_Generation[slot] = (m_Generation[slot] + 1) & kGenerationMask;
    cAmbHpiSession& s = m_Sessions[slot];
    s = cAmbHpiSession{};
    std::memcpy(s.PeerAddress, peer_address, kAmbPeerAddressSize);
    s.Pid = static_cast<uint32_t>(credentials.pid);
    s.Uid = credentials.uid;
    s.Gid = credentials.gid;
    return static_cast<SaHpiSessionIdT>(slot + 1);
  }
  return 0;
}

SaHpiSessionIdT cAmbHpiSessionTable::Fenced(SaHpiSessionIdT id) const {
  if (id < 1 || id > kAmbHpiMaxSessions || !m_InUse.test(id - 1)) return 0;
  // Session 5 in generation 3 gives 0x80000000 | 0x180 | 4 = 0x80000184.
  return kFencedBit | (m_Generation[id - 1] << kGenerationShift) | (id - 1);
}

int cAmbHpiSessionTable::SlotOf(SaHpiSessionIdT id) const {
  if ((id & kFencedBit) == 0) return id >= 1 && id <= kAmbHpiMaxSessions && m_InUse.test(id - 1) ? static_cast<int>(id - 1) : -1;
  const int slot = static_cast<int>(id & (kAmbHpiMaxSessions - 1));
  const uint32_t generation = (id >> kGenerationShift) & kGenerationMask;
  return m_InUse.test(slot) && m_Generation[slot] == generation ? slot : -1;
}

void cAmbHpiSessionTable::Free(SaHpiSessionIdT id) {
  // A fenced id is above 128, so it frees nothing here.
  if (id < 1 || id > kAmbHpiMaxSessions) return;
  m_InUse.reset(id - 1);
  m_Sessions[id - 1] = cAmbHpiSession{};
}

bool cAmbHpiSessionTable::PeerMatches(const cAmbHpiSession& session, const uint8_t* peer_address,
                                      const AmbPeerCredentials& credentials) {
  sa_family_t stored_family, peer_family;
  std::memcpy(&stored_family, session.PeerAddress, sizeof stored_family);
  std::memcpy(&peer_family, peer_address, sizeof peer_family);
  if (stored_family != peer_family) return false;
  switch (stored_family) {
    case AF_UNIX:
      // The process id is not compared.
      return session.Uid == credentials.uid && session.Gid == credentials.gid;
    case AF_INET: {
      sockaddr_in a, b;
      std::memcpy(&a, session.PeerAddress, sizeof a);
      std::memcpy(&b, peer_address, sizeof b);
      // The port is left out, so a client may come back on a new connection.
      return a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    case AF_INET6: {
      sockaddr_in6 a, b;
      std::memcpy(&a, session.PeerAddress, sizeof a);
      std::memcpy(&b, peer_address, sizeof b);
      return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
             a.sin6_flowinfo == b.sin6_flowinfo && a.sin6_scope_id == b.sin6_scope_id;
    }
    default:
      return std::memcmp(session.PeerAddress, peer_address, kAmbPeerAddressSize) == 0;
  }
}
