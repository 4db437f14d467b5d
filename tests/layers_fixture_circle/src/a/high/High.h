#pragma once
#include "b/Mid.h"
inline int high() { return mid() + 1; }
