#pragma once

// The library's release version; the CMake project version is read from here.
#define TILDEFMT_VERSION_MAJOR 0
#define TILDEFMT_VERSION_MINOR 1
#define TILDEFMT_VERSION_PATCH 0
#define TILDEFMT_VERSION_STRING "0.1.0"
