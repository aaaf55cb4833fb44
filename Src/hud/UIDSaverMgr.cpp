#define CTRL_SOURCE "..\\Src\\UIDSaverMgr"
#include "UIDSaverMgr.h"

#include "FailurePolicy.h"
#include "Log.h"

template class qen::SingletonEx<UIDSaverMgr>;

UIDSaverMgr::UIDSaverMgr() = default;

UIDSaverMgr::~UIDSaverMgr() = default;

// The registration is read before the base constructor claims it for the copy.
UIDSaverMgr::UIDSaverMgr(const UIDSaverMgr& other) : UIDSaverMgr(other, _instance) {}

UIDSaverMgr::UIDSaverMgr(const UIDSaverMgr& other, qen::SingletonEx<UIDSaverMgr>* registered) {
    _instance = registered;
    invalidUid_ = other.invalidUid_;
    // Out of memory: the copy starts empty.
    if (!CTRL_BEST_EFFORT("UIDSaverMgr copy", [this, &other] { table_ = other.table_; })) table_.clear();
}

UIDSaverMgr& UIDSaverMgr::operator=(const UIDSaverMgr& other) {
    if (this == &other) return *this;
    // Built aside: out of memory, the assignment keeps the old pairs.
    CTRL_BEST_EFFORT("UIDSaverMgr assignment", [this, &other] {
        Table copy(other.table_);
        table_.swap(copy);
        invalidUid_ = other.invalidUid_;
    });
    return *this;
}

void UIDSaverMgr::saveUID(const std::string& name, int64_t uid) {
    // Out of memory the name is not saved; the other pairs stand.
    CTRL_GUARDED("UIDSaverMgr::saveUID", [this, &name, uid] {
        auto it = table_.find(name);
        if (it != table_.end()) {
            CTRL_LOG(kLogInfo,
                     "UIDSaverMgr:saveuid ,the name is " << name << " is exist,it will be replace with new uid!");
            it->second = uid;
            return;
        }
        table_.emplace(name, uid);
    });
}

int64_t& UIDSaverMgr::getUID(const std::string& name) {
    auto it = table_.find(name);
    if (it != table_.end()) return it->second;
    // A caller may have written through an earlier miss: every miss answers 0 again.
    invalidUid_ = 0;
    return invalidUid_;
}

void UIDSaverMgr::removeUID(const std::string& name) { table_.erase(name); }

void UIDSaverMgr::clear() { table_.clear(); }

bool UIDSaverMgr::isEqual(const std::string& name, int64_t uid) {
    auto it = table_.find(name);
    return it != table_.end() && it->second == uid;
}

UIDSaverMgr* GetUIDSaverMgr() { return UIDSaverMgr::getInstancePtr(); }
