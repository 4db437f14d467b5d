#pragma once
#include "a/low/Low.h"
inline int mid() { return low() + 1; }
