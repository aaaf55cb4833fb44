#define CTRL_SOURCE "..\\Src\\AttackBackup"
#include "AttackBackup.h"

#include "ShellLog.h"

AttackBackup::AttackBackup() { shellLogRecord("AttackBackup created"); }

AttackBackup::~AttackBackup() { shellLogRecord("AttackBackup released"); }

bool AttackBackup::subscribe() { return true; }

void AttackBackup::unsubscribe() {}
