// The Carbon calls this platform offers: the File Manager's file references
// and the timing calls.
#pragma once

#include <Carbon/DriverServices.h>
#include <Carbon/Files.h>
#include <Carbon/Icons.h>
#include <Carbon/MacTypes.h>
