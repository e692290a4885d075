/*
 * Lists one directory of the USB stick as tappable rows and follows a tap into a deeper chooser or
 * out to the receiver. Reads of the stick are bracketed by usbMount() and usbUmount(), so a tap
 * mounts it again to find out whether the name is a directory. The filters and the receiver are
 * handed down to each subdirectory's chooser, so a file tapped at a deeper level reaches the same
 * receiver.
 */
#include "panel/ui/screens/usb_file_chooser.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "common/amb_platform.h"
#include "common/eal_run.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screen_metrics.h"

namespace {

constexpr int kRowHeight = 28;
constexpr int kBoldFont = 8;

int runUsb(const char* verb) {
  const int status = amb::RunBoardTool({"usb", verb});
  PANEL_DEBUG() << "usb " << verb << " returned " << status;
  return status;
}

}  // namespace

bool scanStick(const QString& title) {
  auto* notice = new MomentaryDialog(title, QCoreApplication::translate("QObject", "Scanning media..."), false);
  processEventsFor(300);
  const int mounted = usbMount();
  notice->done(0);
  delete notice;
  if (mounted != 0) {
    showError(QCoreApplication::translate("QObject", "Media not found"));
    return false;
  }
  usbUmount();
  return true;
}

QString usbMountPoint() { return QString::fromStdString(amb::SysPath("/mnt/usb")); }

int usbMount() { return runUsb("mount"); }

int usbUmount() { return runUsb("umount"); }

FileDialog::FileDialog(QString& title, const QStringList& nameFilters, QObject* receiver, const QDir& dir)
    : m_dir(dir), m_nameFilters(nameFilters), m_receiver(receiver) {
  auto* layout = new QVBoxLayout;
  setLayout(layout);
  if (usbMount() != 0) {
    title = tr("ERROR");
  } else {
    // Two passes: directories are read without the name filters, since a filter such as "*.bin"
    // would hide them, then the files with them. Directories therefore come first.
    QDir listing = dir;
    listing.setNameFilters(QStringList());
    listing.setFilter(QDir::Dirs);
    QStringList names = listing.entryList();
    listing.setNameFilters(nameFilters);
    listing.setFilter(QDir::Files);
    names += listing.entryList();
    const int fontCode = screenMetrics().landscape ? 3 : 35;
    for (const QString& name : names) {
      if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
      QDir probe = dir;
      // cd() succeeds only for a directory, and works on a copy so that dir stays put. It needs
      // the stick still mounted.
      const bool isDir = probe.cd(name);
      // The bold bit is or-ed in: 3 becomes 11 in landscape, 35 becomes 43 in portrait.
      auto* row = new Clickable(name, panelFont(fontCode | (isDir ? kBoldFont : 0)), 0, QPixmap(), 0);
      row->setFixedHeight(kRowHeight);
      connect(row, &Clickable::clicked, this, &FileDialog::itemClickedSlot);
      layout->addWidget(row);
    }
    if (receiver != nullptr) connect(this, SIGNAL(selectedSignal(QDir, QString)), receiver, SLOT(selectedSlot(QDir, QString)));
    usbUmount();
  }
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setWindowTitle(title);
  setWhatsThis(
      tr("File selector: click on a file to load it. Click on a directory to show its contents. Directories are "
         "shown in bold font."));
}

void FileDialog::itemClickedSlot(Clickable* item) {
  const QString name = item->text();
  if (usbMount() != 0) {
    showError(tr("Media not found"));
    return;
  }
  QDir sub = m_dir;
  const bool isDir = sub.cd(name);
  // Unmounted before either branch: the new chooser mounts the stick itself, and a receiver that
  // wants to read the file has to mount it again.
  usbUmount();
  if (isDir) {
    QString title = name;
    emit push(new FileDialog(title, m_nameFilters, m_receiver, sub));
  } else {
    emit selectedSignal(m_dir, name);
  }
}

void FileDialog::selectedSlot(QDir, QString) {}
