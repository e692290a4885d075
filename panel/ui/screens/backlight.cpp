/*
 * Keeps the screen lit while it is being touched and lets the user choose how bright it is. The
 * chosen level is read and set by running the brightness tool, while the light itself is set
 * through the device file. Backlight starts at the chosen level, writes 0 when the inactivity
 * timer runs out and goes back to the chosen level at the next mouse event. The timer pointer and
 * the dimmed flag are shared at file level, which suits one Backlight at a time.
 */
#include "panel/ui/screens/backlight.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_run.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/screen_metrics.h"

namespace {

constexpr int kInactivityMs = 60000;
constexpr qint64 kWakeSwallowMs = 200;
constexpr int kDarkLevel = 0;
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 15;
// Used when the tool has never reported a usable level.
constexpr int kDefaultLevel = 15;
constexpr const char* kBacklightFile = "/sys/class/backlight/backlight/brightness";

QTimer* inactivityTimer = nullptr;
bool backlightDimmed = false;
// Below kMinLevel, so it counts as no good reading yet.
int lastGoodLevel = -1;
unsigned toolTimeLimitS = 2;

}  // namespace

int readBrightness() {
  amb::RunOptions options;
  options.time_limit_s = toolTimeLimitS;
  std::string output;
  amb::RunBoardTool({"brightness"}, options, &output);
  const QString text = QString::fromLatin1(output.c_str());  // up to the first NUL
  bool number = false;
  const int level = text.toInt(&number);
  // toInt clears `number` for text that is no integer, so empty output is turned away here just
  // like a reported 0. After a report of 9, an empty one gives 9 again; with no good report before
  // it, 15.
  if (number && level >= kMinLevel) {
    lastGoodLevel = level;
    return level;
  }
  PANEL_DEBUG() << "readBrightness: no usable level from the brightness tool: " << text;
  return lastGoodLevel >= kMinLevel ? lastGoodLevel : kDefaultLevel;
}

void setBrightnessTimeLimit(unsigned seconds) { toolTimeLimitS = seconds; }

void setBrightness(int level) { amb::RunBoardTool({"brightness", std::to_string(level)}); }

void setBacklightLevel(int level) {
  // A sysfs attribute: written in place.
  FILE* file = std::fopen(amb::SysPath(kBacklightFile).c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "%d\n", level);
  std::fclose(file);
}

void restartInactivityTimer() {
  if (inactivityTimer != nullptr) inactivityTimer->start(kInactivityMs);
}

SliderDialog::SliderDialog(const QString& text, int minimum, int maximum, int (*getValue)(), void (*setValue)(int))
    : m_setValue(setValue) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(panelFont(0));
  label->setWordWrap(true);
  m_slider = new QSlider(Qt::Horizontal);
  m_slider->setRange(minimum, maximum);
  // Tracking reports the steps of a drag as they happen, so setValue runs during the drag and not
  // just at its end.
  m_slider->setTracking(true);
  m_slider->setSingleStep(1);
  m_slider->setPageStep(1);
  m_slider->setMinimumHeight(30);
  if (getValue != nullptr) m_slider->setValue(getValue());
  // After the first value, which is no change.
  if (setValue != nullptr) connect(m_slider, &QSlider::valueChanged, this, &SliderDialog::valueChanged);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal);
  buttons->setCenterButtons(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout;
  layout->setContentsMargins(1, 8, 1, 8);
  layout->setSpacing(20);
  layout->addWidget(label);
  layout->addWidget(m_slider);
  layout->addWidget(buttons);
  setLayout(layout);
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                 Qt::CustomizeWindowHint);
  show();
  placeBox(this, defaultScreenSize(), true);
}

int SliderDialog::exec() {
  QDialog::exec();
  return m_slider->value();
}

void SliderDialog::valueChanged(int value) {
  if (m_setValue != nullptr) m_setValue(value);
}

View* showBrightnessDialog() {
  SliderDialog dialog(QCoreApplication::translate("QObject", "Brightness:"), kMinLevel, kMaxLevel, readBrightness,
                      setBrightness);
  dialog.exec();
  return nullptr;
}

Backlight::Backlight(QObject* watched) {
  setBacklightLevel(readBrightness());
  inactivityTimer = new QTimer(this);
  connect(inactivityTimer, &QTimer::timeout, this, &Backlight::timeout);
  inactivityTimer->start(kInactivityMs);
  watched->installEventFilter(this);
}

// The timer is a child of this object and is deleted after this body has run. Clearing the pointer
// first turns later restartInactivityTimer() calls into no-ops.
Backlight::~Backlight() {
  inactivityTimer = nullptr;
  backlightDimmed = false;
}

void Backlight::timeout() {
  // The timer repeats, so it can fire again while the screen is already dark.
  if (backlightDimmed) return;
  setBacklightLevel(kDarkLevel);
  backlightDimmed = true;
}

bool Backlight::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      break;
    default:
      return false;
  }
  restartInactivityTimer();
  // Returning true swallows the event. If a press wakes the screen, a release 120 ms later is
  // swallowed here too, while one 350 ms later goes through to its widget.
  if (!backlightDimmed) return wakeTime.isValid() && wakeTime.elapsed() < kWakeSwallowMs;
  setBacklightLevel(readBrightness());
  backlightDimmed = false;
  // Started after the tool has been waited for, so a slow reading does not use up the 200 ms.
  wakeTime.start();
  return true;
}
