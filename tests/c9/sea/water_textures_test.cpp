// The water textures on the real device.
#include <gtest/gtest.h>
