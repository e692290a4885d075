// The controller's one configuration archiver, in a file of its own so that
// programs and tests that build their own archivers do not construct it.
#include "controller/config/config_archiver.h"

cAmbConfigArchiver g_AmbConfigArchiver;
