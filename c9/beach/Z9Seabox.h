// The closed water volume under the sea surface. It never draws itself: the scene fog draws it
// as one of its volumes, setting renderHost around the call.
#pragma once

#include "C4VertexObject.h"

class Z9Seabox : public C4VertexObject {
   public:
    Z9Seabox();

    int Render() override;
};
