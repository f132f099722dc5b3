// The X-file writer: what it writes reads back as the same data.
#include <gtest/gtest.h>
