// Settings by registry name for the sky's tests, and the image writer of their frames.
#include "sky_fixture.h"

#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "C8MenuData.h"

namespace skytest {

// Writes a value into the settings tree under its registry name, searching the root's items and
// the nodes one level below them. The first match wins, and an unknown name fails the running test
// instead of passing unnoticed.
void SetSetting(const char* registryName, uint32_t value) {
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i) {
        // A row may have no registry name, and strcmp must not be given null.
        if (const char* name = root->items[i]->row->registryName;
            name && std::strcmp(name, registryName) == 0) {
            root->items[i]->value = value;
            return;
        }
        MenuNode* sub = root->items[i]->subNode;
        for (uint32_t j = 0; sub && j < sub->count; ++j)
            if (const char* name = sub->items[j]->row->registryName;
                name && std::strcmp(name, registryName) == 0) {
                sub->items[j]->value = value;
                return;
            }
    }
    ADD_FAILURE() << "no setting " << registryName;
}

}  // namespace skytest
