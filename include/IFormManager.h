// The host's handle on the controller library: 24 operations in a fixed slot
// order, no virtual destructor (the host calls release, never delete).
#pragma once
#include <cstdint>
#include <string>
#include "Export.h"

namespace qen {
// Declarations are enough here, since both types appear only as pointers; a caller needs no
// definition from the base library.
class IRenderSystem;
class TextString;
}  // namespace qen

// A slot number is a function's place in the virtual table, which callers compiled against this
// header have built in. Inserting, removing or reordering a function sends their calls to the
// wrong one.
class IFormManager {
public:
    virtual void switchToLoginForm() = 0;                       // 0
    virtual void update() = 0;                                  // 1
    // Keeps slot 2 filled: without it render would move from 3 to 2, and everything after it would
    // shift too.
    virtual void reserved2() = 0;                               // 2
    virtual void render(qen::IRenderSystem* renderSystem) = 0;  // 3
    virtual void release() = 0;                                 // 4
    virtual uint32_t getPingValue() = 0;                        // 5
    virtual void getHoverText(qen::TextString* out) = 0;        // 6
    virtual bool isInGame() = 0;                                // 7
    virtual bool isInLogin() = 0;                               // 8
    virtual bool isInSelectActor() = 0;                         // 9
    virtual bool isInCreateActor() = 0;                         // 10
    virtual uint32_t addDida(uint32_t type, const char* t1, uint8_t f1, const char* t2, uint8_t f2, const char* t3,
                             uint8_t f3, const char* t4, uint8_t f4, const char* t5,
                             uint32_t time) = 0;  // 11
    // The argument count picks the overload: eleven reach slot 11, twelve with the final flag
    // reach this one, even when the texts are literals. The std::string references require host
    // and library to agree on that type's layout.
    virtual uint32_t addDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                             const std::string& t3, uint8_t f3, const std::string& t4, uint8_t f4,
                             const std::string& t5, uint32_t time, uint8_t flag) = 0;  // 12
    virtual void removeDida(uint32_t serial) = 0;                                      // 13
    virtual void onDidaExit() = 0;                                                     // 14
    virtual uint32_t addAppDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                                const std::string& t3, uint8_t f3) = 0;                  // 15
    virtual void removeAppDida(uint32_t serial) = 0;                                     // 16
    virtual void onAppDidaExit() = 0;                                                    // 17
    virtual void clearAppDida() = 0;                                                     // 18
    virtual void closeCurrentForm() = 0;                                                 // 19
    virtual void useSkill(const uint16_t* skillId, const uint16_t* subId) = 0;           // 20
    virtual bool requestExitGame() = 0;                                                  // 21
    virtual bool isMonsterBlackListed(int64_t entityId) = 0;                             // 22
    virtual void formatShareText(int32_t kind, uint32_t a, uint32_t b, uint32_t c) = 0;  // 23

protected:
    // Protected, so deleting through this interface does not compile; non-virtual, so it takes no
    // slot.
    ~IFormManager() = default;
};

// C linkage keeps the exported name free of C++ parameter mangling. The caller ends the object
// through release.
extern "C" CTRL_API IFormManager* CreateFormManager();
