// The application object.
#include "CParameter.h"

#include <new>

CParameter* CurrentApp = nullptr;

CParameter::CParameter() { world = new (std::nothrow) C3World; }
