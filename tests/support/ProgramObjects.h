// The objects the program is made of, known by the addresses the allocator
// handed out for them: the form manager, its managers, its forms and the
// actor list, as they are alive now.
#pragma once
#include <cstdint>

#include "support/AllocRecord.h"

#include "Actor.h"
#include "AppDida.h"
#include "AssistData2Manger.h"
#include "AssistDataManger.h"
#include "AttackBackup.h"
#include "AutoFarmManager.h"
#include "CloseToPlayerMgr.h"
#include "CommandMgr.h"
#include "CoolingMgr.h"
#include "DefaultConnectionHandler.h"
#include "DidaMgr.h"
#include "FormBase.h"
#include "FormManager.h"
#include "MinimapMgr.h"
#include "MouseCursorStateMgr.h"
#include "NPCTurningManager.h"
#include "PingReplyer.h"
#include "PreRenderSink.h"
#include "PressMove.h"
#include "ProgressBarMgr.h"
#include "SeekTileData.h"
#include "SpecialVistData.h"
#include "TargetorMgr.h"
#include "TaskSessionForm.h"
#include "TooltipMgr.h"
#include "UIDSaverMgr.h"
#include "UIDataMgr.h"
#include "VisitPersonHelperMgr.h"
#include "VisitorFactory.h"

namespace programobjects {

// The managers alive now, by the address the allocator gave each.
inline allocrecord::Named liveManagers() {
    allocrecord::Named named;
    auto add = [&named](const void* p, const char* name) {
        if (p) named[p] = name;
    };
#define CTRL_ADD(T) add(T::getInstancePtr(), #T)
    CTRL_ADD(MouseCursorStateMgr);
    CTRL_ADD(ProgressBarMgr);
    CTRL_ADD(CommandMgr);
    CTRL_ADD(CoolingMgr);
    CTRL_ADD(TaskSessionForm);
    CTRL_ADD(TargetorMgr);
    CTRL_ADD(MinimapMgr);
    CTRL_ADD(DidaMgr);
    CTRL_ADD(CloseToPlayerMgr);
    CTRL_ADD(UIDSaverMgr);
    CTRL_ADD(AutoFarmManager);
    CTRL_ADD(VisitPersonHelperMgr);
    CTRL_ADD(TooltipMgr);
    CTRL_ADD(NPCTurningManager);
    CTRL_ADD(UIDataMgr);
    CTRL_ADD(PressMove);
    CTRL_ADD(PingReplyer);
    CTRL_ADD(VisitorFactory);
    CTRL_ADD(DefaultConnectionHandler);
    CTRL_ADD(AssistDataManger);
    CTRL_ADD(AssistData2Manger);
    CTRL_ADD(AttackBackup);
    CTRL_ADD(PreRenderSink);
    CTRL_ADD(SeekTileData);
    CTRL_ADD(SpecialVistData);
    CTRL_ADD(AppDida);
#undef CTRL_ADD
    return named;
}

// Everything the form manager owns now: itself, its managers, its forms and the actor list.
inline allocrecord::Named all() {
    allocrecord::Named named = liveManagers();
    if (!gFormManager) return named;
    named[gFormManager] = "FormManager";
    const char* const formNames[] = {"LoginForm", "SelectActorForm", "ProgressForm", "CreateActorForm",
                                     "GameForm",  "MatrixCardForm",  "UnLockForm"};
    for (uint32_t id = 0; id < 7; ++id) {
        if (FormBase* form = gFormManager->findForm(id)) named[dynamic_cast<const void*>(form)] = formNames[id];
    }
    if (Actor* list = gFormManager->getActorList()) named[list] = "the actor list";
    return named;
}

}  // namespace programobjects
