// The USB file chooser: the directories and matching files of one directory
// of the stick, directories in bold. A tapped directory opens a chooser of
// its own on top; a tapped file goes to the receiver's
// selectedSlot(QDir, QString). The stick is mounted only while a directory
// is read.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include "panel/ui/view.h"

class Clickable;

// Where the board's `usb` tool mounts the stick (under the platform root).
QString usbMountPoint();

// The board's `usb mount` and `usb umount`: their exit status, 0 on success.
int usbMount();
int usbUmount();
// "Scanning media..." under `title` while the stick is mounted once: true
// when it was there (it is unmounted again), else "Media not found" shown.
bool scanStick(const QString& title);

class FileDialog : public View {
  Q_OBJECT

 public:
  // Lists `dir` for `nameFilters`. When the stick cannot be mounted `title`
  // becomes "ERROR" (translated) and the chooser stays empty.
  FileDialog(QString& title, const QStringList& nameFilters, QObject* receiver, const QDir& dir);

  const QDir& directory() const { return m_dir; }

 signals:
  // The chooser's directory and the tapped file's name.
  void selectedSignal(QDir dir, QString fileName);

 public slots:
  void itemClickedSlot(Clickable* item);
  // What the owner does with a chosen file; nothing here.
  virtual void selectedSlot(QDir dir, QString fileName);

 private:
  QDir m_dir;
  QStringList m_nameFilters;
  QObject* m_receiver;
};
