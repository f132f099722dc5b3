// Device steps and frames of the sea on the real device.
#include <gtest/gtest.h>
