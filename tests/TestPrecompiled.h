// Heavy headers of the test programs, compiled once and reused by each.
#pragma once

#include "../src/Precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
