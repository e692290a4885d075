/*
 * Keeps one token bucket per user id and refills it lazily: no timer runs, Take counts the gain
 * since the bucket's last use.
 */
#include "controller/api/caller_rate.h"

#include <algorithm>
#include <chrono>

namespace {
int64_t SteadyNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

double cAmbCallerRate::TokensAt(const Bucket& b, int64_t now_ns) {
  // A time not later than the stored one gains nothing; 3 tokens after 2.5 s become 8.
  const double gained = now_ns > b.at_ns ? static_cast<double>(now_ns - b.at_ns) * 1e-9 * kPerSecond : 0;
  return std::min(kBurst, b.tokens + gained);
}

bool cAmbCallerRate::Take(uint32_t uid) {
  if (uid == 0) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t now = m_now_ns != nullptr ? m_now_ns() : SteadyNs();
  auto it = m_buckets.find(uid);
  if (it == m_buckets.end()) {
    if (m_buckets.size() >= kMaxUsers) {
      for (auto b = m_buckets.begin(); b != m_buckets.end();) {
        // Erasing loses nothing: a bucket that counts as full now would be recreated full.
        b = TokensAt(b->second, now) >= kBurst ? m_buckets.erase(b) : std::next(b);
      }
      // Every bucket in use: the new user id waits until one fills up.
      if (m_buckets.size() >= kMaxUsers) return false;
    }
    it = m_buckets.emplace(uid, Bucket{kBurst, now}).first;
  }
  Bucket& b = it->second;
  b.tokens = TokensAt(b, now);
  b.at_ns = now;
  // The refill is already stored, so a refused caller keeps its fraction of a token.
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}
