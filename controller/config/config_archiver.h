// Configuration archiver: packs the section files of the configuration
// directory into a tar.gz.
//
// - Periodically (every 600 s, or at once on a wake-up) its thread writes an
//   archive of every ".cfg" file into the archive EEPROM (64 KiB on bus 7 at
//   0x50), alternating between two banks of 32 KiB so that one complete
//   archive survives an interrupted write. A bank is valid when its first 128
//   bytes are not all 0xFF; its first page is written last.
// - On request (the forced configuration write) it produces
//   "/tmp/config_saved_<n>.tgz" holding the files of the selected components,
//   n being the reservation number handed to the requester.
//
// Working files live in a private directory (mkdtemp, 0700) under /tmp; the
// requested archive is created fresh (old file removed, O_EXCL|O_NOFOLLOW).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_condvar.h"
#include "controller/config/config_store.h"

class cAmb24LC256;

class cAmbConfigArchiver {
 public:
  static constexpr uint32_t kFullMask = 0xffffff;
  static constexpr uint32_t kMemorySize = 65536;
  static constexpr uint8_t kMemoryBus = 7;
  static constexpr uint8_t kMemoryAddress = 0x50;
  static constexpr uint32_t kBankSize = 0x8000;
  static constexpr uint32_t kPageSize = 128;
  static constexpr int kPeriodSeconds = 600;
  static constexpr int kPagePauseMs = 100;

  struct FileEntry {
    uint64_t bit;
    const char* name;
  };
  struct ComponentEntry {
    uint32_t bit;
    uint64_t files;
  };
  // The section files that belong to components, and the components.
  static const std::vector<FileEntry>& FileTable();
  static const std::vector<ComponentEntry>& ComponentTable();

  // `config` supplies the configuration directory (the controller's one
  // configuration unless a test passes its own).
  explicit cAmbConfigArchiver(cAmbConfig& config = g_AmbConfig);
  // Stops a thread that is still running.
  ~cAmbConfigArchiver();
  cAmbConfigArchiver(const cAmbConfigArchiver&) = delete;
  cAmbConfigArchiver& operator=(const cAmbConfigArchiver&) = delete;

  // True when `mask` has at least one of the 24 component bits.
  static bool VerifyOptionMask(uint32_t mask);
  // The files of the components in `mask`, in file-table order, each once.
  static std::vector<std::string> GetFileListForMask(uint32_t mask);
  // The reservation that follows `n` (1 after the largest i32, never 0).
  static int32_t NextReservation(int32_t n);
  // "/tmp/config_saved_<n>.tgz" under the platform root.
  static std::string ArchivePathOf(int32_t n);

  // Creates the archive-memory accessor, picks the bank for the next archive
  // and starts the archiving thread. Nothing when already running.
  void Start();
  // Stops and joins the thread promptly and drops the accessor. Nothing when
  // not running.
  void Stop();
  bool IsRunning() const { return m_Running.load(); }

  // Asks for an archive of the components in `mask`; `reservation` receives
  // its number. With the thread running the archive is produced by the next
  // pass (woken at once); without it, at once in the calling thread. False
  // while stopping, while a request is pending, or (without the thread) when
  // the directory could not be archived.
  bool RequestArchive(uint32_t mask, int32_t& reservation);

  // Read without the state mutex (the completion query of the forced write):
  // a request is finished when its number is no longer the latest
  // reservation, or when the latest request is completed.
  bool IsRequestCompleted(int32_t reservation) const;
  int32_t Reservation() const { return m_Reservation.load(); }
  bool Completed() const { return m_Completed.load(); }

  // The bank that receives the next archive.
  int32_t Bank();

 protected:
  enum class MemoryWrite { kWritten, kOpenFailed, kTooBig, kFailed, kTerminated };
  // Writes the archive file `archive` into the current bank (page 1 first,
  // page 0 last), then switches to the other bank and invalidates it.
  // `lock` holds the state mutex; the pauses between pages release it.
  MemoryWrite WriteArchiveMemory(const std::string& archive, std::unique_lock<std::mutex>& lock);
  std::mutex& StateMutex() { return m_StateMutex; }

 private:
  class WorkDir;

  bool CreateArchiveWithNoRunningThread(int32_t& reservation, uint32_t mask);
  void ArchiveConfigurationThread();
  // Archives every ".cfg" file of the configuration directory into `path`
  // (created exclusively), holding the configuration mutex.
  bool ArchiveConfiguration(const std::string& path);
  // Produces the archive file of request `n` from the full archive `source`
  // (empty: none was made) with the files of `mask`. `who` names the caller
  // in log lines.
  bool PublishRequestedArchive(const std::string& source, int32_t n, uint32_t mask, const char* who);
  // Makes sure `bank` is not valid before its pages change.
  bool InvalidateBankIfValid(int32_t bank);
  bool WritePage(const uint8_t* data, uint32_t address, uint32_t count, int32_t bank, uint32_t page);
  void PauseBetweenPages(std::unique_lock<std::mutex>& lock);

  cAmbConfig& m_Config;
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_StopRequested{false};
  std::atomic<bool> m_Completed{false};
  std::atomic<bool> m_RequestPending{false};  // written under the state mutex
  int32_t m_Bank = 0;
  std::unique_ptr<cAmb24LC256> m_ArchiveMemory;
  std::thread m_Thread;
  std::mutex m_StateMutex;
  condition_variable_with_handler m_WakeUp;
  std::atomic<int32_t> m_Reservation{0};
  uint32_t m_ComponentMask = kFullMask;
};

// The controller's one archiver.
extern cAmbConfigArchiver g_AmbConfigArchiver;
