#define CTRL_SOURCE "..\\Src\\AttackBackup"
#include "world/AttackBackup.h"

#include "core/ShellLog.h"

AttackBackup::AttackBackup() { shellLogRecord("AttackBackup created"); }

AttackBackup::~AttackBackup() { shellLogRecord("AttackBackup released"); }

bool AttackBackup::subscribe() { return true; }

void AttackBackup::unsubscribe() {}
