#pragma once

// Marks the one function a module exports, with C linkage, for the program to find by name.
#if defined(_WIN32)
#define KORVIX_MODULE_EXPORT __declspec(dllexport)
#else
#define KORVIX_MODULE_EXPORT __attribute__((visibility("default")))
#endif
