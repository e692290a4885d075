// The controller board's buzzer: PWM channel 0 of PWM chip 1, set up once to
// a fixed tone and switched on and off through one digital control.
#pragma once

#include <mutex>
#include <string>

#include "controller/core/device/local_signal.h"

namespace amb::buzzer {

inline constexpr const char* kExport = "/sys/class/pwm/pwmchip1/export";
inline constexpr const char* kPeriod = "/sys/class/pwm/pwmchip1/pwm0/period";
inline constexpr const char* kDutyCycle = "/sys/class/pwm/pwmchip1/pwm0/duty_cycle";
inline constexpr const char* kEnable = "/sys/class/pwm/pwmchip1/pwm0/enable";
inline constexpr int kPeriodNs = 370000;     // about 2.7 kHz
inline constexpr int kDutyCycleNs = 185000;  // 50 %

}  // namespace amb::buzzer

class cAmbBuzzerSignal : public cAmbLocalSignal {
 public:
  explicit cAmbBuzzerSignal(cAmbLocalDevice* owner);

  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

  // Reads the enable file: true with *on when it begins with '1' or '0'.
  virtual bool GetHwValue(bool* on);
  // Writes 0 or 1 to the enable file: true only when the value was written.
  virtual bool SetHwValue(int value);

 private:
  std::recursive_mutex m_writeLock;
};
