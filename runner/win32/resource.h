#pragma once

// Resource ids of velmora.exe (velmora.rc).
#define IDI_VELMORA 101
