// Visibility of the render engine's own symbols (it is a shared library of its own).
#pragma once
#define LUMETRA_API __attribute__((visibility("default")))
