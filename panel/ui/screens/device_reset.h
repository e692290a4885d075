// RESET: after a confirmation the controller reboots the device through the
// command-line interpreter, so that it shuts down in order; the system's
// reboot is the fall-back. The panel then waits for the end.
#pragma once

class View;

// The RESET action: null when the operator declines; never returns once
// the operator confirms.
View* resetDevice();
