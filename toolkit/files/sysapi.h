// What the open files need from the system and registry layer.
#pragma once

#include <cstdint>

#include "toolkit/system/registry.h"
#include "toolkit/system/system.h"
