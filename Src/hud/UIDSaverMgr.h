// Entity ids kept under names for the host and the scripts it binds: a name of
// their choosing stands for an entity, to be read back or compared later.
// Nothing inside the library reads it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class UIDSaverMgr;
// The instance registration is part of the exported interface: one for the
// whole process, whichever module asks.
extern template class CTRL_API qen::SingletonEx<UIDSaverMgr>;

class CTRL_API UIDSaverMgr : public qen::SingletonEx<UIDSaverMgr>, public ModuleAlloc {
public:
    UIDSaverMgr();
    ~UIDSaverMgr();
    // Copies hold the same pairs; the registered instance stays the one that
    // was registered (a copy never takes it over, nor clears it when it dies).
    UIDSaverMgr(const UIDSaverMgr& other);
    UIDSaverMgr& operator=(const UIDSaverMgr& other);

    // Stores name -> uid; a name already saved gets the new uid (logged).
    void saveUID(const std::string& name, int64_t uid);
    // The stored uid; for a name not saved, the shared invalid uid (0). Writing
    // through the answer for an unsaved name changes no saved pair, and the
    // next miss answers 0 again.
    int64_t& getUID(const std::string& name);
    // Drops the name; an unsaved name changes nothing.
    void removeUID(const std::string& name);
    void clear();
    // True only when the name is saved with exactly this uid.
    bool isEqual(const std::string& name, int64_t uid);

private:
    using Table = std::unordered_map<std::string, int64_t, std::hash<std::string>, std::equal_to<std::string>,
                                     ModuleAllocator<std::pair<const std::string, int64_t>>>;

    UIDSaverMgr(const UIDSaverMgr& other, qen::SingletonEx<UIDSaverMgr>* registered);

    Table table_;
    int64_t invalidUid_ = 0;
};

// The registered instance (null without a form manager).
CTRL_API UIDSaverMgr* GetUIDSaverMgr();
