// GPIO accessor: one GPIO line through the sysfs GPIO interface under
// "/sys/class/gpio" (platform root applied). Numbers from 0x800000 up name no
// hardware: such a dummy line touches no file, logs what it would do and
// reports success.
#pragma once

#include <string>

class GpioHwAccessor {
 public:
  static constexpr int kDummyBase = 0x800000;

  explicit GpioHwAccessor(int number);
  virtual ~GpioHwAccessor() = default;

  bool GpioExport();
  bool GpioConfig(bool input);
  // 0 none, 1 rising, 2 falling, 3 both.
  bool GpioEdgeDetectionConfig(int edge);
  bool GpioSet(int value);
  bool GpioGet(int* value);
  // Waits up to `timeout_ms` (negative: no limit) for an edge.
  bool GpioWaitOnChange(bool* changed, int* value, int timeout_ms);

  int Number() const { return number_; }
  const std::string& Name() const { return name_; }
  int Edge() const { return edge_; }

 private:
  bool IsDummy() const { return number_ >= kDummyBase; }
  int DummyNumber() const { return number_ - kDummyBase; }
  std::string LinePath(const char* file) const;

  std::string name_;
  int number_;
  int edge_ = 0;
};
