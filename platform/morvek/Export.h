// Visibility of the base library's own symbols (it is a shared library of its own).
#pragma once
#define MORVEK_API __attribute__((visibility("default")))
