#include "link/ble/BleCentral.h"
