// Visibility of the controller library's exported interface.
#pragma once
#define CTRL_API __attribute__((visibility("default")))
