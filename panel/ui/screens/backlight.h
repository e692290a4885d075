// The LCD backlight: the BRIGHTNESS slider, which sets the board's chosen
// level through its brightness tool as the slider moves, and the dimming
// after 60 s without a touch. Backlight watches every mouse event of the
// program; the touch that wakes a dark screen, and everything in the next
// 200 ms, never reaches a widget.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSlider;
class View;

// A label, a horizontal slider from `minimum` to `maximum` and OK, shown at
// once across the screen. `getValue` gives the slider's first value;
// `setValue` is called with every new value. Either may be null.
class SliderDialog : public QDialog {
  Q_OBJECT

 public:
  SliderDialog(const QString& text, int minimum, int maximum, int (*getValue)(), void (*setValue)(int));
  QSlider* slider() const { return m_slider; }

 public slots:
  // Runs the dialog; the slider's value when it closes, however it closed.
  int exec() override;
  void valueChanged(int value);

 private:
  QSlider* m_slider;
  void (*m_setValue)(int);
};

class Backlight : public QObject {
  Q_OBJECT

 public:
  // Lights the screen at the chosen level, starts the inactivity timer and
  // watches the mouse events of `watched` (the application).
  explicit Backlight(QObject* watched);
  ~Backlight() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  // 60 s without a touch: the screen goes dark, once.
  void timeout();

 private:
  QElapsedTimer wakeTime;  // since the last wake-up; invalid before the first
};

// The board's chosen level (1 to 15): the brightness tool's report, waited
// for at most 2 s. A report that is missing or below 1 gives the last good
// level read, or 15 before there is one, so that the screen is never left
// dark by it.
int readBrightness();
// How long readBrightness waits for the tool, in seconds (2; tests on a
// busy machine lengthen it).
void setBrightnessTimeLimit(unsigned seconds);
// Makes `level` the chosen level, through the brightness tool.
void setBrightness(int level);
// Writes `level` to the backlight device file.
void setBacklightLevel(int level);
// Starts the inactivity period again (a long task keeps the screen lit).
void restartInactivityTimer();

// The BRIGHTNESS action: the slider dialog; no view.
View* showBrightnessDialog();
