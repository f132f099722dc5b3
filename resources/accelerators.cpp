// Accelerator table 113: the saver's keyboard commands.
#include "resource_tables.h"

namespace btres {
namespace {

// Holds the keyboard commands as constant rows and finds their table by id; the last row carries
// kLastAccelerator, so a new row belongs before it.
constexpr ACCEL kTable113[] = {
    {FVIRTKEY | FNOINVERT, VK_F2, 40002},      {FVIRTKEY | FNOINVERT, VK_ESCAPE, 40006},
    {FVIRTKEY | FALT | FNOINVERT, 'X', 40006}, {FVIRTKEY | FNOINVERT, 'M', 40013},
    {FVIRTKEY | FNOINVERT, VK_LEFT, 40012},    {FVIRTKEY | FNOINVERT, VK_RIGHT, 40011},
    {FVIRTKEY | FNOINVERT, VK_DOWN, 40015},    {FVIRTKEY | FNOINVERT, VK_UP, 40016},
    {FVIRTKEY | FNOINVERT, VK_SPACE, 40005},   {FVIRTKEY | FNOINVERT, 'Z', 40018},
    {FVIRTKEY | FNOINVERT, 'X', 40019},        {FVIRTKEY | FALT | FNOINVERT, VK_RETURN, 40003},
    {FVIRTKEY | FNOINVERT, 'P', 40004},        {FVIRTKEY | FNOINVERT | kLastAccelerator, VK_RETURN, 40021},
};

constexpr AcceleratorTable kTables[] = {{113, kTable113}};

}  // namespace

// The result points at constant static data, so the caller has nothing to free. An id other than
// 113 gives null.
const AcceleratorTable* FindAcceleratorTable(WORD id) {
    for (const auto& t : kTables)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace btres
