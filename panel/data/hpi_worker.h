// The event thread's work: it opens a controller session of its own, fills
// the resource cache once, subscribes to the controller's events and then
// waits for them, applying each resource event to the cache and passing
// software events on to the screens. It never reconnects: when its
// connection is lost it ends, and the program is restarted as a whole.
#pragma once

#include <QObject>
#include <QString>

class HpiWorker : public QObject {
  Q_OBJECT

 public:
  // Ends process() from another thread, as a regular exit does: closes the
  // worker's controller session, so that its wait for events ends; a worker
  // that has not connected yet ends as soon as it has.
  static void stop();

 public slots:
  // The thread's whole work, from its start until the session is gone.
  void process();

 signals:
  // Emitted once, when process() ends.
  void finished();
  // The text of a software event from the controller (other than the
  // announcement of changed global parameters, which the worker handles).
  void softwareEvent(const QString& text);
};
