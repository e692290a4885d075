// What the two switch chips of a sensor module (DS2406 and DS2413) share:
// the records of a channel presented as a digital input or as a switchable
// output, and how a chip lays out its channels. A chip listed with a
// direction entry in the module's identification record has one signal per
// channel (bit n set: channel n is an output), named after module-wide pin
// numbers; a chip without one has both inputs, then both outputs, named
// after the channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/io/w1/w1_device.h"

// No pin number: the channel names the signal, and the signal's entity
// path gets a channel element in front.
constexpr int kAmbW1NoPin = -1;

// "Digital Input %d": a sensor of event states 0 and 1, no reading.
void AmbW1SwitchInputRecord(cAmbW1Signal& signal, int channel, int pin);
// "Pin %d Control": a manual digital control.
void AmbW1SwitchOutputRecord(cAmbW1Signal& signal, int channel, int pin);

// An input's event masks: asserts of states 0 and 1, no deasserts.
void AmbW1SwitchInputMasks(cAmbW1Signal& signal);
// True for a manual digital set to on or off.
bool AmbW1ValidSwitchSet(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);
// A manual digital control state, on or off.
void AmbW1SwitchControlState(bool on, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);

// One byte of the chip's file at `path`, read or written under the
// subsystem's file-access lock. Failures are logged as "<who>: failed to
// open ...", "<who>: failed to read byte from ..." or "<who>: failed to
// write byte into ...".
bool AmbW1ReadSwitchByte(cAmbW1Device& chip, const std::string& path, const char* who, uint8_t* byte);
bool AmbW1WriteSwitchByte(cAmbW1Device& chip, const std::string& path, const char* who, uint8_t byte);

// Creates and adds the chip's signals: In(device, channel, pin) for inputs,
// Out(device, channel, pin) for outputs. With a direction the pins are
// *pinCounter and *pinCounter + 1, and the counter moves on by 2.
template <class In, class Out, class Device>
void AmbW1AddSwitchSignals(Device* device, const uint32_t* direction, int* pinCounter) {
  if (direction == nullptr || pinCounter == nullptr) {
    for (int channel = 0; channel < 2; ++channel) device->AddSignal(std::make_shared<In>(device, channel, kAmbW1NoPin));
    for (int channel = 0; channel < 2; ++channel) device->AddSignal(std::make_shared<Out>(device, channel, kAmbW1NoPin));
    return;
  }
  const int pin = *pinCounter;
  for (int channel = 0; channel < 2; ++channel) {
    if ((*direction & (1u << channel)) != 0) {
      device->AddSignal(std::make_shared<Out>(device, channel, pin + channel));
    } else {
      device->AddSignal(std::make_shared<In>(device, channel, pin + channel));
    }
  }
  *pinCounter = pin + 2;
}
