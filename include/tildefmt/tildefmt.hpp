#pragma once

// The whole public API of tildefmt.

#include "tildefmt/check.hpp"
#include "tildefmt/convert.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/format.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"
#include "tildefmt/version.hpp"
