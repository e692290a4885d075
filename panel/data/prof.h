// The API-call profiler: how long the panel's calls take, by name. Off
// unless the program is started with "-p"; when on, every 10 s the figures of
// the period (calls, longest, shortest and a running average per name) and
// the GUI thread's request count replace the dump file, and a new period
// begins.
#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>

// The dump file's system path (under the platform root).
inline constexpr const char* kProfDumpFile = "/tmp/.fennick_prof";

// The figures of one name in the current period.
struct RequestStats {
  qint32 count = 0;
  QElapsedTimer timer;  // started at each start of the name
  double average = 0;   // exponential moving average in ms, weight 1/4 for the newest
  quint32 max = 0;
  quint32 min = 1000000000;

  // Takes one finished call of `elapsedMs` into the figures.
  void add(quint32 elapsedMs);
  // Back to the figures of a new period.
  void reset();
};

class Prof : public QObject {
  Q_OBJECT

 public:
  Prof();
  ~Prof() override;

  // The process's profiler (the hooks of hpiCall report to it).
  static Prof& instance();

  // Turns profiling on for good: dumps to `fileName` every 10 s.
  void enable(const QString& fileName);
  // A call of `name` starts or has finished; nothing while profiling is off.
  // Any thread may call them.
  void requestStarted(const QString& name);
  void requestFinished(const QString& name);
  // Replaces the dump file with the period's figures.
  void dump();
  // Starts a new period (the names stay known).
  void reset();

 public slots:
  void timeout();

 private:
  std::atomic<bool> m_enabled{false};
  std::mutex m_mutex;  // guards the entries, their figures and the dump
  QMap<QString, RequestStats*> m_entries;
  QString m_fileName;
  QTimer m_timer;
};
