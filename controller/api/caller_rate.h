// The rate of changes a caller other than root may make: every user event
// it asks for and every change of a setter it calls (a file written, an
// event posted) takes a token of its user id's bucket. A bucket holds
// kBurst tokens and gains kPerSecond tokens a second, so that one user id
// can neither roll the event log nor keep rewriting the configuration
// partition, while a person at a shell never notices. Root (the device's
// own services and tools) is not bounded.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

class cAmbCallerRate {
 public:
  static constexpr double kBurst = 20;
  static constexpr double kPerSecond = 2;
  // Buckets kept at once; full buckets are forgotten first (a forgotten
  // user id starts with a full bucket anyway).
  static constexpr size_t kMaxUsers = 1024;

  // Takes a token of `uid`'s bucket: false (nothing taken) when it is
  // empty. Always true for root.
  bool Take(uint32_t uid);
  // Test hook: a clock of nanoseconds in place of the steady clock
  // (null: the steady clock again).
  void SetClockForTest(int64_t (*now_ns)()) { m_now_ns = now_ns; }

 private:
  struct Bucket {
    double tokens = kBurst;
    int64_t at_ns = 0;  // when `tokens` was counted
  };
  // The bucket's tokens at `now_ns`.
  static double TokensAt(const Bucket& b, int64_t now_ns);

  int64_t (*m_now_ns)() = nullptr;
  std::mutex m_mutex;
  std::unordered_map<uint32_t, Bucket> m_buckets;
};
