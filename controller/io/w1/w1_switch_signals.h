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

#include "controller/io/w1/w1_device.h"

// No pin number: the channel names the signal, and the signal's entity
// path gets a channel element in front.
constexpr int kAmbW1NoPin = -1;

// "Digital Input %d": a sensor of event states 0 and 1, no reading.
void AmbW1SwitchInputRecord(cAmbW1Signal& signal, int channel, int pin);
// "Pin %d Control": a manual digital control.
void AmbW1SwitchOutputRecord(cAmbW1Signal& signal, int channel, int pin);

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
